/*
 * Builds the message list from the feeds and hands it to the table and the display as one finished
 * snapshot. readRSSPages drives a read: it starts the fetches, takes each feed's headlines through
 * readFeed and takeHeadlines, then removes duplicates, sorts, marks new messages and calls
 * publish. m_readMutex covers the lists under construction and m_listMutex the two published
 * pointers, so msgList() does not wait for a running read. The remaining methods store display
 * options, pass them to the driver that ledSystem finds, and convert the virtual LED's timing.
 */
#include "messages/MessageList.h"

#include <QHash>
#include <cstdlib>
#include <random>

#include "board/MarquoSystem.h"
#include "feeds/RSSList.h"
#include "feeds/RSSReader.h"
#include "messages/MessageListBuilder.h"
#include "messages/ReadProgressListener.h"
#include "platform/Clock.h"
#include "platform/DocumentBatch.h"
#include "platform/DocumentFetcher.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

// The limit for one feed when no maximum is in force.
constexpr int unlimitedMessages = 1000;

}  // namespace

MessageList::MessageList(DefaultsStore& store, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_options(store),
      m_noDates(store),
      m_msgList(std::make_shared<const List>()),
      m_virtualLED(*this),
      m_sequencer(*this),
      m_ledProgress(*this) {
    // Seeded at every launch, so random mode does not repeat one order for ever.
    m_random = [engine = std::mt19937(std::random_device{}())]() mutable { return unsigned(engine()); };
}

MessageList::~MessageList() {
    // A title waiting for the virtual LED gives up, and no frame is announced by a dying object.
    m_virtualLED.close();
    // The title thread works on this object and its sequencer, so it must end before the members
    // are destroyed. Closing the virtual LED first lets a waiting title return, otherwise this
    // join could block.
    m_titleThread.join();
}

void MessageList::setSetup(Setup* setup) {
    // Every thread that writes a line reads the activity log's logbook: it is attached once.
    if (m_setup || !setup) {
        if (setup != m_setup)
            SystemLog::write(
                QStringLiteral("MessageList::setSetup: the preferences are set once, at wiring"));
        return;
    }
    m_setup = setup;
    m_activityLog.attach(setup->logbook());
    connect(setup, &Setup::expansionChanged, this,
            [this](double expansion) { setExpansion(static_cast<float>(expansion)); });
    // A driver that has just been chosen has not received the font, border and expansion yet.
    connect(setup, &Setup::ledSystemChanged, this, [this] { applyFontSettings(); });
}

void MessageList::awakeFromNibx() {
    m_options.awakeFromNibx();
    m_noDates.awakeFromNibx();
    const QVariant last = m_store.object(LastRSSMessagesKey);
    // With nothing stored, m_lastMSG stays null, and the first read passes that null to markNew.
    if (last.isValid()) {
        List messages;
        for (const MessageRecord& record : NoDateRegistry::recordsOf(last, LastRSSMessagesKey))
            messages.append(Message::fromRecord(record));
        auto previous = std::make_shared<const List>(std::move(messages));
        std::lock_guard lock(m_listMutex);
        m_lastMSG = std::move(previous);
    }

    prepareInfoMessages(dispInfo());
    drawDiodeBoard();
    renewTableView();
}

void MessageList::applicationWillTerminate() {
    m_activityLog.writeStringLog(QStringLiteral("OrvantaRSS終了"));
}

// ---- the builder ----

bool MessageList::readRSSPages(std::stop_token stop) {
    // Held for the whole read, pauses included: a second caller waits here until the first read
    // has returned.
    std::lock_guard readLock(m_readMutex);
    // Also the fetches of readers that leave the batch (a feed edited since it started).
    const DocumentFetcher::StopScope fetchStop(stop);
    m_building.clear();
    m_placing.clear();
    m_placeAt.clear();
    const RSSList::ReaderList readers = m_rssList ? m_rssList->readerList() : RSSList::ReaderList();

    // Every enabled feed's document is fetched at once, ahead of the steps below, each of which
    // still waits for its own feed's document.
    std::unique_ptr<DocumentBatch> batch;
    // Maps a reader to the index of its request in the batch. A reader listed twice gets one slot.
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
            batch = std::make_unique<DocumentBatch>(std::move(requests), DocumentBatch::Limits{}, stop);
    }

    if (dispInfo()) {
        const QStringList info = infoMessages();
        // The title runs on its own thread while the feeds are read. The text is captured by value
        // because info is gone before the thread is done with it.
        if (!info.isEmpty() && !info.first().isEmpty())
            m_titleThread.start(
                [this, text = QStringLiteral("【OrvantaRSS】") + info.first()] { dispTitleThread(text); });
    }

    const int siteCount = m_rssList ? m_rssList->validSiteCount() : 0;
    if (m_progress) {
        m_progress->startProgress(siteCount);
        m_progress->startLEDProgress(siteCount);
    }
    startLEDProgress(siteCount, stop);

    // The limit applies to each feed, not to the whole list: with a maximum of 20 switched on it
    // is 20, and with the maximum off or 0 it is 1000.
    const int limit = (useMaxMsg() && maxMessages() > 0) ? maxMessages() : unlimitedMessages;
    // Read once, so that changing the option during a read cannot mix two orders in one list.
    const int order = dispOrder();
    int valid = 0;
    int total = 0;
    int fetchFailures = 0;
    for (const std::shared_ptr<RSSReader>& reader : readers) {
        if (stop.stop_requested())
            break;
        if (!reader || !reader->validate())
            continue;
        ++valid;
        const QString address = reader->address();
        if (m_progress)
            m_progress->showStatus(address);
        const ReadResult result = readFeed(*reader, batch.get(), slotOf);
        // A fetch the stop cut short says nothing about the feed.
        if (stop.stop_requested())
            break;
        m_activityLog.writeReadRSSLog(address, result);

        // A failure other than the fetch itself still offers the headlines of the last good read.
        if (result == ReadFetchError) {
            ++fetchFailures;
        } else {
            List feedList;
            takeHeadlines(*reader, order, limit, feedList, total);
            if (order != RandomOrder) {
                // Sorting newest first before the cut keeps the latest headlines whatever the
                // display order. With limit 2 and headlines from days 1, 2 and 3, days 3 and 2
                // remain, and oldest-first then turns them into 2, 3.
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
        moveLEDProgress(valid, stop);
    }
    batch.reset();
    // This is the last point where a stop discards the read. Nothing has been stored or published
    // yet, so clearing the lists under construction is enough.
    if (stop.stop_requested()) {
        m_building.clear();
        m_placing.clear();
        m_placeAt.clear();
        SystemLog::write(
            QStringLiteral("MessageList::readRSSPages: the read was stopped; the previous messages stay"));
        if (m_progress) {
            m_progress->showStatus(QString());
            m_progress->stopProgress();
            m_progress->stopLEDProgress();
        }
        stopLEDProgress();
        return false;
    }
    // In random mode m_building is empty up to here, so the placing must come before duplicates
    // are removed and new messages marked. In the other orders this does nothing.
    placeRandomlyAdded();

    MessageListBuilder::removeDuplicates(m_building);
    // With dispEachRSS on, the messages stay grouped by feed, in feed order, each group sorted
    // above.
    if (order != RandomOrder && !dispEachRSS())
        MessageListBuilder::sortByDate(m_building, order == NewestFirst);
    // Taken before publish, which may replace it with the list being built; each message would
    // then be compared with itself.
    const ListPtr last = lastMSG();
    MessageListBuilder::markNew(m_building, last.get());

    List built = std::move(m_building);
    m_building = List();
    m_noDates.recordUndatedHeadlines(built);
    // After an outage every feed fails: the list of the last good read stays the one new
    // messages are told by, or all of them would count as new (and ring) once the line is back.
    const bool remember = valid == 0 || fetchFailures < valid;
    if (remember)
        m_store.setObject(LastRSSMessagesKey, Message::toVariantList(built));
    // The list is moved away here, so the steps that need built come before this line.
    publish(std::move(built), remember);

    m_activityLog.writeReadCompleteLog(total);
    if (m_progress)
        m_progress->showStatus(Localization::localizedString("Read RSS complete"));
    // The list is already published, so a stop during the pause merely shortens it and the read
    // still returns true.
    if (m_completePause.count() > 0)
        Clock::sleepFor(m_completePause, stop);
    if (m_progress) {
        m_progress->showStatus(QString());
        m_progress->stopProgress();
        m_progress->stopLEDProgress();
    }
    stopLEDProgress();
    return true;
}

ReadResult MessageList::readFeed(RSSReader& reader, DocumentBatch* batch,
                                 QHash<const RSSReader*, qsizetype>& slotOf) {
    // Without a batch, or for a reader without a slot, the reader fetches its document itself.
    const auto slot = batch ? slotOf.constFind(&reader) : slotOf.cend();
    if (slot == slotOf.cend())
        return reader.readHeadlines();
    const qsizetype index = *slot;
    // A slot serves one reading: the same reader listed again finds no slot and fetches for
    // itself. The index is copied first because erasing invalidates the iterator.
    slotOf.erase(slot);
    return reader.readHeadlines([batch, index](const FetchRequest& request, DocumentError* error) {
        // A feed edited since the batch started asks for another document than it holds.
        if (!(request == batch->request(index)))
            return DocumentFetcher::fetch(request, error);
        return batch->take(index, error);
    });
}

void MessageList::takeHeadlines(RSSReader& reader, int order, int limit, List& feedList, int& total) {
    // The message turns into a record only when stored.
    const std::optional<QString> rssName = reader.name();
    const QList<FeedItem> items = reader.items();
    for (qsizetype j = 0; j < items.size(); ++j) {
        const FeedItem& item = items.at(j);
        Message message = MessageListBuilder::fromItem(item, rssName);
        // markNew settles this flag later, once the whole list can be compared with the previous
        // one.
        message.isNew = false;

        // A headline without a date is judged by the time it was first seen, so dontShowOlder can
        // drop it as well.
        const QString dateText = message.date ? *message.date : dateStringWithMessage(message.headline);
        if (m_setup) {
            if (m_setup->isCommercialMessage(item.title))
                continue;
            if (m_setup->dontShowOlder() && m_setup->isOlderThan(dateWithString(dateText)))
                continue;
        }

        if (order == RandomOrder) {
            // Here j is the position in the feed, skipped headlines included. With limit 2 and
            // nothing skipped, headlines 0, 1 and 2 are placed and total rises by 2.
            randomAddObject(message);
            // The headline that ends the turn is placed but not counted.
            if (j >= limit)
                break;
            ++total;
        } else {
            // Counted before the cut to limit and before duplicates go, so the total in the
            // logbook can exceed the number of messages published.
            ++total;
            feedList.append(std::move(message));
        }
    }
}

void MessageList::publish(List list, bool remember) {
    auto published = std::make_shared<const List>(std::move(list));
    {
        // Both pointers change under one lock. The signal is emitted after it is released, because
        // a directly connected slot that calls msgList() would otherwise lock the same mutex
        // again.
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

void MessageList::randomAddObject(const std::optional<Message>& message) {
    if (!message) {
        SystemLog::write(QStringLiteral("randomAddObject: object is nil"));
        return;
    }
    // One number is drawn for each message, even for the first, whose place does not depend on it.
    const unsigned r = m_random();
    // Only the place is drawn now; the records are put in place once the feeds are read.
    const qsizetype count = m_building.size() + m_placing.size();
    qsizetype place = count;
    if (count > 0) {
        // Drawing the last index means appending. With count 3, r = 7 gives k = 1 and place 1,
        // while r = 5 gives k = 2, the last index, and so place 3. The test for count above 0 also
        // avoids a division by zero.
        const auto k = static_cast<qsizetype>(r % static_cast<unsigned>(count));
        if (k != count - 1)
            place = k;
    }
    m_placing.append(*message);
    m_placeAt.push_back(place);
}

void MessageList::setRandomSource(RandomSource source) {
    // Waits for a running read, which calls the source while holding this mutex.
    std::lock_guard readLock(m_readMutex);
    m_random = std::move(source);
}

void MessageList::placeRandomlyAdded() {
    if (m_placing.isEmpty())
        return;
    // What the list held already counts as appended first.
    std::vector<qsizetype> places;
    places.reserve(size_t(m_building.size()) + m_placeAt.size());
    for (qsizetype i = 0; i < m_building.size(); ++i)
        places.push_back(i);
    // places and records must run in parallel: first the messages already in the list, then the
    // added ones in arrival order.
    places.insert(places.end(), m_placeAt.begin(), m_placeAt.end());
    List records = std::move(m_building);
    records.append(std::move(m_placing));
    m_building = MessageListBuilder::placeInOrder(std::move(records), places);
    m_placing = List();
    m_placeAt.clear();
}

// ---- display options with effects beyond the store ----

void MessageList::setFontName(const QString& name) {
    m_options.setFontName(name);
    // Without a driver the name is just stored; applyFontSettings hands it over when a driver is
    // set or the preferences announce one.
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setFontName(name);
}

void MessageList::setFontBoarder(int value) {
    m_options.setFontBoarder(value);
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setBoarder(value);
}

void MessageList::setDispInfo(bool on) {
    m_options.setDispInfo(on);
    prepareInfoMessages(on);
}

void MessageList::setFontSize(double pointSize) {
    m_options.setFontSize(pointSize);
    renewTableView();
}

void MessageList::setExpansion(float expansion) {
    m_options.setExpansion(expansion);
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setExpansion(expansion);
}

// ---- the board driver and the virtual LED's timing ----

std::shared_ptr<MarquoSystem> MessageList::ledSystem() const {
    {
        // The lock covers the override alone and is released before the preferences are asked.
        std::lock_guard lock(m_driverMutex);
        if (m_ledSystemOverride)
            return m_ledSystemOverride;
    }
    return m_setup ? m_setup->ledSystem() : nullptr;
}

void MessageList::setLedSystem(std::shared_ptr<MarquoSystem> system) {
    {
        // The inner block ends the lock before applyFontSettings, which calls ledSystem and locks
        // the same mutex.
        std::lock_guard lock(m_driverMutex);
        m_ledSystemOverride = std::move(system);
    }
    applyFontSettings();
}

void MessageList::applyFontSettings() {
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem()) {
        driver->setFontName(fontName());
        driver->setBoarder(fontBoarder());
        driver->setExpansion(expansion());
    }
}

int MessageList::scrollSpeed() const {
    using Units = std::chrono::duration<std::int64_t, std::ratio<8, 1000>>;
    // The cast drops the remainder: a step of 24 ms gives 3, and so does one of 30 ms.
    return int(std::chrono::duration_cast<Units>(m_virtualLED.timing().stepPeriod).count());
}

double MessageList::waitBeforeInterval() const {
    return std::chrono::duration<double>(m_virtualLED.timing().beforeScroll).count();
}

double MessageList::waitAfterInterval() const {
    return std::chrono::duration<double>(m_virtualLED.timing().afterScroll).count();
}

void MessageList::setDispRSSStateStopped() {
    if (m_control)
        m_control->setDispRSSState(0);
}

std::optional<PushedMessages::Entry> MessageList::pushMessage(const QString& text, int times,
                                                              const std::optional<QDateTime>& until,
                                                              QString* error) {
    // A refused message comes back as none, with the reason left to push through error, and gets
    // no logbook line. The line is written from the accepted entry rather than from the arguments,
    // so it shows what was queued.
    std::optional<PushedMessages::Entry> entry = m_sequencer.pushed().push(text, times, until, error);
    if (entry)
        activityLog().writeStringLog(
            QStringLiteral("メッセージ受付 %1回: %2").arg(entry->times).arg(entry->text));
    return entry;
}
