#include "messages/MessageList.h"

#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/DateText.h"
#include "feeds/RSSList.h"
#include "feeds/RSSReader.h"
#include "messages/ActivityLog.h"
#include "messages/ReadProgressListener.h"
#include "messages/TitleDisplay.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

constexpr int unlimitedMessages = 1000;
constexpr double defaultFontSize = 12.0;
constexpr qint64 tooOldSecs = 864000;

QString headlineOf(const MessageRecord& record) {
    return record.value(MessageKeys::Headline).toString();
}

// Date texts compare as text: month, day, hour, minute; a missing date is the empty text.
void sortByDate(MessageList::List& list, bool newestFirst) {
    std::stable_sort(list.begin(), list.end(), [newestFirst](const MessageRecord& a, const MessageRecord& b) {
        const QString da = a.value(MessageKeys::Date).toString();
        const QString db = b.value(MessageKeys::Date).toString();
        return newestFirst ? db < da : da < db;
    });
}

void removeDuplicates(MessageList::List& list) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString headline = headlineOf(list.at(i));
        for (qsizetype k = i + 1; k < list.size();) {
            if (headlineOf(list.at(k)) == headline) {
                SystemLog::write(QStringLiteral("Remove message at %1 dueto duplicated").arg(k));
                list.removeAt(k);
            } else {
                ++k;
            }
        }
    }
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

