#include "messages/MessageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "board/MarquoSystem.h"
#include "core/DateText.h"
#include "feeds/RSSList.h"
#include "feeds/RSSReader.h"
#include "messages/ActivityLog.h"
#include "messages/MessageListBuilder.h"
#include "messages/ReadProgressListener.h"
#include "messages/TitleDisplay.h"
#include "platform/Clock.h"
#include "platform/DocumentBatch.h"
#include "platform/Localization.h"
#include "platform/ResourceLocator.h"
#include "platform/ShiftJis.h"
#include "platform/SmallFile.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemLog.h"
#include "render/LEDOutput.h"
#include "render/MarquoProgress.h"
#include "render/VirtualLEDPicture.h"
#include "render/VirtualLEDScroller.h"
#include "settings/Setup.h"

namespace {

constexpr int unlimitedMessages = 1000;
constexpr qint64 tooOldSecs = 864000;

QString headlineOf(const MessageRecord& record) {
    return record.value(MessageKeys::Headline).toString();
}

QVariantList toVariantList(const QList<DefaultsRecord>& records) {
    QVariantList out;
    out.reserve(records.size());
    for (const DefaultsRecord& record : records)
        out.append(toVariant(record));
    return out;
}

// A stored list of records; what is not a record is left out with a log line.
QList<DefaultsRecord> recordsOf(const QVariant& value, const QString& key) {
    QList<DefaultsRecord> out;
    if (value.metaType() != QMetaType::fromType<QVariantList>()) {
        SystemLog::write(QStringLiteral("MessageList::awakeFromNibx: %1 is not a list, ignored").arg(key));
        return out;
    }
    const QVariantList items = value.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (isRecord(items.at(i)))
            out.append(toRecord(items.at(i)));
        else
            SystemLog::write(
                QStringLiteral("MessageList::awakeFromNibx: %1 entry %2 is not a record, skipped")
                    .arg(key)
                    .arg(i));
    }
    return out;
}

const QSize defaultLEDViewSize(512, 64);
constexpr auto pollStep = std::chrono::milliseconds(100);
constexpr qint64 maxInformationBytes = 1 << 20;

// The LED progress bar's view of the board: the preferences' driver looked up at every call, so
// a driver dropped or replaced since the bar was made is never used.
class DriverLEDOutput : public LEDOutput {
public:
    explicit DriverLEDOutput(const MessageList& list) : m_list(list) {}

    const MarquoBitmap& bitmapWithString(const QString& string) override {
        // The bitmap lives in the driver: keep that driver until the next call.
        m_rendering = m_list.ledSystem();
        return m_rendering ? m_rendering->bitmapWithString(string) : m_empty;
    }
    int cmodule() override {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        return driver ? driver->cmodule() : -1;
    }
    bool cmodule(int count) override {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        if (driver)
            driver->cmodule(count);
        return bool(driver);
    }
    bool sendBufferBitmap(const MarquoBitmap& bitmap) override {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        if (driver)
            driver->sendBufferBitmap(bitmap);
        return bool(driver);
    }
    bool sc_show() override {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        if (driver)
            driver->sc_show();
        return bool(driver);
    }
    bool sc_clear() override {
        const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem();
        if (driver)
            driver->sc_clear();
        return bool(driver);
    }

private:
    const MessageList& m_list;
    std::shared_ptr<MarquoSystem> m_rendering;
    MarquoBitmap m_empty;
};

}  // namespace

