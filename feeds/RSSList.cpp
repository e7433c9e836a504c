/*
 * Builds the table's feed readers from the defaults store, changes them row by row and writes them
 * back. Lookups and edits share two vectors under m_mutex, and shownLocked decides which one the
 * table sees. Adding, replacing, moving and removing follow one path: stop the display, change the
 * vector under the lock, emit listChanged once the lock is free, restart the display. These edits
 * leave the store alone until saveSiteAddresses runs, directly or through renewRSSList. The
 * control and message list must be set before awakeFromNibx, because createReaders hands the
 * message list to each reader as it makes it.
 */
#include "feeds/RSSList.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QVariantList>
#include <algorithm>
#include <optional>

#include "feeds/RSSReader.h"
#include "platform/SystemLog.h"

namespace {

constexpr double defaultRowHeight = 17.0;
constexpr double defaultFontSize = 12.0;

// Compares the exact stored type instead of asking whether a conversion exists, so a number is not
// taken for an address or a name. A missing key gives an invalid variant and also answers false.
bool isString(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<QString>();
}

}  // namespace

// The store is kept by reference, so it must outlive this object. The defaults are registered here
// so that awakeFromNibx already finds a font size and a site list on a first start.
RSSList::RSSList(DefaultsStore& store, QObject* parent) : QObject(parent), m_store(store) {
    registerDefaults(m_store);
}

RSSList::~RSSList() = default;

// The empty name matters: createReaders counts it as not yet learnt and saves the list after the
// readers have been built.
void RSSList::registerDefaults(DefaultsStore& store) {
    QVariantList sites;
    for (const QString& address : builtInAddresses()) {
        // No format: the name and dialect are learnt on the first start.
        sites.append(toVariant(DefaultsRecord{
            {ValidateKey, true},
            {AddressKey, address},
            {NameKey, QString()},
        }));
    }
    store.registerDefaults(DefaultsRecord{
        {SiteAddressesKey, sites},
        {RowHeightKey, defaultRowHeight},
        {FontSizeKey, defaultFontSize},
    });
}

QStringList RSSList::builtInAddresses() {
    return {
        QStringLiteral("https://www3.nhk.or.jp/rss/news/cat0.xml"),
        QStringLiteral("https://news.yahoo.co.jp/rss/topics/top-picks.xml"),
        QStringLiteral("https://rss.itmedia.co.jp/rss/2.0/news_bursts.xml"),
        QStringLiteral("https://feeds.bbci.co.uk/news/world/rss.xml"),
    };
}

DefaultsRecord RSSList::entryForReader(const RSSReader& reader) {
    DefaultsRecord entry{
        {ValidateKey, reader.validate()},
        {AddressKey, reader.address()},
    };
    // A reader without a name gets neither name nor format, so the next createReaders sees the
    // entry as unlearnt and has the feed read again.
    if (const std::optional<QString> name = reader.name()) {
        entry.insert(NameKey, *name);
        entry.insert(FormatKey, static_cast<qint64>(reader.format()));
    }
    return entry;
}

void RSSList::awakeFromNibx() {
    // The system font can only be asked for under a QGuiApplication; with a plain QCoreApplication
    // a default QFont stands in.
    QFont font = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                     ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                     : QFont();
    double size = m_store.floatForKey(FontSizeKey);
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
    if (!(size > 0.0)) {
        SystemLog::write(QStringLiteral("RSSList::awakeFromNibx: bad %1 %2, using %3")
                             .arg(FontSizeKey)
                             .arg(size)
                             .arg(defaultFontSize));
        size = defaultFontSize;
    }
    font.setPointSizeF(size);
    // Set before the readers are built, since createReaders emits listChanged and a view answering
    // it may ask for the font.
    m_rssFont = font;
    createReaders();
}

// ---- the lists ----

const std::vector<std::shared_ptr<RSSReader>>& RSSList::shownLocked() const {
    // The caller must hold m_mutex, and the returned reference is good only while it does. An
    // empty temporary list means that none is set.
    return m_tempReader.empty() ? m_readerList : m_tempReader;
}

