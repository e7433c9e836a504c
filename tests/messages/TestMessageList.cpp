/*
 * Checks how a message list turns feeds from a local test server into ordered, filtered, logged
 * and stored headlines. A typical test serves feed texts, stores the feed list, calls start(),
 * sets options, then calls readRSSPages() and compares headlines, log lines or stored values.
 * Stored values have to be in place before start(), which reads them, while options are set on the
 * list after it. The clock stands still at a fixed time during each test unless the test moves it,
 * so ages and dates can be compared exactly. Recording classes stand in for the progress and title
 * displays, and traceRead() bundles all that one read leaves behind so that two reads can be
 * compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>
#include <cstdlib>
#include <stop_token>
#include <thread>

#include "MessageListHarness.h"
#include "messages/MessageList.h"
#include "messages/ReadProgressListener.h"
#include "messages/TitleDisplay.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Item = MessageListHarness::Item;

namespace {

const QDateTime fixedNow(QDate(2026, 6, 15), QTime(3, 0), Qt::UTC);  // 12:00 in UTC+9

QString headlineOf(const Message& message) {
    return message.headline;
}

// Counts back from the fixed time, so a larger number is an older item: ago(50) is dated 02:10 UTC
// on the same day.
QString ago(int minutes) {
    return MessageListHarness::rfc822(fixedNow.addSecs(-60 * minutes));
}

class MessageListTest : public ::testing::Test {
protected:
    // The clock is fixed before the test body builds its harness, and reset after the body's
    // locals are gone, so a harness lives wholly under the fixed time and no other test inherits
    // it.
    void SetUp() override { Clock::setFixed(fixedNow); }
    void TearDown() override { Clock::reset(); }
};

// Five dated headlines, listed out of date order; newest first they are n2 n4 n5 n3 n1.
QList<Item> fiveDated() {
    return {{QStringLiteral("n1"), ago(50)},
            {QStringLiteral("n2"), ago(10)},
            {QStringLiteral("n3"), ago(40)},
            {QStringLiteral("n4"), ago(20)},
            {QStringLiteral("n5"), ago(30)}};
}

// The limit picks the newest items first and the display order is applied afterwards: with a limit
// of 3, oldest first gives n5 n4 n2, not the three oldest n1 n3 n5. A limit of 0 means no limit,
// and a limit of 3 has no effect while useMax is off.
TEST_F(MessageListTest, PerFeedLimitKeepsTheNewestInTheChosenOrder) {
    struct Case {
        bool useMax;
        int max;
        int order;
        QStringList expected;
    };
    const QList<Case> cases = {
        {false, 3, MessageList::NewestFirst, {"n2", "n4", "n5", "n3", "n1"}},
        {true, 0, MessageList::NewestFirst, {"n2", "n4", "n5", "n3", "n1"}},
        {false, 3, MessageList::OldestFirst, {"n1", "n3", "n5", "n4", "n2"}},
        {true, 3, MessageList::NewestFirst, {"n2", "n4", "n5"}},
        {true, 3, MessageList::OldestFirst, {"n5", "n4", "n2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("useMax %1 max %2 order %3").arg(c.useMax).arg(c.max).arg(c.order).toStdString());
        MessageListHarness h;
        h.serve("/a.xml", "Site A", fiveDated());
        h.storeFeeds({{"/a.xml"}});
        h.start();
        h.msgList->setUseMaxMsg(c.useMax);
        h.msgList->setMaxMessages(c.max);
        h.msgList->setDispOrder(c.order);
        h.msgList->readRSSPages();
        EXPECT_EQ(h.headlines(), c.expected);
    }
}

// The list grows by one insertion per draw. First row: r1 starts it; 0 mod 1 is the last place, so
// r2 is appended; 4 mod 2 is 0, so r3 goes in front; 10 mod 3 is 1, so r4 goes second, giving r3
// r4 r1 r2. With a limit of 3 the turn covers indexes 0 to 3, so r5 and r6 are not reached.
TEST_F(MessageListTest, RandomOrderPlacesOneHeadlineMoreThanTheLimitWhereTheSourceSays) {
    struct Case {
        QString firstTitle;
        std::vector<unsigned> draws;  // one per placed headline
        QStringList expected;
        int counted;  // the headline that ends the turn is placed but not counted
    };
    // A draw r places the next headline at r modulo the count so far; the last place appends.
    const QList<Case> cases = {
        {"r1", {7, 0, 4, 10}, {"r3", "r4", "r1", "r2"}, 3},
        {"r1", {0, 0, 0, 0}, {"r4", "r3", "r1", "r2"}, 3},
        // A dropped headline does not use up the turn, which ends after index 3.
        {"PR:r1", {5, 2, 0}, {"r4", "r2", "r3"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstTitle.toStdString());
        MessageListHarness h;
        h.serve("/a.xml", "Site A",
                {{c.firstTitle, ago(1)},
                 {"r2", ago(2)},
                 {"r3", ago(3)},
                 {"r4", ago(4)},
                 {"r5", ago(5)},
                 {"r6", ago(6)}});
        h.storeFeeds({{"/a.xml"}});
        h.start();
        const QString log = h.openReadLog();
        // Needed by the third row, where "PR:r1" has to be dropped as a commercial headline; the
        // other rows hold no such title.
        h.setup->setSkipCMMode(true);
        h.msgList->setUseMaxMsg(true);
        h.msgList->setMaxMessages(3);
        h.msgList->setDispOrder(MessageList::RandomOrder);

        std::size_t next = 0;
        // Hands out the listed draws in turn and 0 once they are used up, so the vector is not
        // read past its end.
        h.msgList->setRandomSource([&] { return next < c.draws.size() ? c.draws[next++] : 0u; });
        h.msgList->readRSSPages();
        // A draw is taken even for the first headline, when there is nothing yet to choose
        // between, and none for a dropped one: the third row places three headlines with three
        // draws.
        EXPECT_EQ(next, c.draws.size());
        EXPECT_EQ(h.headlines(), c.expected);
        // The completion line gives the counted number, one less than the headlines shown: 3 for
        // four placed, 2 for three placed.
        EXPECT_EQ(h.logEvents(log).last(), QStringLiteral("RSS読込終了:%1").arg(c.counted));
    }
}

// An absent record is a permitted argument: the call returns normally and leaves one log line.
TEST_F(MessageListTest, RandomPlacementWithoutARecordOnlySaysSo) {
    MessageListHarness h;
    h.start();
    SystemLog::Capture capture;
    h.msgList->randomAddObject(std::nullopt);
    EXPECT_EQ(capture.lines(), QStringList({"randomAddObject: object is nil"}));
}

// With grouping on, the order applies inside each feed and the feeds follow the stored list. With
// it off, all items are sorted together: the ages are a1 10, b1 20, a2 30 and b2 40 minutes, so
// oldest first gives b2 a2 b1 a1.
TEST_F(MessageListTest, GroupingKeepsFeedsTogetherOtherwiseOneOrderForAll) {
    struct Case {
        int order;
        bool each;
        QStringList expected;
    };
    const QList<Case> cases = {
        {MessageList::OldestFirst, true, {"a2", "a1", "b2", "b1"}},
        {MessageList::OldestFirst, false, {"b2", "a2", "b1", "a1"}},
        {MessageList::NewestFirst, true, {"a1", "a2", "b1", "b2"}},
        {MessageList::NewestFirst, false, {"a1", "b1", "a2", "b2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("order %1 each %2").arg(c.order).arg(c.each).toStdString());
        MessageListHarness h;
        h.serve("/a.xml", "Site A", {{"a1", ago(10)}, {"a2", ago(30)}});
        h.serve("/b.xml", "Site B", {{"b1", ago(20)}, {"b2", ago(40)}});
        h.storeFeeds({{"/a.xml"}, {"/b.xml"}});
        h.start();
        h.msgList->setDispOrder(c.order);
        h.msgList->setDispEachRSS(c.each);
        h.msgList->readRSSPages();
        EXPECT_EQ(h.headlines(), c.expected);
    }
}

// A headline text counts as a duplicate even when its date and feed differ. The copy that stays is
// the one from the earliest feed in the stored list, although the copy in Site C is newer.
TEST_F(MessageListTest, DuplicatesAcrossFeedsLeaveTheFirstInListOrder) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"x", ago(10)}, {"y", ago(20)}});
    h.serve("/b.xml", "Site B", {{"x", ago(15)}, {"z", ago(25)}});
    h.serve("/c.xml", "Site C", {{"x", ago(5)}});
    h.storeFeeds({{"/a.xml"}, {"/b.xml"}, {"/c.xml"}});
    h.start();
    SystemLog::Capture capture;
    h.msgList->readRSSPages();

    // Before the removal: y x(A) z x(B) x(C).
    EXPECT_EQ(h.headlines(), QStringList({"y", "x", "z"}));
    // The surviving x is the one from the first feed. Its feed name comes from the stored feed
    // list, not from the channel title "Site A" in the document.
    EXPECT_EQ(h.msgList->msgList()->at(1).rssName.value_or(QString()), QStringLiteral("Stored /a.xml"));
    // Both removals report index 3: once x(B) is taken out, x(C) moves up from 4 to 3. The indexes
    // refer to the list as it is at the time of each removal.
    EXPECT_EQ(capture.lines().filter("dueto duplicated"),
              QStringList({"Remove message at 3 dueto duplicated", "Remove message at 3 dueto duplicated"}));
}

// The mark counts at the start of a title, as "PR:" in either letter case or as the bracketed
// form. "PRICE DOWN" starts with the same two letters but lacks the colon, and "PRICE PR:" has the
// mark too late, so both stay.
TEST_F(MessageListTest, CommercialHeadlinesAreDroppedOnlyWhileTheModeIsOn) {
    const QList<std::pair<QString, bool>> titles = {
        {"PR:新製品", true},  {"【PR】セール", true}, {"PRICE DOWN", false},
        {"新製品 PR", false}, {"pr: sale", true},     {"PRICE PR:", false},
    };
    QList<Item> items;
    QStringList all;
    QStringList kept;
    for (const auto& [title, commercial] : titles) {
        // Each title is dated one minute before the one ahead of it, so newest first gives back
        // the order of the table and the expected lists can be built in the same loop.
        items.append({title, ago(int(items.size()) + 1)});
        all.append(title);
        if (!commercial)
            kept.append(title);
    }
    for (const bool mode : {true, false}) {
        SCOPED_TRACE(mode);
        MessageListHarness h;
        h.serve("/a.xml", "Site A", items);
        h.storeFeeds({{"/a.xml"}});
        h.start();
        h.setup->setSkipCMMode(mode);
        h.msgList->setDispOrder(MessageList::NewestFirst);
        h.msgList->readRSSPages();
        EXPECT_EQ(h.headlines(), mode ? kept : all);
    }
}

// The limit is inclusive: with 24 hours, an item exactly 24 hours old stays and one a minute older
// goes. An item without a date is not dropped by age.
TEST_F(MessageListTest, AgeFilterDropsOnlyWhatIsOlderThanTheHours) {
    MessageListHarness h;
    // The dateless item comes last: dates pair with titles by position.
    h.serve("/a.xml", "Site A",
            {{"old", ago(24 * 60 + 1)}, {"edge", ago(24 * 60)}, {"fresh", ago(1)}, {"nodate", QString()}});
    h.storeFeeds({{"/a.xml"}});
    h.start();
    h.setup->setOlderHours(24);

    // Setting the hours alone drops nothing; the filter starts with setDontShowOlder(true) below.
    h.msgList->readRSSPages();
    EXPECT_THAT(h.headlines(), UnorderedElementsAre("old", "edge", "fresh", "nodate"));

    h.setup->setDontShowOlder(true);
    h.msgList->readRSSPages();
    // This match is strict about order. Under the default oldest first, the dateless item stands
    // ahead of the dated ones.
    EXPECT_THAT(h.headlines(), ElementsAre("nodate", "edge", "fresh"));
}

// The texts hold month, day and time in UTC+9 but no year, so the year comes from the clock. The
// time here is 12:00 on 5 January 2027: 12/30 would lie ahead in 2027 and so becomes 2026, while
// 01/04 is already past and stays in 2027.
TEST_F(MessageListTest, DateTextsWithoutAYearReadBackIntoThePastYear) {
    const QTimeZone utc9(9 * 3600);
    Clock::setFixed(QDateTime(QDate(2027, 1, 5), QTime(3, 0), Qt::UTC));
    EXPECT_EQ(MessageList::dateWithString("12/30 10:00"), QDateTime(QDate(2026, 12, 30), QTime(10, 0), utc9));
    EXPECT_EQ(MessageList::dateWithString("01/04 10:00"), QDateTime(QDate(2027, 1, 4), QTime(10, 0), utc9));
    EXPECT_EQ(MessageList::dateWithString("13/01 10:00"), std::nullopt);
    EXPECT_EQ(MessageList::dateWithString(""), std::nullopt);
    // A text that cannot be read as a date counts as too old instead of being kept for ever.
    EXPECT_TRUE(MessageList::isTooOldDate("garbage"));
    // This is 11 days and one minute back, across the turn of the year, so the age check depends
    // on the same choice of year as dateWithString().
    EXPECT_TRUE(MessageList::isTooOldDate("12/25 11:59"));
    EXPECT_FALSE(MessageList::isTooOldDate("12/26 12:00"));  // exactly ten days
}

// "New" is judged against the list remembered from the previous read. At the first read there is
// none, so everything is new; later a headline is new when the remembered list lacks it, as a3
// does.
TEST_F(MessageListTest, FirstReadMarksAllNewLaterReadsOnlyUnseenHeadlines) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}, {"a2", ago(20)}});
    h.storeFeeds({{"/a.xml"}});
    h.start();

    h.msgList->readRSSPages();
    EXPECT_THAT(h.newHeadlines(), UnorderedElementsAre("a1", "a2"));
    h.msgList->readRSSPages();
    EXPECT_THAT(h.newHeadlines(), IsEmpty());

    h.serve("/a.xml", "Site A", {{"a1", ago(10)}, {"a2", ago(20)}, {"a3", ago(5)}});
    h.msgList->readRSSPages();
    EXPECT_THAT(h.newHeadlines(), ElementsAre("a3"));

    // The previous list survives a restart.
    const QVariantList stored = h.store().object(MessageList::LastRSSMessagesKey).toList();
    ASSERT_EQ(stored.size(), 3);
    // The comparison covers the order of the keys as well as their names, so a change to either in
    // the stored form shows up here.
    EXPECT_EQ(toRecord(stored.first()).keys(),
              QStringList({"HeadlineString", "DateString", "DescriptionString", "RSSNameString", "LinkString",
                           "NewRSSMessage"}));
    h.restart();
    // After a restart the stored list serves for comparison and is not shown: the message count
    // stays 0 until the first read, while lastMSG() already holds three entries.
    EXPECT_EQ(h.msgList->messageCount(), 0);
    ASSERT_TRUE(h.msgList->lastMSG());
    EXPECT_EQ(h.msgList->lastMSG()->size(), 3);
    h.msgList->readRSSPages();
    EXPECT_EQ(h.headlines().size(), 3);
    EXPECT_THAT(h.newHeadlines(), IsEmpty());
}

// A feed that cannot be fetched contributes nothing, so a1 disappears after the status 500. A feed
// that was fetched but yields no items falls back on its previous headlines, so b1 stays and is
// counted in the completion line.
TEST_F(MessageListTest, FetchFailureAddsNothingOtherFailuresKeepThePreviousHeadlines) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}});
    h.serve("/b.xml", "Site B", {{"b1", ago(20)}});
    h.serve("/off.xml", "Site Off", {{"off1", ago(30)}});
    h.storeFeeds({{"/a.xml"}, {"/b.xml"}, {"/off.xml", false}});
    h.start();
    const QString log = h.openReadLog();
    h.msgList->readRSSPages();
    EXPECT_EQ(h.headlines(), QStringList({"a1", "b1"}));

    h.server.setStatus("/a.xml", 500);
    h.serve("/b.xml", "Site B", {});  // no item: a headline error
    h.msgList->readRSSPages();
    EXPECT_EQ(h.headlines(), QStringList({"b1"}));

    // A disabled feed is not requested at all, and it gets no line in the log below either.
    EXPECT_EQ(h.server.hits("/off.xml"), 0);
    const QString a = h.server.url("/a.xml");
    const QString b = h.server.url("/b.xml");
    EXPECT_EQ(h.logEvents(log),
              QStringList({"RSS読込:" + a + " 結果:OK", "RSS読込:" + b + " 結果:OK", "RSS読込終了:2",
                           "RSS読込:" + a + " 結果:RSS読込エラー",
                           "RSS読込:" + b + " 結果:見出しデータ取得エラー", "RSS読込終了:1"}));
}

// The activity log is made once, at wiring: no later call can swap it under a thread writing a line.
TEST_F(MessageListTest, PreferencesAreSetOnceAtWiring) {
    MessageListHarness h;
    h.start();
    const QString log = h.openReadLog();
    ::Setup other(h.store());
    SystemLog::Capture capture;
    // Neither another object nor null replaces the preferences that are already in place; each
    // attempt leaves one log line, hence the count of 2.
    h.msgList->setSetup(&other);
    h.msgList->setSetup(nullptr);
    EXPECT_EQ(capture.lines().count("MessageList::setSetup: the preferences are set once, at wiring"), 2);
    EXPECT_EQ(h.msgList->setup(), h.setup);
    // Still reaches the file opened before the refused calls, so the activity log has kept its
    // target too.
    h.msgList->activityLog().writeReadCompleteLog(3);
    EXPECT_EQ(h.logEvents(log), QStringList{"RSS読込終了:3"});
}

// Everything a read shows, and what the list looked like meanwhile.
class RecordingListener : public ReadProgressListener {
public:
    explicit RecordingListener(const MessageList& list) : m_list(list) {}
    void showStatus(const QString& text) override { events.append("status " + text); }
    void startProgress(int maximum) override { events.append(QStringLiteral("start %1").arg(maximum)); }
    void setProgressValue(int value) override {
        events.append(QStringLiteral("value %1").arg(value));
        // Sampled at every step of the read, this shows which list a caller would see while the
        // new one is still being put together.
        countsDuringRead.append(m_list.messageCount());
    }
    void stopProgress() override { events.append("stop"); }
    void startLEDProgress(double count) override { events.append(QStringLiteral("led start %1").arg(count)); }
    void moveLEDProgress(double count) override { events.append(QStringLiteral("led move %1").arg(count)); }
    void stopLEDProgress() override { events.append("led stop"); }

    QStringList events;
    QList<int> countsDuringRead;

private:
    const MessageList& m_list;
};

// The maximum is the number of enabled feeds, 2 of the 3 stored, and the value moves on for a
// failed feed just as for a good one. The new list replaces the old one at the end of the read, so
// the count is still 3 at both steps although one headline remains afterwards.
TEST_F(MessageListTest, ProgressCountsEnabledFeedsAndTheOldListStaysReadableDuringARead) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}});
    h.serve("/b.xml", "Site B", {{"b1", ago(20)}, {"b2", ago(30)}});
    h.storeFeeds({{"/a.xml"}, {"/off.xml", false}, {"/b.xml"}});
    h.start();
    h.msgList->readRSSPages();
    ASSERT_EQ(h.msgList->messageCount(), 3);

    h.serve("/a.xml", "Site A", {});
    h.server.setStatus("/b.xml", 404);
    RecordingListener listener(*h.msgList);
    h.msgList->setProgressListener(&listener);
    const MessageList::ListPtr before = h.msgList->msgList();
    h.msgList->readRSSPages();

    // Both progress displays start before the first feed. Each feed shows its address before its
    // value moves, and at the end the completion text is shown and then cleared before the
    // displays stop.
    EXPECT_EQ(listener.events,
              QStringList({"start 2", "led start 2", "status " + h.server.url("/a.xml"), "value 1",
                           "led move 1", "status " + h.server.url("/b.xml"), "value 2", "led move 2",
                           "status " + Localization::localizedString("Read RSS complete"), "status ", "stop",
                           "led stop"}));
    EXPECT_EQ(listener.countsDuringRead, QList<int>({3, 3}));
    EXPECT_EQ(h.headlines(), QStringList({"a1"}));
    EXPECT_EQ(before->size(), 3);  // a snapshot handed out earlier does not change
}

// What one read left behind, in forms that compare across two reads of the same feeds.
struct ReadTrace {
    QList<Message> messages;
    QStringList logbook;
    QStringList systemLog;
    QStringList progress;
};

// Runs one read and returns what it produced. The logbook file keeps growing from read to read, so
// its length is taken first and the lines already there are cut off afterwards.
ReadTrace traceRead(MessageListHarness& h, const QString& logPath) {
    const qsizetype logbookBefore = MessageListHarness::logEvents(logPath).size();
    RecordingListener listener(*h.msgList);
    h.msgList->setProgressListener(&listener);
    ReadTrace trace;
    {
        // The capture lives in this inner block, so it covers the read and nothing else.
        SystemLog::Capture log;
        h.msgList->readRSSPages();
        // libcurl's messages carry elapsed times.
        static const QRegularExpression elapsed(QStringLiteral("\\d+ (ms|milliseconds)"));
        for (const QString& line : log.lines())
            trace.systemLog.append(QString(line).replace(elapsed, QStringLiteral("N ms")));
    }
    // The listener is local to this function, so it has to be detached before the function
    // returns.
    h.msgList->setProgressListener(nullptr);
    trace.messages = *h.msgList->msgList();
    trace.logbook = MessageListHarness::logEvents(logPath).mid(logbookBefore);
    trace.progress = listener.events;
    return trace;
}

// The feeds mix slow, quick, failing, broken, empty, stalled and refused answers. Whichever answer
// arrives first, messages, logs and progress must come out in the order of the stored list, just
// as in a read that takes one feed at a time.
TEST_F(MessageListTest, FetchingAheadReadsExactlyWhatOneByOneReads) {
    MessageListHarness h;
    h.serve("/late.xml", "Late", {{"l1", ago(15)}, {"shared", ago(25)}, {"l3", ago(35)}});
    h.server.setDelay("/late.xml", std::chrono::milliseconds(1000));
    h.serve("/soon.xml", "Soon", {{"s1", ago(5)}, {"shared", ago(6)}, {"undated", ""}});
    h.server.setStatus("/gone", 404);
    h.server.setBody("/broken.xml", "<rss><channel><title>x</title><item>", "application/rss+xml");
    h.serve("/empty.xml", "Empty", {});
    h.server.setStall("/stall", std::chrono::milliseconds(300));  // then hangs up mid-body
    h.serve("/slow.xml", "Slow", {{"w1", ago(45)}, {"w2", ago(1)}});
    h.server.setDelay("/slow.xml", std::chrono::milliseconds(300));
    h.serve("/off.xml", "Off", {{"off1", ago(1)}});
    // An address on a port where nothing listens, so the connection itself fails instead of the
    // server answering with an error.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/feed").arg(HttpTestServer::unusedPort());
    h.storeFeeds({{"/late.xml"},
                  {"/soon.xml"},
                  {"/gone"},
                  {"/off.xml", false},
                  {"/broken.xml"},
                  {"/empty.xml"},
                  {"/stall"},
                  {"/refused", true, refused},
                  {"/slow.xml"}});
    h.start();
    const QString log = h.openReadLog();

    h.msgList->setFetchAhead(false);
    const ReadTrace oneByOne = traceRead(h, log);
    EXPECT_EQ(h.server.peakInFlight(), 1);

    // The same start again, this time fetching ahead.
    h.store().removeObject(MessageList::LastRSSMessagesKey);
    h.store().removeObject(MessageList::NoDateMessagesKey);
    h.store().flush();
    // No setFetchAhead(true) follows: the restart brings fetching ahead back, as the peak of two
    // requests below shows.
    h.restart();
    // The late feed now also waits for the next feed's request: only a read that fetches both
    // at once gets its answer before the gate gives up.
    const QByteArray lateBody =
        MessageListHarness::rss20("Late", {{"l1", ago(15)}, {"shared", ago(25)}, {"l3", ago(35)}});
    const int soonHits = h.server.hits("/soon.xml");
    // Written by the handler on a thread of the server and read by the test, hence atomic.
    std::atomic<bool> gateOpened{false};
    h.server.setHandler("/late.xml", [&](const HttpTestServer::Request&) {
        QElapsedTimer waited;
        waited.start();
        // The hit count from before the read is the baseline, since the first read has already
        // asked for this feed once. After 20 seconds the gate gives up, so a read that takes one
        // feed at a time ends in a failed check and not in a hang.
        while (h.server.hits("/soon.xml") == soonHits && waited.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gateOpened = h.server.hits("/soon.xml") > soonHits;
        return HttpTestServer::Reply{200, "application/rss+xml", lateBody, {}};
    });
    const ReadTrace ahead = traceRead(h, log);
    EXPECT_TRUE(gateOpened);
    // The peak stays at two although seven enabled feeds share this server.
    EXPECT_EQ(h.server.peakInFlight(), 2) << "two at once to one host";

    EXPECT_EQ(ahead.messages, oneByOne.messages);
    // Joined into one text so that gtest can show a difference line by line.
    EXPECT_EQ(ahead.logbook.join('\n').toStdString(), oneByOne.logbook.join('\n').toStdString());
    EXPECT_EQ(ahead.systemLog.join('\n').toStdString(), oneByOne.systemLog.join('\n').toStdString());
    EXPECT_EQ(ahead.progress.join('\n').toStdString(), oneByOne.progress.join('\n').toStdString());
    // The read itself is the one the feeds call for.
    QStringList headlines;
    for (const Message& message : ahead.messages)
        headlines.append(headlineOf(message));
    // Late gives l3 shared l1, Soon gives undated shared s1, Slow gives w1 w2, each oldest first.
    // The second "shared" stands at index 4 and is removed, which leaves seven headlines.
    EXPECT_EQ(headlines, QStringList({"l3", "shared", "l1", "undated", "s1", "w1", "w2"}));
    // One line for each of the eight enabled feeds, failed ones included, and one completion line.
    EXPECT_EQ(ahead.logbook.size(), 9);
    // The completion line counts 3 + 3 + 2 headlines before the duplicate is removed, so it says 8
    // while seven are shown.
    EXPECT_EQ(ahead.logbook.last(), QStringLiteral("RSS読込終了:8"));
    EXPECT_TRUE(ahead.systemLog.contains(QStringLiteral("Remove message at 4 dueto duplicated")));
    EXPECT_EQ(h.server.hits("/off.xml"), 0);
    EXPECT_EQ(h.server.hits("/late.xml"), 2);
}

// One feed answers with an entity tag and the other with a modification date, so both ways of
// asking for changes are covered. An unchanged feed sends no body, yet it must show the same
// headlines and be logged as read successfully.
TEST_F(MessageListTest, ASecondReadOfUnchangedFeedsCostsNoBody) {
    MessageListHarness h;
    const QString lastModified = QStringLiteral("Sun, 01 Jun 2025 00:00:00 GMT");
    h.server.setConditionalBody("/a.xml", MessageListHarness::rss20("A", {{"a1", ago(10)}, {"a2", ago(20)}}),
                                "application/rss+xml", "\"a-1\"", {});
    h.server.setConditionalBody("/b.xml", MessageListHarness::rss20("B", {{"b1", ago(30)}}),
                                "application/rss+xml", {}, lastModified.toLatin1());
    h.storeFeeds({{"/a.xml"}, {"/b.xml"}});
    h.start();
    const QString log = h.openReadLog();
    h.msgList->readRSSPages();
    const QStringList first = h.headlines();
    const qint64 firstBytes = h.server.bytesServed();
    ASSERT_GT(firstBytes, 0);

    h.msgList->readRSSPages();
    EXPECT_EQ(h.server.bytesServed(), firstBytes);
    EXPECT_EQ(h.headlines(), first);
    EXPECT_THAT(h.newHeadlines(), IsEmpty());
    EXPECT_EQ(h.server.lastRequest("/a.xml").header("If-None-Match"), QByteArray("\"a-1\""));
    EXPECT_EQ(h.server.lastRequest("/b.xml").header("If-Modified-Since"), lastModified.toLatin1());
    const QStringList events = h.logEvents(log);
    // The first three lines belong to the first read: two feeds and one completion line.
    EXPECT_EQ(events.mid(3),
              QStringList({"RSS読込:" + h.server.url("/a.xml") + " 結果:OK",
                           "RSS読込:" + h.server.url("/b.xml") + " 結果:OK", "RSS読込終了:3"}));
    for (const auto& reader : h.rssList->readerList())
        EXPECT_EQ(reader->status(), 1);
}

// The shown list becomes empty when no feed can be fetched, but the remembered list must not be
// overwritten with that empty result. Otherwise the next good read would mark every old headline
// as new.
TEST_F(MessageListTest, AReadInWhichEveryFeedFailedToFetchKeepsThePreviousList) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}});
    h.serve("/b.xml", "Site B", {{"b1", ago(20)}});
    h.storeFeeds({{"/a.xml"}, {"/b.xml"}, {"/off.xml", false}});
    h.start();
    h.msgList->readRSSPages();
    const QVariant stored = h.store().object(MessageList::LastRSSMessagesKey);
    ASSERT_EQ(stored.toList().size(), 2);

    h.server.setStatus("/a.xml", 503);
    h.server.removeRoute("/b.xml");
    h.msgList->readRSSPages();
    EXPECT_THAT(h.headlines(), IsEmpty());
    EXPECT_EQ(h.store().object(MessageList::LastRSSMessagesKey), stored);
    EXPECT_EQ(h.msgList->lastMSG()->size(), 2);

    // Back on line after a restart: nothing counts as new.
    h.restart();
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}});
    h.serve("/b.xml", "Site B", {{"b1", ago(20)}});
    h.msgList->readRSSPages();
    EXPECT_EQ(h.headlines(), QStringList({"a1", "b1"}));
    EXPECT_THAT(h.newHeadlines(), IsEmpty());
}

// As soon as one feed can be read, the remembered list is replaced by what is shown, even if it is
// shorter: a1 is dropped from it and one entry remains.
TEST_F(MessageListTest, OneFeedStillReadingIsEnoughToRememberTheList) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}});
    h.serve("/b.xml", "Site B", {{"b1", ago(20)}});
    h.storeFeeds({{"/a.xml"}, {"/b.xml"}});
    h.start();
    h.msgList->readRSSPages();
    h.server.setStatus("/a.xml", 503);
    h.msgList->readRSSPages();
    EXPECT_EQ(h.headlines(), QStringList({"b1"}));
    EXPECT_EQ(h.store().object(MessageList::LastRSSMessagesKey).toList().size(), 1);
}

// A read stopped through its token returns false, and a completed one returns true. The stopped
// read has already fetched a2, yet neither the shown nor the stored list takes anything from it.
TEST_F(MessageListTest, AReadCutShortPublishesNothingAndKeepsTheStoredListAndTheLogbookQuiet) {
    MessageListHarness h;
    h.serve("/a.xml", "Site A", {{"a1", ago(10)}});
    h.serve("/b.xml", "Site B", {{"b1", ago(20)}});
    h.storeFeeds({{"/a.xml"}, {"/b.xml"}});
    h.start();
    const QString log = h.openReadLog();
    ASSERT_TRUE(h.msgList->readRSSPages());
    const QVariant stored = h.store().object(MessageList::LastRSSMessagesKey);
    const qsizetype logged = MessageListHarness::logEvents(log).size();

    // The second feed would take minutes: the stop comes while the read waits for it.
    DocumentFetcher::Limits limits = DocumentFetcher::limits();
    // Raised so that no timeout ends the trickling answer first; the stop request has to be what
    // ends the read.
    limits.lowSpeedTime = std::chrono::seconds(600);
    limits.totalTimeout = std::chrono::milliseconds(600'000);
    DocumentFetcher::setLimits(limits);
    h.serve("/a.xml", "Site A", {{"a2", ago(5)}});
    h.server.setTrickle("/b.xml");
    RecordingListener listener(*h.msgList);
    h.msgList->setProgressListener(&listener);
    std::stop_source stop;
    std::thread stopper([&] {
        // The first read already made one request for this feed, so a second hit means that the
        // read under test is now waiting for it.
        while (h.server.hits("/b.xml") < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    SystemLog::Capture capture;
    EXPECT_FALSE(h.msgList->readRSSPages(stop.get_token()));
    stopper.join();
    h.msgList->setProgressListener(nullptr);
    // The limits are set on the class and not on one object, so they would otherwise carry over
    // into later tests.
    DocumentFetcher::resetLimits();

    EXPECT_EQ(h.headlines(), QStringList({"a1", "b1"}));
    EXPECT_EQ(h.store().object(MessageList::LastRSSMessagesKey), stored);
    // Neither a read line for the feed cut short nor a completion line.
    const QStringList lines = MessageListHarness::logEvents(log).mid(logged);
    EXPECT_FALSE(lines.join('|').contains(QStringLiteral("RSS読込終了"))) << lines.join('|').toStdString();
    EXPECT_FALSE(lines.join('|').contains(h.server.url("/b.xml")));
    EXPECT_TRUE(capture.lines().contains(
        QStringLiteral("MessageList::readRSSPages: the read was stopped; the previous messages stay")));
    // The displays are cleared and stopped even when the read is cut short, so no progress stays
    // on screen; the completion text is not among the last events.
    EXPECT_EQ(listener.events.mid(listener.events.size() - 3), QStringList({"status ", "stop", "led stop"}));
}

class RecordingTitle : public TitleDisplay {
public:
    void showTitle(const QString& text) override {
        std::lock_guard lock(mutex);
        titles.append(text);
    }
    // showTitle() is called from the title thread, so the titles are appended under this lock.
    std::mutex mutex;
    QStringList titles;
};

// The first information line alone decides: with text it is shown behind the program's prefix, and
// when it is empty the next line, "A", does not take its place. The feed list is empty, so the
// title does not depend on any feed being read.
TEST_F(MessageListTest, TitleThreadShowsTheInformationTitleOnlyWhenThereIsOne) {
    struct Case {
        bool dispInfo;
        QStringList lines;
        QStringList shown;
    };
    const QList<Case> cases = {
        {true, {"ニュース", "A"}, {"【OrvantaRSS】ニュース"}},
        {true, {"", "A"}, {}},
        {false, {"ニュース", "A"}, {}},
    };
    for (const Case& c : cases) {
        MessageListHarness h;
        h.storeFeeds({});
        h.start();
        RecordingTitle title;
        h.msgList->setTitleDisplay(&title);
        h.msgList->setDispInfo(c.dispInfo);
        h.msgList->setInfoMessages(c.lines);
        h.msgList->readRSSPages();
        // After the join no more titles can arrive, so the list can be compared without the lock
        // and the local display can go out of scope.
        h.msgList->joinTitleThread();
        EXPECT_EQ(title.titles, c.shown);
    }
}

// Writes pending changes out first, then returns the inode number of the file, or 0 if it cannot
// be examined. The number changes when a new file takes the old one's place, not when bytes are
// rewritten inside the same file.
ino_t fileId(const QString& path) {
    DefaultsStore::standard().flush();
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

// An undated headline gets the time at which it was first seen, and keeps it for ten days
// inclusive. The call that finds the entry expired still returns the old time but removes the
// entry, so the call after that records the present time, 06/25 12:01.
TEST_F(MessageListTest, NoDateListKeepsTheFirstSeenTimeForTenDays) {
    MessageListHarness h;
    h.start();
    MessageList& list = *h.msgList;

    EXPECT_EQ(list.dateStringWithMessage("h"), QStringLiteral("06/15 12:00"));
    const ino_t written = fileId(h.home.defaultsPath());
    ASSERT_NE(written, 0u);

    Clock::advance(864000LL * 1000);  // exactly ten days
    EXPECT_EQ(list.dateStringWithMessage("h"), QStringLiteral("06/15 12:00"));
    // Asked twice at the exact limit: had the first call removed the entry, this one would answer
    // with the new time.
    EXPECT_EQ(list.dateStringWithMessage("h"), QStringLiteral("06/15 12:00"));
    EXPECT_EQ(fileId(h.home.defaultsPath()), written) << "an unchanged list is not written again";

    Clock::advance(60 * 1000);
    EXPECT_EQ(list.dateStringWithMessage("h"), QStringLiteral("06/15 12:00")) << "expired, answers once more";
    EXPECT_THAT(list.noDateMessages(), IsEmpty());
    EXPECT_EQ(list.dateStringWithMessage("h"), QStringLiteral("06/25 12:01"));
    // The new entry has to come back from the store, not just from memory.
    h.restart();
    ASSERT_EQ(h.msgList->noDateMessages().size(), 1);
    EXPECT_EQ(h.msgList->noDateMessages().first().value(MessageList::PastDateKey).toString(),
              QStringLiteral("06/25 12:01"));
}

// Of two entries for the same headline the first in the list answers, even though the second is
// later. The same call clears out expired entries of other headlines but leaves the second "h",
// which is three days old.
TEST_F(MessageListTest, NoDateListAnswersTheFirstMatchingEntry) {
    MessageListHarness h;
    h.start();
    h.msgList->setNoDateMessages(
        {{{MessageList::PastMessageKey, "h"}, {MessageList::PastDateKey, "06/10 10:00"}},
         {{MessageList::PastMessageKey, "g"}, {MessageList::PastDateKey, "05/01 10:00"}},
         {{MessageList::PastMessageKey, "h"}, {MessageList::PastDateKey, "06/12 10:00"}}});
    EXPECT_EQ(h.msgList->dateStringWithMessage("h"), QStringLiteral("06/10 10:00"));
    QStringList left;
    for (const DefaultsRecord& entry : h.msgList->noDateMessages())
        left.append(entry.value(MessageList::PastDateKey).toString());
    EXPECT_EQ(left, QStringList({"06/10 10:00", "06/12 10:00"}));  // g was more than ten days old
}

// Each bad value is replaced or skipped by itself, so one of them does not spoil the rest: the
// order falls back to 0, which is oldest first, the font size to 12 and the undated list to empty.
// In the stored messages the stray text is skipped and the record after it is kept, although it
// holds nothing but a headline.
TEST_F(MessageListTest, UnreadableStoredValuesAreLoggedAndLeftOut) {
    MessageListHarness h;
    h.store().setObject(MessageList::DispMessageOrderKey, qint64(9));
    h.store().setObject(MessageList::MSGFontSizeKey, QStringLiteral("large"));
    h.store().setObject(MessageList::NoDateMessagesKey, QStringLiteral("garbage"));
    h.store().setObject(
        MessageList::LastRSSMessagesKey,
        QVariantList{QStringLiteral("stray"),
                     toVariant(MessageRecord{{MessageKeys::Headline, QStringLiteral("kept")}})});
    // Opened before start(), because the stored values are read, and the complaints logged, during
    // that call.
    SystemLog::Capture capture;
    h.start();
    EXPECT_EQ(h.msgList->dispOrder(), MessageList::OldestFirst);
    EXPECT_THAT(h.msgList->noDateMessages(), IsEmpty());
    ASSERT_TRUE(h.msgList->lastMSG());
    ASSERT_EQ(h.msgList->lastMSG()->size(), 1);
    EXPECT_EQ(headlineOf(h.msgList->lastMSG()->first()), QStringLiteral("kept"));
    EXPECT_EQ(h.msgList->fontSize(), 12.0);
    EXPECT_TRUE(capture.contains("MessageList::awakeFromNibx: DispMessageOrder 9 out of range, using 0"));
    EXPECT_TRUE(capture.contains("MessageList::awakeFromNibx: MSGFontSize is not a number, using 12"));
    EXPECT_TRUE(capture.contains("MessageList::awakeFromNibx: NoDateMessages is not a list"));
    EXPECT_TRUE(capture.contains("MessageList::awakeFromNibx: LastRSSMessages entry 0 is not a record"));
}

}  // namespace