MessageList::MessageList(DefaultsStore& store, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_msgList(std::make_shared<const List>()),
      m_scroller(std::make_unique<VirtualLEDScroller>(defaultLEDViewSize)),
      m_soundPlay(&SoundPlayer::play) {
    registerDefaults(store);
    m_scroller->setFrameReady([this] { emit ledImageChanged(); });
}

MessageList::~MessageList() {
    // A title waiting for the virtual LED gives up, and no frame is announced by a dying object.
    m_closing = true;
    m_scroller->setFrameReady({});
    m_scroller->stopShowString();
    joinTitleThread();
    m_scroller.reset();
}

const QList<MessageList::Option>& MessageList::options() {
    constexpr double intMax = std::numeric_limits<int>::max();
    static const QList<Option> table = {
        {DispLineNumberKey, false, 0, 0, FlagOption{&MessageList::m_isDispLine}},
        {DispTitleDateKey, true, 0, 0, FlagOption{&MessageList::m_isDispDate}},
        {DispSiteNameKey, true, 0, 0, FlagOption{&MessageList::m_isDispName}},
        {DispDescriptionKey, false, 0, 0, FlagOption{&MessageList::m_isDispDesc}},
        {MaxSiteMessagesKey, qint64(10), 0, intMax, IntOption{&MessageList::m_maxMessages}},
        {UseMaxMessagesKey, false, 0, 0, FlagOption{&MessageList::m_useMaxMsg}},
        {LEDViewFontNameKey, QStringLiteral("HiraMinPro-W3"), 0, 0, TextOption{&MessageList::m_fontName}},
        {FontBoarderValueKey, qint64(72), 0, intMax, IntOption{&MessageList::m_fontBoarder}},
        {DispMessageOrderKey, qint64(OldestFirst), OldestFirst, RandomOrder,
         IntOption{&MessageList::m_dispOrder}},
        {DispEachRSSKey, true, 0, 0, FlagOption{&MessageList::m_dispEachRSS}},
        {ShowCalendarDateKey, false, 0, 0, FlagOption{&MessageList::m_showCalendar}},
        {DispInfoMessagesKey, false, 0, 0, FlagOption{&MessageList::m_dispInfo}},
        {MSGRowHeightKey, 17.0, 1.0, 1000.0, FloatOption{&MessageList::m_rowHeight}},
        {MSGFontSizeKey, 12.0, 1.0, 1000.0, FloatOption{&MessageList::m_fontSize}},
        {DescButtonStateKey, qint64(0), 0, 1, StoreOnly{}},
        {LEDButtonStateKey, qint64(0), 0, 1, StoreOnly{}},
    };
    return table;
}

const MessageList::Option* MessageList::option(const QString& key) {
    for (const Option& o : options())
        if (o.key == key)
            return &o;
    return nullptr;
}

void MessageList::registerDefaults(DefaultsStore& store) {
    DefaultsRecord defaults;
    for (const Option& o : options())
        defaults.insert(o.key, o.defaultValue);
    store.registerDefaults(defaults);
}

QVariant MessageList::assignOption(const Option& o, const QVariant& given) {
    const QVariant v = DefaultsStore::clamped(given, o.defaultValue, o.min, o.max);
    struct Assign {
        MessageList& self;
        const QVariant& v;
        void operator()(FlagOption f) const { self.*f.member = v.toBool(); }
        void operator()(IntOption f) const { self.*f.member = int(v.toLongLong()); }
        void operator()(FloatOption f) const { self.*f.member = v.toDouble(); }
        void operator()(TextOption f) const {
            std::lock_guard lock(self.m_textMutex);
            self.*f.member = v.toString();
        }
        void operator()(StoreOnly) const {}
    };
    std::visit(Assign{*this, v}, o.field);
    return v;
}

QVariant MessageList::optionValue(const QString& key) const {
    const Option* o = option(key);
    if (o == nullptr)
        return {};
    struct Read {
        const MessageList& self;
        const Option& o;
        QVariant operator()(FlagOption f) const { return (self.*f.member).load(); }
        QVariant operator()(IntOption f) const { return qint64((self.*f.member).load()); }
        QVariant operator()(FloatOption f) const { return (self.*f.member).load(); }
        QVariant operator()(TextOption f) const {
            std::lock_guard lock(self.m_textMutex);
            return self.*f.member;
        }
        QVariant operator()(StoreOnly) const {
            return self.m_store.checkedValue(o.key, o.defaultValue, o.min, o.max,
                                             QStringLiteral("MessageList::optionValue"));
        }
    };
    return std::visit(Read{*this, *o}, o->field);
}

void MessageList::setOption(const QString& key, const QVariant& value) {
    if (const Option* o = option(key)) {
        m_store.setObject(key, assignOption(*o, value));
    }
}

void MessageList::setSetup(Setup* setup) {
    // Every thread that writes a line reads the activity log without a lock: it is made once.
    if (m_setup || !setup) {
        if (setup != m_setup)
            SystemLog::write(
                QStringLiteral("MessageList::setSetup: the preferences are set once, at wiring"));
        return;
    }
    m_setup = setup;
    m_activityLog = std::make_unique<ActivityLog>(setup->logbook());
    connect(setup, &Setup::expansionChanged, this,
            [this](double expansion) { setExpansion(static_cast<float>(expansion)); });
    connect(setup, &Setup::ledSystemChanged, this, [this] { applyFontSettings(); });
}

void MessageList::awakeFromNibx() {
    // A stored value the field cannot hold is logged and the default used; the store keeps it
    // until the option changes.
    for (const Option& o : options()) {
        if (!std::holds_alternative<StoreOnly>(o.field))
            assignOption(o, m_store.checkedValue(o.key, o.defaultValue, o.min, o.max,
                                                 QStringLiteral("MessageList::awakeFromNibx")));
    }

    const QVariant noDate = m_store.object(NoDateMessagesKey);
    if (noDate.isValid()) {
        std::lock_guard lock(m_noDateMutex);
        m_noDateMessages = recordsOf(noDate, NoDateMessagesKey);
    }
    const QVariant last = m_store.object(LastRSSMessagesKey);
    if (last.isValid()) {
        auto previous = std::make_shared<const List>(recordsOf(last, LastRSSMessagesKey));
        std::lock_guard lock(m_listMutex);
        m_lastMSG = std::move(previous);
    }

    prepareInfoMessages(m_dispInfo);
    drawDiodeBoard();
    renewTableView();
}

void MessageList::applicationWillTerminate() {
    writeStringLog(QStringLiteral("OrvantaRSS終了"));
}

// ---- the builder ----

void MessageList::readRSSPages() {
    std::lock_guard readLock(m_readMutex);
    m_building.clear();
    m_placing.clear();
    m_placeAt.clear();
    const RSSList::ReaderList readers = m_rssList ? m_rssList->readerList() : RSSList::ReaderList();

    // Every enabled feed's document is fetched at once, ahead of the steps below, each of which
    // still waits for its own feed's document.
    std::unique_ptr<DocumentBatch> batch;
    QHash<const RSSReader*, qsizetype> slotOf;
    if (m_fetchAhead) {
        QList<FetchRequest> requests;
        for (const std::shared_ptr<RSSReader>& reader : readers) {
            if (reader && reader->validate() && !slotOf.contains(reader.get())) {
                slotOf.insert(reader.get(), requests.size());
                requests.append(reader->fetchRequest());
            }
        }
        if (!requests.isEmpty())
            batch = std::make_unique<DocumentBatch>(std::move(requests));
    }

    if (m_dispInfo) {
        const QStringList info = infoMessages();
        if (!info.isEmpty() && !info.first().isEmpty())
            startTitleThread(QStringLiteral("【OrvantaRSS】") + info.first());
    }

    const int siteCount = m_rssList ? m_rssList->validSiteCount() : 0;
    if (m_progress) {
        m_progress->startProgress(siteCount);
        m_progress->startLEDProgress(siteCount);
    }
    startLEDProgress(siteCount);

    const int limit = (m_useMaxMsg && m_maxMessages > 0) ? int(m_maxMessages) : unlimitedMessages;
    const int order = m_dispOrder;
    int valid = 0;
    int total = 0;
    int fetchFailures = 0;
    for (const std::shared_ptr<RSSReader>& reader : readers) {
        if (!reader || !reader->validate())
            continue;
        ++valid;
        const QString address = reader->address();
        if (m_progress)
            m_progress->showStatus(address);
        const ReadResult result = readFeed(*reader, batch.get(), slotOf);
        writeReadRSSLog(address, result);

        // A failure other than the fetch itself still offers the headlines of the last good read.
        if (result == ReadFetchError) {
            ++fetchFailures;
        } else {
            List feedList;
            takeHeadlines(*reader, order, limit, feedList, total);
            if (order != RandomOrder) {
                MessageListBuilder::sortByDate(feedList, true);
                if (feedList.size() > limit)
                    feedList.resize(limit);
                if (order == OldestFirst)
                    MessageListBuilder::sortByDate(feedList, false);
                m_building.append(feedList);
            }
        }

        if (m_progress) {
            m_progress->setProgressValue(valid);
            m_progress->moveLEDProgress(valid);
        }
        moveLEDProgress(valid);
    }
    batch.reset();
    placeRandomlyAdded();

    MessageListBuilder::removeDuplicates(m_building);
    if (order != RandomOrder && !m_dispEachRSS)
        MessageListBuilder::sortByDate(m_building, order == NewestFirst);
    const ListPtr last = lastMSG();
    MessageListBuilder::markNew(m_building, last.get());

    List built = std::move(m_building);
    m_building = List();
    recordUndatedHeadlines(built);
    // After an outage every feed fails: the list of the last good read stays the one new
    // messages are told by, or all of them would count as new (and ring) once the line is back.
    const bool remember = valid == 0 || fetchFailures < valid;
    if (remember)
        m_store.setObject(LastRSSMessagesKey, toVariantList(built));
    publish(std::move(built), remember);

    writeReadCompleteLog(total);
    if (m_progress)
        m_progress->showStatus(Localization::localizedString("Read RSS complete"));
    if (m_completePause.count() > 0)
        std::this_thread::sleep_for(m_completePause);
    if (m_progress) {
        m_progress->showStatus(QString());
        m_progress->stopProgress();
        m_progress->stopLEDProgress();
    }
    stopLEDProgress();
}

ReadResult MessageList::readFeed(RSSReader& reader, DocumentBatch* batch,
                                 QHash<const RSSReader*, qsizetype>& slotOf) {
    const auto slot = batch ? slotOf.constFind(&reader) : slotOf.cend();
    if (slot == slotOf.cend())
        return reader.readHeadlines();
    const qsizetype index = *slot;
    slotOf.erase(slot);
    return reader.readHeadlines([batch, index](const FetchRequest& request, DocumentError* error) {
        // A feed edited since the batch started asks for another document than it holds.
        if (!(request == batch->request(index)))
            return DocumentFetcher::fetch(request, error);
        return batch->take(index, error);
    });
}

void MessageList::takeHeadlines(RSSReader& reader, int order, int limit, List& feedList, int& total) {
    for (int j = 0; j < reader.count(); ++j) {
        const std::optional<MessageRecord> headline = reader.headlineAtIndex(unsigned(j));
        if (!headline)
            continue;
        MessageRecord record = *headline;
        record.insert(MessageKeys::New, false);

        const QVariant date = record.value(MessageKeys::Date);
        const QString dateText = date.isValid() ? date.toString() : dateStringWithMessage(headlineOf(record));
        if (m_setup) {
            if (m_setup->isCommercialMessage(reader.titleAtIndex(unsigned(j)).value_or(QString())))
                continue;
            if (m_setup->dontShowOlder() && m_setup->isOlderThan(dateWithString(dateText)))
                continue;
        }

        if (order == RandomOrder) {
            randomAddObject(record);
            // The headline that ends the turn is placed but not counted.
            if (j >= limit)
                break;
            ++total;
        } else {
            ++total;
            feedList.append(record);
        }
    }
}

void MessageList::publish(List list, bool remember) {
    auto published = std::make_shared<const List>(std::move(list));
    {
        std::lock_guard lock(m_listMutex);
        m_msgList = published;
        if (remember)
            m_lastMSG = published;
    }
    emit msgListChanged();
}

MessageList::ListPtr MessageList::msgList() const {
    std::lock_guard lock(m_listMutex);
    return m_msgList;
}

int MessageList::messageCount() const {
    return int(msgList()->size());
}

MessageList::ListPtr MessageList::lastMSG() const {
    std::lock_guard lock(m_listMutex);
    return m_lastMSG;
}

void MessageList::randomAddObject(const std::optional<MessageRecord>& record) {
    if (!record) {
        SystemLog::write(QStringLiteral("randomAddObject: object is nil"));
        return;
    }
    // Never seeded: the order repeats at every launch.
    const int r = std::rand();
    // Only the place is drawn now; the records are put in place once the feeds are read.
    const qsizetype count = m_building.size() + m_placing.size();
    qsizetype place = count;
    if (count > 0) {
        const qsizetype k = r % count;
        if (k != count - 1)
            place = k;
    }
    m_placing.append(*record);
    m_placeAt.push_back(place);
}

void MessageList::placeRandomlyAdded() {
    if (m_placing.isEmpty())
        return;
    // What the list held already counts as appended first.
    std::vector<qsizetype> places;
    places.reserve(size_t(m_building.size()) + m_placeAt.size());
    for (qsizetype i = 0; i < m_building.size(); ++i)
        places.push_back(i);
    places.insert(places.end(), m_placeAt.begin(), m_placeAt.end());
    List records = std::move(m_building);
    records.append(std::move(m_placing));
    m_building = MessageListBuilder::placeInOrder(std::move(records), places);
    m_placing = List();
    m_placeAt.clear();
}

// ---- the no-date list and the date texts ----

QString MessageList::dateStringWithMessage(const QString& headline) {
    std::lock_guard lock(m_noDateMutex);
    QList<DefaultsRecord> working = m_noDateMessages;
    std::optional<QString> answer;
    // From the last entry to the first, so the first matching entry in list order wins.
    for (qsizetype i = m_noDateMessages.size() - 1; i >= 0; --i) {
        const DefaultsRecord& entry = m_noDateMessages.at(i);
        const QString pastDate = entry.value(PastDateKey).toString();
        if (entry.value(PastMessageKey).toString() == headline)
            answer = pastDate;
        if (isTooOldDate(pastDate))
            working.removeAt(i);
    }
    if (!answer) {
        answer = DateText::stringWithDate(Clock::nowUtc());
        working.append(DefaultsRecord{{PastMessageKey, headline}, {PastDateKey, *answer}});
    }
    // The table asks on every redraw: only a change is worth a write to disk.
    if (working != m_noDateMessages) {
        m_noDateMessages = working;
        m_store.setObject(NoDateMessagesKey, toVariantList(working));
    }
    return *answer;
}

QString MessageList::firstSeenDateString(const QString& headline) const {
    {
        std::lock_guard lock(m_noDateMutex);
        for (const DefaultsRecord& entry : m_noDateMessages) {
            if (entry.value(PastMessageKey).toString() == headline)
                return entry.value(PastDateKey).toString();
        }
    }
    return DateText::stringWithDate(Clock::nowUtc());
}

void MessageList::recordUndatedHeadlines(const List& list) {
    QSet<QString> undated;
    for (const MessageRecord& record : list) {
        const QVariant date = record.value(MessageKeys::Date);
        // A record without the key at all was recorded while its headline was taken.
        if (date.isValid() && date.toString().isEmpty())
            undated.insert(headlineOf(record));
    }
    if (undated.isEmpty())
        return;
    std::lock_guard lock(m_noDateMutex);
    QList<DefaultsRecord> working;
    for (const DefaultsRecord& entry : std::as_const(m_noDateMessages)) {
        // A just expired entry still counts as seen this once, as dateStringWithMessage answers it.
        undated.remove(entry.value(PastMessageKey).toString());
        if (!isTooOldDate(entry.value(PastDateKey).toString()))
            working.append(entry);
    }
    const QString now = DateText::stringWithDate(Clock::nowUtc());
    for (const MessageRecord& record : list) {
        const QString headline = headlineOf(record);
        if (undated.remove(headline))
            working.append(DefaultsRecord{{PastMessageKey, headline}, {PastDateKey, now}});
    }
    // One write for the whole list; the read flushes it with the list it stores.
    if (working != m_noDateMessages) {
        m_noDateMessages = working;
        m_store.setObject(NoDateMessagesKey, toVariantList(working));
    }
}

QList<DefaultsRecord> MessageList::noDateMessages() const {
    std::lock_guard lock(m_noDateMutex);
    return m_noDateMessages;
}

void MessageList::setNoDateMessages(const QList<DefaultsRecord>& list) {
    std::lock_guard lock(m_noDateMutex);
    m_noDateMessages = list;
    m_store.setObject(NoDateMessagesKey, toVariantList(list));
}

std::optional<QDateTime> MessageList::dateWithString(const QString& text) {
    return DateText::dateWithString(text);
}

bool MessageList::isTooOldDate(const QString& text) {
    const std::optional<QDateTime> date = dateWithString(text);
    return !date || date->secsTo(Clock::nowUtc()) > tooOldSecs;
}

// ---- the title thread ----

void MessageList::startTitleThread(const QString& text) {
    std::lock_guard lock(m_titleMutex);
    if (m_titleThread.joinable())
        m_titleThread.join();
    m_titleThread = std::thread([this, text] { dispTitleThread(text); });
}

void MessageList::dispTitleThread(const QString& text) {
    try {
        if (m_titleDisplay) {
            m_titleDisplay->showTitle(text);
        } else if (const std::shared_ptr<MarquoSystem> driver =
                       (m_control && m_control->isOutputLED()) ? ledSystem() : nullptr) {
            emit showTextStarted(text);
            driver->showString(text);
        } else {
            showString(text, [this] { return isDispBreak(); });
        }
    } catch (...) {
        SystemLog::write(QStringLiteral("MessageList::dispTitleThread: the title could not be shown"));
    }
}

void MessageList::joinTitleThread() {
    std::lock_guard lock(m_titleMutex);
    if (m_titleThread.joinable())
        m_titleThread.join();
}

// ---- display options ----

QString MessageList::fontName() const {
    std::lock_guard lock(m_textMutex);
    return m_fontName;
}

int MessageList::descButtonState() const {
    return optionValue(DescButtonStateKey).toInt();
}

int MessageList::ledButtonState() const {
    return optionValue(LEDButtonStateKey).toInt();
}

QList<double> MessageList::columnWidths() const {
    QList<double> widths;
    for (const QVariant& width : m_store.object(MSGListColumnWidthsKey).toList())
        widths.append(width.toDouble());
    return widths;
}

void MessageList::setIsDispLine(bool on) {
    setOption(DispLineNumberKey, on);
}

void MessageList::setIsDispDate(bool on) {
    setOption(DispTitleDateKey, on);
}

void MessageList::setIsDispName(bool on) {
    setOption(DispSiteNameKey, on);
}

void MessageList::setIsDispDesc(bool on) {
    setOption(DispDescriptionKey, on);
}

void MessageList::setMaxMessages(int count) {
    setOption(MaxSiteMessagesKey, qint64(count));  // a negative count becomes 0
}

void MessageList::setUseMaxMsg(bool on) {
    setOption(UseMaxMessagesKey, on);
}

void MessageList::setFontName(const QString& name) {
    setOption(LEDViewFontNameKey, name);
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setFontName(name);
}

void MessageList::setFontBoarder(int value) {
    setOption(FontBoarderValueKey, qint64(value));
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setBoarder(value);
}

void MessageList::setDispOrder(int order) {
    if (order < OldestFirst || order > RandomOrder) {
        SystemLog::write(QStringLiteral("MessageList::setDispOrder: order %1 out of range").arg(order));
        return;
    }
    setOption(DispMessageOrderKey, qint64(order));
}

void MessageList::setDispEachRSS(bool on) {
    setOption(DispEachRSSKey, on);
}

void MessageList::setShowCalendar(bool on) {
    setOption(ShowCalendarDateKey, on);
}

void MessageList::setDispInfo(bool on) {
    setOption(DispInfoMessagesKey, on);
    prepareInfoMessages(on);
}

void MessageList::setRowHeight(double height) {
    setOption(MSGRowHeightKey, height);
}

void MessageList::setFontSize(double pointSize) {
    setOption(MSGFontSizeKey, pointSize);
    renewTableView();
}

void MessageList::setDescButtonState(int state) {
    setOption(DescButtonStateKey, qint64(state));
}

void MessageList::setLEDButtonState(int state) {
    setOption(LEDButtonStateKey, qint64(state));
}

void MessageList::setColumnWidths(const QList<double>& widths) {
    QVariantList values;
    for (const double width : widths)
        values.append(width);
    m_store.setObject(MSGListColumnWidthsKey, values);
}

void MessageList::setExpansion(float expansion) {
    m_expansion = expansion;
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setExpansion(expansion);
}

QStringList MessageList::infoMessages() const {
    std::lock_guard lock(m_textMutex);
    return m_infoMessages;
}

void MessageList::setInfoMessages(const QStringList& lines) {
    std::lock_guard lock(m_textMutex);
    m_infoMessages = lines.isEmpty() ? QStringList{QString()} : lines;
}

void MessageList::renewTableView() {
    emit tableRenewRequested();
}

// ---- the display sequencer ----

QString MessageList::dispTextWithIndex(int index) {
    const ListPtr list = msgList();
    if (index < 0 || index >= list->size())
        return QString();
    const MessageRecord& record = list->at(index);
    QString text = record.value(MessageKeys::Headline).toString();
    const QString description = record.value(MessageKeys::Description).toString();
    if (m_isDispDesc && !description.isEmpty())
        text += QStringLiteral("＊＊＊") + description;
    if (m_isDispLine)
        text += QStringLiteral(" #%1/%2").arg(index + 1).arg(list->size());
    if (m_isDispDate) {
        const QString date = record.contains(MessageKeys::Date)
                                 ? record.value(MessageKeys::Date).toString()
                                 : dateStringWithMessage(record.value(MessageKeys::Headline).toString());
        if (!date.isEmpty())
            text += QLatin1Char(' ') + date;
    }
    const QString name = record.value(MessageKeys::RSSName).toString();
    if (m_isDispName && !name.isEmpty())
        text += QStringLiteral("【") + name + QStringLiteral("】");
    return text;
}

bool MessageList::isDispBreak() const {
    const Control* control = m_control;
    return control && control->isDispBreak();
}

bool MessageList::waitForBoard(MarquoSystem& driver) {
    // A paused transfer holds the board as a running one does: the driver would wait for it.
    while (driver.status() != 0) {
        if (isDispBreak()) {
            driver.clear();
            return false;
        }
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

bool MessageList::waitForVirtualLED() {
    while (m_scroller->execShowString() == 1) {
        if (isDispBreak()) {
            stopShowString();
            return false;
        }
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

bool MessageList::showOnBoard(MarquoSystem& driver, const QString& text) {
    if (!waitForBoard(driver))
        return false;
    emit showTextStarted(text);
    driver.showString(text);
    return waitForBoard(driver);
}

bool MessageList::showOnVirtualLED(const QString& text) {
    if (!showString(text, [this] { return isDispBreak(); })) {
        stopShowString();  // whatever was scrolling, the stop asked for the empty board
        return false;
    }
    return waitForVirtualLED();
}

void MessageList::dispRSSDataWithIndex(int index) {
    const ListPtr list = msgList();
    const int count = int(list->size());
    if (index < 0 || index >= count) {
        SystemLog::write(QStringLiteral("dispRSSDataWithIndex: index error1"));
        return;
    }
    const MessageRecord& record = list->at(index);

    if (record.value(MessageKeys::New).toBool() && m_setup && m_setup->playArrivalSound()) {
        SoundPlay play;
        {
            std::lock_guard lock(m_hookMutex);
            play = m_soundPlay;
        }
        if (play)
            play(m_setup->arrivalSoundName(), m_setup->playSoundVolume());
    }
    m_messageIndex = index;
    const QString text = dispTextWithIndex(index);

    const QString counter = QStringLiteral("%1/%2").arg(index + 1).arg(count);
    const QString description = record.value(MessageKeys::Description).toString();
    {
        std::lock_guard lock(m_textMutex);
        m_presentMsgText = counter;
        m_descriptionText = description;
    }
    emit presentMsgTextChanged(counter);
    if (m_setup && m_setup->isScroll())
        emit scrollToRowRequested(index);
    emit descriptionChanged(description);
    renewTableView();
    writeDispMessageLog(text);
    if (text.isEmpty())
        return;

    // Without a driver (none answered, or it was dropped) the board output falls back to the
    // virtual LED rather than running through the list without showing anything.
    const std::shared_ptr<MarquoSystem> driver =
        (m_control && m_control->isOutputLED()) ? ledSystem() : nullptr;
    const auto show = [&](const QString& shown) {
        return driver ? showOnBoard(*driver, shown) : showOnVirtualLED(shown);
    };

    const QStringList info = infoMessages();
    if (m_dispInfo && info.size() > 1) {
        const int present = m_presentInfo;
        if (present < 1 || present >= info.size()) {
            SystemLog::write(driver ? QStringLiteral("dispRSSDataWithIndex: index error2")
                                    : QStringLiteral("dispRSSDataWithIndex: index error3"));
            return;
        }
        const QString& line = info.at(present);
        if (!line.isEmpty() && !show(QStringLiteral("【お知らせ】") + line))
            return;
        m_presentInfo = present + 1 >= info.size() ? 1 : present + 1;
    }
    if (!show(text))
        return;
    if (driver && m_showCalendar && !isDispBreak())
        driver->showPresentDate(m_calendarSeconds);
}

QString MessageList::informationFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/OrvantaRSS/Information.txt");
}

QStringList MessageList::readInformationFile() {
    const QString path = informationFilePath();
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        SystemLog::write(QStringLiteral("prepareInfoMessages: cannot create %1").arg(file.absolutePath()));
        return {};
    }
    if (!file.exists() && !file.isSymLink()) {
        const QString shipped = ResourceLocator::path(QStringLiteral("Information.txt"));
        if (!QFile::copy(shipped, path)) {
            SystemLog::write(QStringLiteral("prepareInfoMessages: cannot copy %1 to %2").arg(shipped, path));
            return {};
        }
        // The copy is the user's to edit, whatever the shipped file's mode.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
    }
    QString error;
    const std::optional<QByteArray> bytes = SmallFile::read(path, maxInformationBytes, &error);
    if (!bytes) {
        SystemLog::write(QStringLiteral("prepareInfoMessages: cannot read %1: %2").arg(path, error));
        return {};
    }
    const QString text = ShiftJis::decode(*bytes);
    // CP932 has no form of U+FFFD, so finding one means bytes that did not decode.
    if (text.contains(QChar::ReplacementCharacter)) {
        SystemLog::write(QStringLiteral("prepareInfoMessages: %1 is not Shift-JIS text").arg(path));
        return {};
    }
    return text.split(QLatin1Char('\n'));
}

void MessageList::prepareInfoMessages(bool on) {
    setInfoMessages(on ? readInformationFile() : QStringList{QString()});
    m_presentInfo = 1;
}

std::shared_ptr<MarquoSystem> MessageList::ledSystem() const {
    {
        std::lock_guard lock(m_hookMutex);
        if (m_ledSystemOverride)
            return m_ledSystemOverride;
    }
    return m_setup ? m_setup->ledSystem() : nullptr;
}

void MessageList::setLedSystem(std::shared_ptr<MarquoSystem> system) {
    {
        std::lock_guard lock(m_hookMutex);
        m_ledSystemOverride = std::move(system);
    }
    applyFontSettings();
}

void MessageList::applyFontSettings() {
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem()) {
        driver->setFontName(fontName());
        driver->setBoarder(m_fontBoarder);
        driver->setExpansion(m_expansion);
    }
}

VirtualLEDScroller::Timing MessageList::virtualLEDTiming() const {
    std::optional<VirtualLEDScroller::BoardTiming> board;
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        board = VirtualLEDScroller::BoardTiming{driver->speed(), driver->waitBefore(), driver->waitAfter()};
    return VirtualLEDScroller::timingFor(board);
}

int MessageList::scrollSpeed() const {
    using Units = std::chrono::duration<std::int64_t, std::ratio<8, 1000>>;
    return int(std::chrono::duration_cast<Units>(virtualLEDTiming().stepPeriod).count());
}

double MessageList::waitBeforeInterval() const {
    return std::chrono::duration<double>(virtualLEDTiming().beforeScroll).count();
}

double MessageList::waitAfterInterval() const {
    return std::chrono::duration<double>(virtualLEDTiming().afterScroll).count();
}

bool MessageList::showString(const QString& text, const std::function<bool()>& giveUp) {
    const QColor light = m_setup ? m_setup->lightLEDColor() : QColor(Qt::red);
    const QImage picture = VirtualLEDPicture::textPicture(text, fontName(), light, m_expansion);
    const VirtualLEDScroller::Timing timing = virtualLEDTiming();
    const bool started =
        m_scroller->showString(picture, timing, [&] { return m_closing.load() || (giveUp && giveUp()); });
    if (started)
        emit showTextStarted(text);
    return started;
}

void MessageList::stopShowString() {
    m_scroller->stopShowString();
}

int MessageList::execShowString() const {
    return m_scroller->execShowString();
}

void MessageList::setLEDViewSize(QSize size) {
    m_scroller->setViewSize(size);
}

QImage MessageList::ledImage() const {
    return m_scroller->frame();
}

void MessageList::drawDiodeBoard() {
    m_scroller->drawDiodeBoard();
}

void MessageList::setDispRSSStateStopped() {
    if (m_control)
        m_control->setDispRSSState(0);
}

void MessageList::eraseDispNumber() {
    {
        std::lock_guard lock(m_textMutex);
        m_presentMsgText.clear();
    }
    emit presentMsgTextChanged(QString());
}

QString MessageList::presentMsgText() const {
    std::lock_guard lock(m_textMutex);
    return m_presentMsgText;
}

QString MessageList::descriptionText() const {
    std::lock_guard lock(m_textMutex);
    return m_descriptionText;
}

void MessageList::setSoundPlay(SoundPlay play) {
    std::lock_guard lock(m_hookMutex);
    m_soundPlay = std::move(play);
}

// ---- the LED progress bar ----

void MessageList::createProgressBar() {
    std::shared_ptr<MarquoProgress> bar =
        ledSystem() ? std::make_shared<MarquoProgress>(std::make_shared<DriverLEDOutput>(*this))
                    : std::make_shared<MarquoProgress>();
    std::lock_guard lock(m_hookMutex);
    if (m_ledProgressPause)
        bar->setPause(m_ledProgressPause);
    m_ledProgress = std::move(bar);
}

std::shared_ptr<MarquoProgress> MessageList::enabledLEDProgress() const {
    if (m_dispInfo) {
        const QStringList info = infoMessages();
        if (!info.isEmpty() && !info.first().isEmpty())
            return nullptr;
    }
    if (!m_setup || !m_setup->dispProgress() || !m_control || !m_control->isOutputLED())
        return nullptr;
    // No bar (it is made only when the board is the output at start-up) is a bar switched off.
    std::lock_guard lock(m_hookMutex);
    return m_ledProgress;
}

bool MessageList::isLEDProgressEnabled() const {
    return enabledLEDProgress() != nullptr;
}

void MessageList::startLEDProgress(double maximum) {
    if (const std::shared_ptr<MarquoProgress> bar = enabledLEDProgress()) {
        bar->setTitle(QStringLiteral("Loading"));
        bar->setMaxValue(maximum);
        bar->startAnimation();
    }
}

void MessageList::moveLEDProgress(double value) {
    if (const std::shared_ptr<MarquoProgress> bar = enabledLEDProgress())
        bar->setDoubleValue(value);
}

void MessageList::stopLEDProgress() {
    if (const std::shared_ptr<MarquoProgress> bar = enabledLEDProgress())
        bar->stopAnimation();
}

void MessageList::setLEDProgressPause(std::function<void(std::chrono::milliseconds)> pause) {
    std::lock_guard lock(m_hookMutex);
    m_ledProgressPause = pause;
    if (m_ledProgress)
        m_ledProgress->setPause(std::move(pause));
}

// ---- logbook writers ----

void MessageList::writeReadRSSLog(const QString& address, ReadResult result) {
    if (m_activityLog)
        m_activityLog->writeReadRSSLog(address, result);
}

void MessageList::writeReadRSSErrorLog(const QString& address, const DocumentError& error) {
    if (m_activityLog)
        m_activityLog->writeReadRSSErrorLog(address, error);
}

void MessageList::writeReadCompleteLog(int count) {
    if (m_activityLog)
        m_activityLog->writeReadCompleteLog(count);
}

void MessageList::writeDispStartLog() {
    if (m_activityLog)
        m_activityLog->writeDispStartLog();
}

void MessageList::writeDispMessageLog(const QString& text) {
    if (m_activityLog)
        m_activityLog->writeDispMessageLog(text);
}

void MessageList::writeTimerStartLog(const QString& address) {
    if (m_activityLog)
        m_activityLog->writeTimerStartLog(address);
}

void MessageList::writeTimerStopLog() {
    if (m_activityLog)
        m_activityLog->writeTimerStopLog();
}

void MessageList::writeStringLog(const QString& text) {
    if (m_activityLog)
        m_activityLog->writeStringLog(text);
}

void MessageList::writeWatchTimeBreakLog(const QString& place) {
    if (m_activityLog)
        m_activityLog->writeWatchTimeBreakLog(place);
}