RSSList::ReaderList RSSList::readerList() const {
    ReaderList readers;
    bool temporary = false;
    {
        std::lock_guard lock(m_mutex);
        // Noted under the lock, so that the log line can be written after the lock is released and
        // still match the snapshot.
        temporary = !m_tempReader.empty();
        const auto& shown = shownLocked();
        readers = ReaderList(shown.begin(), shown.end());
    }
    if (temporary)
        SystemLog::write(QStringLiteral("readerList: List is tempReader"));
    return readers;
}

// Goes through readerList, so it also writes the log line while a temporary list is set; count()
// gives the same number without it.
int RSSList::readerCount() const {
    return static_cast<int>(readerList().size());
}

int RSSList::validSiteCount() const {
    // The readers are asked through a snapshot, so m_mutex is not held while validate() runs.
    const ReaderList readers = readerList();
    return static_cast<int>(
        std::count_if(readers.begin(), readers.end(), [](const auto& reader) { return reader->validate(); }));
}

int RSSList::count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(shownLocked().size());
}

std::shared_ptr<RSSReader> RSSList::readerAtIndex(int index) const {
    std::lock_guard lock(m_mutex);
    const auto& shown = shownLocked();
    if (index < 0 || static_cast<size_t>(index) >= shown.size())
        return nullptr;
    // The shared pointer is copied while the lock is held, so the reader stays alive even if its
    // row is removed right after.
    return shown[static_cast<size_t>(index)];
}

RSSList::ReaderList RSSList::shownReaders() const {
    std::lock_guard lock(m_mutex);
    const auto& shown = shownLocked();
    return ReaderList(shown.begin(), shown.end());
}

int RSSList::feedCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_readerList.size());
}

std::shared_ptr<RSSReader> RSSList::feedAtIndex(int index) const {
    std::lock_guard lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_readerList.size())
        return nullptr;
    return m_readerList[static_cast<size_t>(index)];
}

bool RSSList::hasTempReader() const {
    std::lock_guard lock(m_mutex);
    return !m_tempReader.empty();
}

// Callers run this without m_mutex: building a reader fetches its feed, and holding the lock that
// long would block every thread asking for rows.
std::shared_ptr<RSSReader> RSSList::newReader(const QString& address) const {
    auto reader = std::make_shared<RSSReader>(address);
    reader->setMessageList(m_msgList);
    return reader;
}

void RSSList::setTempReader(const QString& address) {
    std::shared_ptr<RSSReader> reader = newReader(address);
    std::vector<std::shared_ptr<RSSReader>> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Swapping first empties m_tempReader, so the push leaves exactly one reader. The previous
        // one is released when the method ends, outside the lock.
        dropped.swap(m_tempReader);
        m_tempReader.push_back(std::move(reader));
    }
    emit listChanged();
}

void RSSList::delTempReader() {
    // Let go outside the lock: a reader's last owner frees it, whichever thread that is.
    std::vector<std::shared_ptr<RSSReader>> dropped;
    {
        std::lock_guard lock(m_mutex);
        // With no temporary list nothing changes, so no listChanged is sent.
        if (m_tempReader.empty())
            return;
        dropped.swap(m_tempReader);
    }
    emit listChanged();
}

// ---- building and changing ----