int clampToInt(qint64 value) {
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

MessageList::MessageList(DefaultsStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_msgList(std::make_shared<const List>()) {
    registerDefaults(store);
}

MessageList::~MessageList() {
    joinTitleThread();
}

void MessageList::registerDefaults(DefaultsStore& store) {
    store.registerDefaults(DefaultsRecord{
        {DispLineNumberKey, false},
        {DispTitleDateKey, true},
        {DispSiteNameKey, true},
        {DispDescriptionKey, false},
        {MaxSiteMessagesKey, qint64(10)},
        {UseMaxMessagesKey, false},
        {LEDViewFontNameKey, QStringLiteral("HiraMinPro-W3")},
        {FontBoarderValueKey, qint64(72)},
        {DispMessageOrderKey, qint64(0)},
        {DispEachRSSKey, true},
        {ShowCalendarDateKey, false},
        {DispInfoMessagesKey, false},
        {MSGRowHeightKey, 17.0},
        {MSGFontSizeKey, 12.0},
        {DescButtonStateKey, qint64(0)},
        {LEDButtonStateKey, qint64(0)},
    });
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
}

void MessageList::awakeFromNibx() {
    m_isDispLine = m_store.boolForKey(DispLineNumberKey);
    m_isDispDate = m_store.boolForKey(DispTitleDateKey);
    m_isDispName = m_store.boolForKey(DispSiteNameKey);
    m_isDispDesc = m_store.boolForKey(DispDescriptionKey);
    m_maxMessages = clampToInt(m_store.integerForKey(MaxSiteMessagesKey));
    m_useMaxMsg = m_store.boolForKey(UseMaxMessagesKey);
    {
        std::lock_guard lock(m_textMutex);
        m_fontName = m_store.stringForKey(LEDViewFontNameKey);
    }
    m_fontBoarder = clampToInt(m_store.integerForKey(FontBoarderValueKey));
    const qint64 order = m_store.integerForKey(DispMessageOrderKey);
    if (order < OldestFirst || order > RandomOrder) {
        SystemLog::write(
            QStringLiteral("MessageList::awakeFromNibx: order %1 out of range, oldest first used")
                .arg(order));
        m_dispOrder = OldestFirst;
    } else {
        m_dispOrder = int(order);
    }
    m_dispEachRSS = m_store.boolForKey(DispEachRSSKey);
    m_showCalendar = m_store.boolForKey(ShowCalendarDateKey);
    m_dispInfo = m_store.boolForKey(DispInfoMessagesKey);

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

    m_rowHeight = m_store.floatForKey(MSGRowHeightKey);
    double size = m_store.floatForKey(MSGFontSizeKey);
    if (!(size > 0.0)) {
        SystemLog::write(QStringLiteral("MessageList::awakeFromNibx: bad %1 %2, using %3")
                             .arg(MSGFontSizeKey)
                             .arg(size)
                             .arg(defaultFontSize));
        size = defaultFontSize;
    }
    m_fontSize = size;
    renewTableView();
}

void MessageList::applicationWillTerminate() {
    writeStringLog(QStringLiteral("OrvantaRSS終了"));
}

// ---- the builder ----

void MessageList::readRSSPages() {
    std::lock_guard readLock(m_readMutex);
    m_building.clear();
    const RSSList::ReaderList readers = m_rssList ? m_rssList->readerList() : RSSList::ReaderList();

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

    const int limit = (m_useMaxMsg && m_maxMessages > 0) ? int(m_maxMessages) : unlimitedMessages;
    const int order = m_dispOrder;
    int valid = 0;
    int total = 0;
    for (const std::shared_ptr<RSSReader>& reader : readers) {
        if (!reader || !reader->validate())
            continue;
        ++valid;
        const QString address = reader->address();
        if (m_progress)
            m_progress->showStatus(address);
        const ReadResult result = reader->readHeadlines();
        writeReadRSSLog(address, result);

        // A failure other than the fetch itself still offers the headlines of the last good read.
        if (result != ReadFetchError) {
            List feedList;
            takeHeadlines(*reader, order, limit, feedList, total);
            if (order != RandomOrder) {
                sortByDate(feedList, true);
                if (feedList.size() > limit)
                    feedList.resize(limit);
                if (order == OldestFirst)
                    sortByDate(feedList, false);
                m_building.append(feedList);
            }
        }

        if (m_progress) {
            m_progress->setProgressValue(valid);
            m_progress->moveLEDProgress(valid);
        }
    }

    removeDuplicates(m_building);
    if (order != RandomOrder && !m_dispEachRSS)
        sortByDate(m_building, order == NewestFirst);

    QSet<QString> previous;
    if (const ListPtr last = lastMSG()) {
        for (const MessageRecord& record : *last)
            previous.insert(headlineOf(record));
    }
    for (MessageRecord& record : m_building) {
        if (!previous.contains(headlineOf(record)))
            record.insert(MessageKeys::New, true);
    }

    List built = std::move(m_building);
    m_building = List();
    recordUndatedHeadlines(built);
    m_store.setObject(LastRSSMessagesKey, toVariantList(built));
    publish(std::move(built));
    m_store.flush();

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

void MessageList::publish(List list) {
    auto published = std::make_shared<const List>(std::move(list));
    {
        std::lock_guard lock(m_listMutex);
        m_msgList = published;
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
    const qsizetype count = m_building.size();
    if (count == 0) {
        m_building.append(*record);
        return;
    }
    const qsizetype k = r % count;
    if (k == count - 1)
        m_building.append(*record);
    else
        m_building.insert(k, *record);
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
        m_store.flush();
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
    m_store.flush();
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
        if (m_titleDisplay)
            m_titleDisplay->showTitle(text);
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
    return clampToInt(m_store.integerForKey(DescButtonStateKey));
}

int MessageList::ledButtonState() const {
    return clampToInt(m_store.integerForKey(LEDButtonStateKey));
}

QList<double> MessageList::columnWidths() const {
    QList<double> widths;
    for (const QVariant& width : m_store.object(MSGListColumnWidthsKey).toList())
        widths.append(width.toDouble());
    return widths;
}

void MessageList::setBoolOption(std::atomic<bool>& field, const QString& key, bool on) {
    field = on;
    m_store.setBool(key, on);
    m_store.flush();
}

void MessageList::setIntOption(std::atomic<int>& field, const QString& key, int value) {
    field = value;
    m_store.setInteger(key, value);
    m_store.flush();
}

void MessageList::setIsDispLine(bool on) {
    setBoolOption(m_isDispLine, DispLineNumberKey, on);
}

void MessageList::setIsDispDate(bool on) {
    setBoolOption(m_isDispDate, DispTitleDateKey, on);
}

void MessageList::setIsDispName(bool on) {
    setBoolOption(m_isDispName, DispSiteNameKey, on);
}

void MessageList::setIsDispDesc(bool on) {
    setBoolOption(m_isDispDesc, DispDescriptionKey, on);
}

void MessageList::setMaxMessages(int count) {
    setIntOption(m_maxMessages, MaxSiteMessagesKey, std::max(count, 0));
}

void MessageList::setUseMaxMsg(bool on) {
    setBoolOption(m_useMaxMsg, UseMaxMessagesKey, on);
}

void MessageList::setFontName(const QString& name) {
    {
        std::lock_guard lock(m_textMutex);
        m_fontName = name;
    }
    m_store.setObject(LEDViewFontNameKey, name);
    m_store.flush();
}

void MessageList::setFontBoarder(int value) {
    setIntOption(m_fontBoarder, FontBoarderValueKey, value);
}

void MessageList::setDispOrder(int order) {
    if (order < OldestFirst || order > RandomOrder) {
        SystemLog::write(QStringLiteral("MessageList::setDispOrder: order %1 out of range").arg(order));
        return;
    }
    setIntOption(m_dispOrder, DispMessageOrderKey, order);
}

void MessageList::setDispEachRSS(bool on) {
    setBoolOption(m_dispEachRSS, DispEachRSSKey, on);
}

void MessageList::setShowCalendar(bool on) {
    setBoolOption(m_showCalendar, ShowCalendarDateKey, on);
}

void MessageList::setDispInfo(bool on) {
    setBoolOption(m_dispInfo, DispInfoMessagesKey, on);
}

void MessageList::setRowHeight(double height) {
    m_rowHeight = height;
    m_store.setFloat(MSGRowHeightKey, height);
    m_store.flush();
}

void MessageList::setFontSize(double pointSize) {
    m_fontSize = pointSize;
    m_store.setFloat(MSGFontSizeKey, pointSize);
    m_store.flush();
    renewTableView();
}

void MessageList::setDescButtonState(int state) {
    m_store.setInteger(DescButtonStateKey, state);
    m_store.flush();
}

void MessageList::setLEDButtonState(int state) {
    m_store.setInteger(LEDButtonStateKey, state);
    m_store.flush();
}

void MessageList::setColumnWidths(const QList<double>& widths) {
    QVariantList values;
    for (const double width : widths)
        values.append(width);
    m_store.setObject(MSGListColumnWidthsKey, values);
    m_store.flush();
}

void MessageList::setExpansion(float expansion) {
    m_expansion = expansion;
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