void RSSList::createReaders() {
    const QVariant stored = m_store.object(SiteAddressesKey);
    QVariantList entries;
    // A value that was never stored is quietly taken as an empty list; only a value of another
    // type is logged.
    if (stored.isValid() && stored.metaType() != QMetaType::fromType<QVariantList>())
        SystemLog::write(QStringLiteral("RSSList::createReaders: %1 is not a list").arg(SiteAddressesKey));
    else
        entries = stored.toList();

    std::vector<std::shared_ptr<RSSReader>> dropped;
    {
        std::lock_guard lock(m_mutex);
        // The old rows go before the new ones are built, so views see an empty list that then
        // grows by one row per usable entry.
        dropped.swap(m_readerList);
    }
    emit listChanged();

    for (qsizetype i = 0; i < entries.size(); ++i) {
        // An entry that is not a record becomes an empty one and is then skipped by the address
        // check below.
        const DefaultsRecord entry = isRecord(entries[i]) ? toRecord(entries[i]) : DefaultsRecord();
        const QVariant addressValue = entry.value(AddressKey);
        if (!isString(addressValue)) {
            SystemLog::write(
                QStringLiteral("RSSList::createReaders: entry %1 has no address, skipped").arg(i));
            continue;
        }
        const QString address = addressValue.toString();
        emit readerCreating(address);

        // A missing switch reads as false, so such a feed is loaded switched off.
        const bool validate = entry.value(ValidateKey).toBool();
        const QVariant nameValue = entry.value(NameKey);
        const std::optional<QString> name =
            isString(nameValue) ? std::optional<QString>(nameValue.toString()) : std::nullopt;
        // A missing format counts as 0, and a number that feedFormatWithNumber does not know falls
        // back to FormatNone.
        const QVariant formatValue = entry.value(FormatKey);
        const FeedFormat format =
            feedFormatWithNumber(formatValue.isValid() ? formatValue.toLongLong() : 0).value_or(FormatNone);
        // The reader fetches for any format outside 1..3, a negative one too: save what it learns.
        if (!name || name->isEmpty() || format == FormatNone)
            m_isReaderChanged = true;

        // Fetches the feed before it returns when name or format is not usable.
        auto reader = std::make_shared<RSSReader>(address, validate, name, format);
        reader->setMessageList(m_msgList);
        {
            // Locked only for the push, after the possible fetch, so other threads can read the
            // rows finished so far.
            std::lock_guard lock(m_mutex);
            m_readerList.push_back(std::move(reader));
        }
        emit listChanged();
    }

    if (m_isReaderChanged) {
        m_isReaderChanged = false;
        saveSiteAddresses();
    }
}

// Answers whether a running display was stopped. Callers hand that to restartDisplay, so a display
// that was idle before an edit stays idle. Call it without m_mutex: the controller's code may ask
// this list for its readers, and the mutex is not recursive.
bool RSSList::stopDisplay() {
    if (m_control == nullptr || !m_control->isDisplaying())
        return false;
    m_control->stopDispRSS();
    return true;
}

void RSSList::restartDisplay(bool wasStopped) {
    if (wasStopped && m_control != nullptr)
        m_control->startDispRSS();
}

void RSSList::createReaderWithAddress(const QString& address, int index, int mode) {
    const bool stopped = stopDisplay();
    // Reads the feed's title before it returns.
    std::shared_ptr<RSSReader> reader = newReader(address);
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        if (mode == EditMode) {
            auto& shown = m_tempReader.empty() ? m_readerList : m_tempReader;
            // When index is not a row, the new reader is discarded and no signal is sent.
            if (index >= 0 && static_cast<size_t>(index) < shown.size()) {
                // The replaced reader goes with `reader`, outside the lock.
                shown[static_cast<size_t>(index)].swap(reader);
                changed = true;
            }
        } else if (mode == AddMode) {
            // The row index of a temporary list does not point into the feed list.
            const bool inRange =
                m_tempReader.empty() && index >= 0 && static_cast<size_t>(index) < m_readerList.size();
            // With three feeds, index 1 puts the new reader between the first and second, while -1
            // or 3 appends it.
            m_readerList.insert(inRange ? m_readerList.begin() + index : m_readerList.end(),
                                std::move(reader));
            changed = true;
        } else {
            SystemLog::write(QStringLiteral("RSSList::createReaderWithAddress: unknown mode %1").arg(mode));
        }
    }
    if (changed)
        emit listChanged();
    restartDisplay(stopped);
}

void RSSList::moveRSSReaderFromIndex(int from, int to) {
    const bool stopped = stopDisplay();
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        auto& shown = m_tempReader.empty() ? m_readerList : m_tempReader;
        const int size = static_cast<int>(shown.size());
        // to may equal size, which means below the last row; from must be an existing row.
        if (from < 0 || from >= size || to < 0 || to > size) {
            SystemLog::write(QStringLiteral("RSSList::moveRSSReaderFromIndex: index error (%1 to %2 of %3)")
                                 .arg(from)
                                 .arg(to)
                                 .arg(size));
        } else if (to != from && to != from + 1) {
            // Takes B out of A B C D for from 1 and to 3: the erase leaves A C D, the insert at 3
            // - 1 = 2 gives A C B D. Moving D up with from 3 and to 1 inserts at 1 and gives A D B
            // C. A to of from or from + 1 would leave the order as it was, so it never gets here.
            std::shared_ptr<RSSReader> reader = std::move(shown[static_cast<size_t>(from)]);
            shown.erase(shown.begin() + from);
            // Dropped above row "to" of the list as it was: one row higher once "from" is gone.
            shown.insert(shown.begin() + (from < to ? to - 1 : to), std::move(reader));
            changed = true;
        }
    }
    if (changed)
        emit listChanged();
    restartDisplay(stopped);
}

bool RSSList::removeRSSReaderAtIndex(int index) {
    {
        // Checked before the display is stopped, so a bad index does not interrupt it. The lock is
        // then released because stopDisplay must run without it.
        std::lock_guard lock(m_mutex);
        const int size = static_cast<int>(m_readerList.size());
        if (!m_tempReader.empty() || index < 0 || index >= size) {
            SystemLog::write(QStringLiteral("RSSList::removeRSSReaderAtIndex: index error (%1 of %2%3)")
                                 .arg(index)
                                 .arg(m_tempReader.empty() ? size : 1)
                                 .arg(m_tempReader.empty() ? QString() : QStringLiteral(", temporary list")));
            return false;
        }
    }
    const bool stopped = stopDisplay();
    std::shared_ptr<RSSReader> removed;
    {
        std::lock_guard lock(m_mutex);
        // Checked again: stopping the display ran the controller's code.
        if (m_tempReader.empty() && index < static_cast<int>(m_readerList.size())) {
            // Moved out first, so that erase drops only an empty pointer and the reader itself
            // outlives the lock.
            removed = std::move(m_readerList[static_cast<size_t>(index)]);
            m_readerList.erase(m_readerList.begin() + index);
        }
    }
    if (removed)
        emit listChanged();
    restartDisplay(stopped);
    // `removed` lets go here, outside the lock.
    return removed != nullptr;
}

void RSSList::appendReadersWithAddresses(const QStringList& addresses) {
    if (addresses.isEmpty())
        return;
    const bool stopped = stopDisplay();
    for (const QString& address : addresses) {
        // Reads the feed's title before it returns.
        std::shared_ptr<RSSReader> reader = newReader(address);
        {
            std::lock_guard lock(m_mutex);
            // Goes to the feed list even while a temporary list is shown; the new rows then appear
            // once that list is dropped.
            m_readerList.push_back(std::move(reader));
        }
        emit listChanged();
    }
    restartDisplay(stopped);
}

void RSSList::saveSiteAddresses() {
    QVariantList entries;
    {
        // The entries are gathered under the lock, but the store is written and the signal sent
        // after it, so a slot may call back into the list.
        std::lock_guard lock(m_mutex);
        for (const auto& reader : m_readerList)
            entries.append(toVariant(entryForReader(*reader)));
    }
    m_store.setObject(SiteAddressesKey, entries);
    emit siteAddressesSaved();
}

void RSSList::renewTableView() {
    emit tableRenewed();
}

void RSSList::renewRSSList() {
    renewTableView();
    saveSiteAddresses();
}

// ---- table settings ----

void RSSList::setFont(const QFont& font) {
    // The whole font is used for now, but only its point size is kept: awakeFromNibx starts again
    // from the system font and applies the stored size.
    m_rssFont = font;
    // A font sized in pixels has no point size to keep.
    if (font.pointSizeF() > 0.0) {
        m_store.setFloat(FontSizeKey, font.pointSizeF());
    }
}

double RSSList::rowHeight() const {
    return m_store.floatForKey(RowHeightKey);
}

void RSSList::setRowHeight(double height) {
    m_store.setFloat(RowHeightKey, height);
}

QList<double> RSSList::columnWidths() const {
    QList<double> widths;
    // A stored value that is not a number becomes 0.0 instead of being skipped, so later widths
    // keep their column positions.
    for (const QVariant& width : m_store.object(ColumnWidthsKey).toList())
        widths.append(width.toDouble());
    return widths;
}

void RSSList::setColumnWidths(const QList<double>& widths) {
    QVariantList stored;
    for (const double width : widths)
        stored.append(width);
    m_store.setObject(ColumnWidthsKey, stored);
}
