/*
 * Runs the application's controller inside a harness that supplies stored settings, a local feed
 * server, a simulated board and recorded window calls, then checks what can be seen from outside.
 * Settings are stored before build(), and build() comes before applicationDidFinishLaunching(),
 * since start-up acts on both. Reads and the display work on threads of their own, so most results
 * are polled with waitFor rather than checked at once. Server hits tell whether a read took place,
 * passCount() whether a display pass began, and the shown texts which message the display was at.
 * Tests that repeat a scenario for several settings build a fresh AppHarness in each round, so
 * that counts and stored messages start anew.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "AppHarness.h"
#include "MarquoRSSFixture.h"
#include "board/MarquoSystem.h"
#include "feeds/RSSReader.h"
#include "platform/DocumentFetcher.h"
#include "settings/RSSTimer.h"
#include "settings/TMRData.h"
#include "support/FakeClock.h"
#include "support/QtTestMain.h"

namespace {

using namespace std::chrono_literals;

// ---- start-up ----

TEST_F(MarquoRSSTest, StartUpRunsItsStepsInOrderAndWritesTheFirstLogLineAfterThePreferences) {
    h.storeSettings({"/a.xml"});
    h.build(&windows);
    h.control().applicationDidFinishLaunching();

    const QStringList calls = windows.calls();
    const QStringList order{"showStartupWindow", "closeStartupWindow", "selectTab:list",
                            "createFontMenu",    "createBoarderMenu",  "showLEDWindow"};
    // Starting at -1 makes one comparison check both presence and order. A call that was never
    // made gives indexOf -1, which is not greater than last, and a call made too early gives an
    // index below last. Other calls may stand between the listed ones.
    qsizetype last = -1;
    for (const QString& call : order) {
        const qsizetype at = calls.indexOf(call);
        ASSERT_GT(at, last) << call.toStdString() << " in " << calls.join(", ").toStdString();
        last = at;
    }
    // The preferences started first: their line about the missing board precedes the start line.
    const QString log = h.logbook();
    const qsizetype started = log.indexOf("OrvantaRSS開始");
    // A missing text gives -1, and -1 would pass the "less than" check below. Both positions must
    // therefore be shown to be at least 0 before their order means anything.
    ASSERT_GE(started, 0) << log.toStdString();
    EXPECT_GE(log.indexOf("シリアルポート"), 0);
    EXPECT_LT(log.indexOf("シリアルポート"), started);
    // DisplayAuto is off: nothing was read.
    EXPECT_EQ(h.server.hits("/a.xml"), 0);
    EXPECT_EQ(h.control().dispRSSState(), 0);
}

// One row of the output decision. board, ledWindowOpen, virtualLED and ledButtonOn set the scene;
// outputLED and windowCall are what must come of it. ledButtonOn stands last with a default so
// that rows which don't need it can leave it out.
struct OutputCase {
    const char* name;
    bool board;
    bool ledWindowOpen;
    bool virtualLED;
    bool outputLED;
    // The test reads the first character to tell the two cases apart, so a row without a call
    // needs "" and not a null pointer.
    const char* windowCall;    // what the virtual LED window was told, or empty
    bool ledButtonOn = false;  // LEDButtonState: the window was open when the last run ended
};

class OutputChoiceTest : public MarquoRSSTest, public ::testing::WithParamInterface<OutputCase> {};

// The scene has to be complete before applicationDidFinishLaunching(), because the choice is made
// during that call. A row with a window call only requires that this call was made; a row without
// one forbids both showing and closing the LED window.
TEST_P(OutputChoiceTest, StepNineChoosesBoardOrVirtualLED) {
    const OutputCase& c = GetParam();
    if (c.board)
        h.startBoard();
    h.storeSettings({"/a.xml"}, {{SetupKeys::VirtualLED, c.virtualLED},
                                 {MessageList::LEDButtonStateKey, qint64(c.ledButtonOn ? 1 : 0)}});
    windows.ledWindowVisible = c.ledWindowOpen;
    h.build(&windows);
    h.control().applicationDidFinishLaunching();

    EXPECT_EQ(h.objects->setup().ledSystem() != nullptr, c.board);
    EXPECT_EQ(h.control().isOutputLED(), c.outputLED);
    if (*c.windowCall)
        EXPECT_TRUE(windows.calls().contains(c.windowCall)) << windows.calls().join(", ").toStdString();
    else
        EXPECT_FALSE(windows.calls().contains("showLEDWindow") || windows.calls().contains("closeLEDWindow"));
}

// The window wins over the board. With a board, output goes to it only while the LED window is
// neither open nor reopened: BoardAnswers expects true, while BoardAnswersWindowOpen and
// BoardAnswersWindowReopened expect false although the driver exists. Without a board the output
// is never the LED board, and virtualLED decides whether the window is shown or closed. The row
// names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputChoiceTest,
    ::testing::Values(OutputCase{"BoardAnswers", true, false, true, true, ""},
                      OutputCase{"BoardAnswersWindowOpen", true, true, true, false, ""},
                      OutputCase{"BoardAnswersWindowReopened", true, false, true, false, "showLEDWindow",
                                 true},
                      OutputCase{"NoBoardVirtualLEDOn", false, false, true, false, "showLEDWindow"},
                      OutputCase{"NoBoardVirtualLEDOff", false, false, false, false, "closeLEDWindow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarquoRSSTest, HeadlessStartUpWithoutABoardShowsOnTheVirtualLED) {
    h.storeSettings({"/a.xml"}, {{SetupKeys::DisplayAuto, true}});
    h.build();
    h.control().applicationDidFinishLaunching();
    EXPECT_FALSE(h.control().isOutputLED());
    // The automatic read delivers its messages later, from another thread. Asking for the text at
    // index 0 before the list has been filled would give the next check nothing to wait for.
    ASSERT_TRUE(h.waitFor([&] { return h.msgList().messageCount() > 0; }));
    EXPECT_TRUE(h.waitShown(h.msgList().dispTextWithIndex(0)));
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, HeadlessStartUpHandsTheStoredFontAndBorderToTheBoard) {
    h.startBoard();
    h.storeSettings({"/a.xml"}, {{SetupKeys::UseBitmapFont, false},
                                 {MessageList::LEDViewFontNameKey, QStringLiteral("DejaVu Serif")},
                                 {MessageList::FontBoarderValueKey, qint64(240)}});
    h.build();
    h.control().applicationDidFinishLaunching();
    const std::shared_ptr<MarquoSystem> driver = h.objects->setup().ledSystem();
    // This has to end the test on failure, since the lines below go through the pointer.
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(driver->useFontx());
    EXPECT_EQ(driver->fontName(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(driver->boarder(), 240);
}

// altHeld and noAuto are two independent ways to suppress the automatic start; reads is the
// expected outcome for the server hits, the display thread and the selected tab alike.
struct AutoCase {
    const char* name;
    bool altHeld;
    bool noAuto;
    bool reads;
};

class AutoStartTest : public MarquoRSSTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoStartTest, DisplayAutoReadsAndStartsUnlessAltIsHeldOrNoAutoIsGiven) {
    const AutoCase& c = GetParam();
    h.storeSettings({"/a.xml"}, {{SetupKeys::DisplayAuto, true}});
    h.altHeld = c.altHeld;
    h.build(&windows);
    // Must come before applicationDidFinishLaunching(), which is where the automatic start is
    // decided.
    h.control().setNoAuto(c.noAuto);
    h.control().applicationDidFinishLaunching();
    // The read runs on its own thread; the display starts once its results are in.
    EXPECT_TRUE(h.waitFor([&] { return !h.control().isReading(); }));

    EXPECT_EQ(h.server.hits("/a.xml"), c.reads ? 1 : 0);
    EXPECT_EQ(h.control().isDisplayThreadRunning(), c.reads);
    const QStringList tabs = windows.calls().filter("selectTab:");
    ASSERT_FALSE(tabs.isEmpty());
    // Start-up selects the list tab in any case, so only the last selection tells whether a
    // display followed: list then message when it did, list alone when it didn't.
    EXPECT_EQ(tabs.last(), c.reads ? "selectTab:message" : "selectTab:list");
    h.control().stopDispRSS();
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoStartTest,
                         ::testing::Values(AutoCase{"Auto", false, false, true},
                                           AutoCase{"AltHeld", true, false, false},
                                           AutoCase{"NoAuto", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarquoRSSTest, EveryReadPlaysTheFinishSoundWhenItIsOn) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        AppHarness harness;
        harness.serve("/a.xml", "Site A", {"One"});
        harness.storeSettings({"/a.xml"},
                              {{SetupKeys::PlayFinishSound, on},
                               {SetupKeys::FinishSoundName, QStringLiteral("freedesktop/stereo/bell")},
                               {SetupKeys::PlaySoundVolume, 0.25}});
        harness.build();
        QStringList played;
        harness.control().setSoundPlay([&](const QString& name, double volume) {
            played.append(QStringLiteral("%1@%2").arg(name).arg(volume));
            return true;
        });
        harness.control().applicationDidFinishLaunching();
        // startReadRSS() has finished its read when it returns, so two calls in a row are two
        // whole reads and the sounds can be counted right after them. With the sound on that gives
        // two entries, otherwise an empty list.
        harness.control().startReadRSS();
        harness.control().startReadRSS();
        EXPECT_EQ(played, on ? QStringList(2, "freedesktop/stereo/bell@0.25") : QStringList());
        EXPECT_FALSE(harness.control().isReading());
        EXPECT_EQ(harness.control().lastDispLine(), 0);
    }
}

// ---- the display thread ----

TEST_F(MarquoRSSTest, StopInTheMiddleOfAMessageAndStartAgainShowsThatMessageFromItsStart) {
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    startShowing();
    const QString second = h.msgList().dispTextWithIndex(1);
    ASSERT_TRUE(h.waitShown(second));

    h.control().stopDispRSS();
    EXPECT_EQ(h.control().dispRSSState(), 0);
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
    // The index counts from 0, so 1 is the second message. The stop must leave it there and not
    // move it on, because the next start begins with the message at this index.
    EXPECT_EQ(h.control().lastDispLine(), 1);
    EXPECT_EQ(h.msgList().execShowString(), 0);  // the scroll was cut short, not run out

    // Without this, first() would return a text from before the stop and the check would say
    // nothing about the restart.
    h.clearShown();
    h.control().startDispRSS();
    ASSERT_TRUE(h.waitFor([&] { return !h.shown().isEmpty(); }));
    EXPECT_EQ(h.shown().first(), second);
    EXPECT_EQ(h.server.hits("/a.xml"), 1);  // no read in between
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, TheEndOfTheListReadsAgainAndGoesOnAtTheNewFirstMessageWithTheStateStayingOne) {
    h.serve("/a.xml", "Site A", {"First old", "Second old"});
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    h.control().startReadRSS();
    h.control().startDispRSS();
    // The feed may change only after the old list has begun to show; the new message can then come
    // from nothing but the read at the end of the list.
    ASSERT_TRUE(h.waitShown(h.msgList().dispTextWithIndex(0)));
    h.serve("/a.xml", "Site A", {"Brand new"});

    std::atomic<bool> watching{true};
    std::atomic<bool> leftOne{false};
    // Samples the state from outside every 100 microseconds while the display passes from the old
    // list through the read to the new one. The flags are atomic because this thread and the test
    // body share them.
    std::thread watcher([&] {
        while (watching.load()) {
            if (h.control().dispRSSState() != 1)
                leftOne.store(true);
            std::this_thread::sleep_for(100us);
        }
    });
    ASSERT_TRUE(h.waitFor([&] {
        const QStringList texts = h.shown();
        return !texts.isEmpty() && texts.last().contains("Brand new");
    }));
    // The watcher has to end before stopDispRSS() below, because a stop sets the state to 0 and
    // the watcher would record that as a lapse.
    watching.store(false);
    watcher.join();

    EXPECT_FALSE(leftOne.load());
    EXPECT_EQ(h.server.hits("/a.xml"), 2);
    EXPECT_EQ(h.control().lastDispLine(), 0);
    EXPECT_GE(h.control().passCount(), 2);
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, AnEmptyListWaitsBeforeEachReReadDoublingToFiveMinutesAndAShownMessageResetsIt) {
    // Every pause moves the clock on at once: minutes of waiting pass in milliseconds.
    FakeClock clock(FakeClock::Mode::Jump);
    // Guards readsAt, which the server's handler fills while the test body looks at its size and
    // contents.
    std::mutex mutex;
    std::vector<std::int64_t> readsAt;  // seconds on the display thread's clock
    // A month back: the kept date text has no year, so a fixed date would be recent a few days a year.
    const QByteArray monthAgo =
        QDateTime::currentDateTimeUtc().addDays(-30).toString(Qt::RFC2822Date).toLatin1();
    const QByteArray tooOld =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Site A</title><link>http://example.org/"
        "</link><item><title>Long ago</title><link>http://example.org/0</link><description>Old</description>"
        "<pubDate>" +
        monthAgo + "</pubDate></item></channel></rss>\n";
    // The eighth read alone brings a message; waits cost no time, so the answers cannot wait
    // for the test to switch them.
    constexpr std::size_t readWithItems = 7;
    h.server.setHandler("/a.xml", [&](const HttpTestServer::Request&) {
        std::size_t read = 0;
        {
            std::lock_guard lock(mutex);
            // Taken before the entry is added, so it is the number of this request counted from 0:
            // the read by hand is 0, and the one that brings a message is 7. Counting and adding
            // under one lock keeps number and time together.
            read = readsAt.size();
            // Whole seconds, by integer division of milliseconds: 30000 becomes 30, and fractions
            // of a second are dropped.
            readsAt.push_back(clock.elapsed().count() / 1000);
        }
        HttpTestServer::Reply reply;
        reply.contentType = "application/rss+xml";
        // Empty: one item too old to keep, so the read succeeds and yields nothing.
        reply.body = read == readWithItems ? AppHarness::rss20("Site A", {"Back again"}) : tooOld;
        return reply;
    });
    // This setting is what makes the month-old item count as too old. Without it the list would
    // hold a message and the waits under test would never begin.
    h.storeSettings({"/a.xml"}, {{SetupKeys::DontShowOlder, true}});
    h.build();
    // The store's writer sleeps on the same clock: its half second would land between the reads.
    h.store->setSaveDelay(std::chrono::milliseconds(0));
    h.control().applicationDidFinishLaunching();
    h.control().startReadRSS();
    ASSERT_EQ(h.msgList().messageCount(), 0);
    h.control().startDispRSS();

    const auto reads = [&] {
        std::lock_guard lock(mutex);
        return readsAt.size();
    };
    // Reads at 0 (by hand), then after 30, 60, 120, 240, 300 and 300 s of empty passes.
    ASSERT_TRUE(h.waitFor([&] { return reads() >= 7; }, 60s));
    {
        std::lock_guard lock(mutex);
        // Each wait doubles the one before: 30, 60, 120, 240. The next would be 480 and is held at
        // 300, as is the one after it. Six gaps need seven reads, hence the wait for reads() >= 7
        // above.
        const std::vector<std::int64_t> gaps{30, 60, 120, 240, 300, 300};
        for (std::size_t i = 0; i < gaps.size(); ++i)
            EXPECT_EQ(readsAt[i + 1] - readsAt[i], gaps[i]) << "gap " << i;
    }
    // The next read (after another 300 s) brings a message: it is shown, and the read after its
    // pass comes at once.
    ASSERT_TRUE(h.waitFor([&] { return h.shown().join('\n').contains("Back again"); }, 60s));
    // Indices up to 9 are used below, so ten reads must be in. Read 7 brought the message; read 8
    // gets the old item again, and the empty list it leaves leads to the first short wait before
    // read 9.
    ASSERT_TRUE(h.waitFor([&] { return reads() >= 10; }, 60s));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(readsAt[8] - readsAt[7], 0);   // the pass that showed the message
        EXPECT_EQ(readsAt[9] - readsAt[8], 30);  // empty again: the wait starts over
    }

    // A stop ends a wait at once: the clock now stands, so only the stop can end it.
    Clock::setManualSteady(false);
    // The display thread must really be asleep before the stop, or the test could pass without a
    // wait having been interrupted.
    ASSERT_TRUE(Clock::waitForSleepers(1, 10s));
    const auto stoppedAt = clock.elapsed();
    h.control().stopDispRSS();
    EXPECT_EQ(clock.elapsed(), stoppedAt);
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
}

TEST_F(MarquoRSSTest, StopDuringTheReReadCutsItShortAndKeepsTheMessagesOfThePreviousRead) {
    h.serve("/a.xml", "Site A", {"Only one"});
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    h.control().startReadRSS();
    // Kept for comparison: a read that is cut short must not overwrite the stored messages with a
    // partial or empty list.
    const QVariant stored = h.store->object(MessageList::LastRSSMessagesKey);
    // The re-read's feed trickles in a byte a second, and the fetcher would wait minutes for it:
    // only aborting the fetch can end the stop in time.
    const LongFetchLimits patient;
    // Set only after the read by hand, which needs a prompt answer. The next read is the one the
    // display thread makes after showing the single message.
    h.server.setTrickle("/a.xml");
    h.control().startDispRSS();
    ASSERT_TRUE(h.waitFor([&] { return h.control().isReading(); }));

    const auto begin = std::chrono::steady_clock::now();
    h.control().stopDispRSS();
    // libcurl ends the aborted transfer in real time: the bound is a tenth of the wait it cut
    // short and ten times the stop's goal of 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
    EXPECT_FALSE(h.control().isReading());
    EXPECT_EQ(h.msgList().messageCount(), 1);
    EXPECT_EQ(h.store->object(MessageList::LastRSSMessagesKey), stored);
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
}

TEST_F(MarquoRSSTest, StartWhileRunningKeepsOneThreadAndStopOnAStoppedDisplayDoesNothing) {
    h.storeSettings({"/a.xml"});
    h.build(&windows);
    h.control().applicationDidFinishLaunching();
    h.control().stopDispRSS();  // nothing runs: returns at once
    startShowing();
    const int passes = h.control().passCount();
    h.control().startDispRSS();
    h.control().actStartDisp();
    // Another thread would have begun a pass of its own and raised the count.
    EXPECT_EQ(h.control().passCount(), passes);
    EXPECT_TRUE(h.waitFor([&] { return windows.stopEnabled && !windows.startEnabled; }));
    h.control().stopDispRSS();
    EXPECT_TRUE(h.waitFor([&] { return !windows.stopEnabled && windows.startEnabled; }));
}

TEST_F(MarquoRSSTest, AReadCommandStopsTheDisplayThreadReadsAndStartsItAgain) {
    h.startBoard();
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    ASSERT_TRUE(h.control().isOutputLED());
    h.control().startReadRSS();
    h.control().startDispRSS();
    // Between two messages the board does not scroll, yet the thread runs: the command must see
    // the thread, or its read would run beside the display thread's.
    ASSERT_TRUE(h.waitFor([&] { return !h.shown().isEmpty(); }));
    ASSERT_TRUE(
        h.waitFor([&] { return !h.control().isDisplaying() && h.control().isDisplayThreadRunning(); }));
    // The list still has messages to come at this point, so the one further pass expected below
    // belongs to the thread that starts after the command's read. Likewise the second hit on the
    // feed is the command's and not the end of a list.
    const int passes = h.control().passCount();
    h.control().actGetRSS();
    ASSERT_TRUE(readApplied());
    EXPECT_EQ(h.server.hits("/a.xml"), 2);
    EXPECT_TRUE(h.waitFor([&] { return h.control().passCount() == passes + 1; }));
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, AFeedListEditBetweenTwoBoardMessagesStopsTheThreadAndStartsItAgain) {
    h.startBoard();
    h.storeSettings({"/a.xml", "/b.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    h.control().startReadRSS();
    h.control().startDispRSS();
    ASSERT_TRUE(h.waitFor([&] { return !h.shown().isEmpty(); }));
    // Wait for a moment between two messages: the board is idle, the thread is not.
    ASSERT_TRUE(
        h.waitFor([&] { return !h.control().isDisplaying() && h.control().isDisplayThreadRunning(); }));
    const int passes = h.control().passCount();
    int stops = 0;  // a stop clears the message counter
    // Connected without a receiver object, so the lambda runs directly in the thread that emits.
    // The thread check therefore counts only clearings made from the main thread, where the edit
    // is done, and leaves out those of the display thread. It also means that only one thread ever
    // writes stops.
    QObject::connect(&h.msgList(), &MessageList::presentMsgTextChanged, [&](const QString& text) {
        if (text.isEmpty() && QThread::currentThread() == qApp->thread())
            ++stops;
    });
    // The target index is counted before the entry is taken out: with two feeds, moving 0 to 2
    // puts /a.xml behind /b.xml, so /b.xml comes first. The stop and the new start both happen
    // within this call, which is why the checks right below don't wait.
    h.objects->rssList().moveRSSReaderFromIndex(0, 2);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(h.objects->rssList().feedAtIndex(0)->address(), h.server.url("/b.xml"));
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    // A new thread begins its pass.
    EXPECT_TRUE(h.waitFor([&] { return h.control().passCount() == passes + 1; }));
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, SleepAndAPortChangeDuringACommandsReadCutItShortAndKeepThePreviousMessages) {
    // Raises the fetch limits for as long as it lives. With ordinary limits the slow fetch could
    // end by itself, and the test couldn't tell that from being cut short.
    const LongFetchLimits patient;
    for (const bool portChange : {false, true}) {
        SCOPED_TRACE(portChange ? "port change" : "sleep");
        AppHarness harness;
        harness.serve("/a.xml", "Site A", {"Kept"});
        harness.startBoard();
        harness.storeSettings({"/a.xml"});
        harness.build();
        MarquoRSS& control = harness.control();
        control.applicationDidFinishLaunching();
        ASSERT_TRUE(control.startReadRSS());
        const QVariant stored = harness.store->object(MessageList::LastRSSMessagesKey);

        harness.server.setTrickle("/a.xml");
        control.actGetRSS();
        // The second request must have reached the server, so that the sleep or port change meets
        // a transfer that is under way and not one yet to begin.
        ASSERT_TRUE(harness.waitFor([&] { return harness.server.hits("/a.xml") == 2; }));
        EXPECT_TRUE(control.isReading());
        if (portChange)
            EXPECT_TRUE(harness.objects->setup().setPortNumber(0));
        else
            control.willSleepHandle();
        // Checked before any event is processed: the read has to be over when the call returns,
        // not at some later turn of the event loop.
        EXPECT_FALSE(control.isReading());
        EXPECT_EQ(harness.msgList().messageCount(), 1);
        EXPECT_EQ(harness.store->object(MessageList::LastRSSMessagesKey), stored);
        // The read's own steps that were still queued change nothing.
        QCoreApplication::processEvents();
        EXPECT_FALSE(control.isReading());
        EXPECT_FALSE(control.isDisplayThreadRunning());
    }
}

// ---- timers ----

TEST_F(MarquoRSSTest, AStartTimerWithAnAddressReadsAndShowsOnlyThatFeedAndLogsIt) {
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    startShowing();

    const QDateTime now = QDateTime::currentDateTime();
    // Holds the clock at the moment the timer's minute is taken from. If the minute turned between
    // setting the timer and timerHandle(), the two would no longer match.
    Clock::setFixed(now);
    TMRData timer;
    timer.setValidate(true);
    timer.setFireDay(127);
    // Minutes since midnight: 14:05 gives 14 * 60 + 5 = 845.
    timer.setFireTime(now.time().hour() * 60 + now.time().minute());
    timer.setOperation(1);
    timer.setAddress(h.server.url("/b.xml"));
    h.objects->rssTimer().insertTimer(timer, -1);
    h.clearShown();
    h.objects->rssTimer().timerHandle();
    Clock::reset();
    ASSERT_TRUE(readApplied());
    ASSERT_TRUE(h.waitFor([&] { return h.control().isDisplayThreadRunning(); }));

    EXPECT_EQ(h.server.hits("/a.xml"), 1);
    // At least one and not exactly one, because the list holds a single message: the display soon
    // reaches its end and reads the feed again.
    EXPECT_GE(h.server.hits("/b.xml"), 1);
    ASSERT_EQ(h.msgList().messageCount(), 1);
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    ASSERT_TRUE(h.waitFor([&] { return h.shown().join('\n').contains("Only from B"); }));
    for (const QString& text : h.shown())
        EXPECT_FALSE(text.contains("Harbour") || text.contains("Ferry") || text.contains("Market"));
    EXPECT_TRUE(h.logbook().contains("タイマー:RSS開始 " + h.server.url("/b.xml")));

    // The user's read drops the timer's list and reads the feed list again.
    h.control().actGetRSS();
    ASSERT_TRUE(readApplied());
    EXPECT_EQ(h.server.hits("/a.xml"), 2);
    EXPECT_EQ(h.msgList().messageCount(), 3);
    h.control().actStopDisp();
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
}

// The same commands exist twice, on the controller for the user and on timerActions() for the
// timers. They differ in what happens to the temporary feed list: the timer's read and start leave
// it in place, while the user's start and the timer's stop remove it.
TEST_F(MarquoRSSTest, TheTimersReadAndStartKeepTheTemporaryListTheUsersDropIt) {
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    TimerActions& timer = h.control().timerActions();
    timer.setTempReader(h.server.url("/b.xml"));
    timer.actGetRSS();
    ASSERT_TRUE(readApplied());
    EXPECT_EQ(h.msgList().messageCount(), 1);
    timer.actStartDisp();
    EXPECT_TRUE(h.objects->rssList().hasTempReader());
    h.control().actStartDisp();  // the user's
    EXPECT_FALSE(h.objects->rssList().hasTempReader());
    timer.setTempReader(h.server.url("/b.xml"));
    timer.actStopDisp();
    EXPECT_FALSE(h.objects->rssList().hasTempReader());
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
}

TEST_F(MarquoRSSTest, ATimerFiringDuringTheUsersReadReadsItsOwnListAfterItAndThenShowsIt) {
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    // Keeps the user's read going long enough for the timer's commands to arrive in the middle of
    // it.
    h.server.setDelay("/a.xml", 300ms);
    h.control().actGetRSS();
    ASSERT_TRUE(h.waitFor([&] { return h.server.hits("/a.xml") == 1; }));  // the user's read is on its way
    TimerActions& timer = h.control().timerActions();
    timer.delTempReader();
    timer.setTempReader(h.server.url("/b.xml"));
    timer.actGetRSS();
    // Given while a read is running, so the start has to be remembered and carried out after the
    // timer's own read. Starting at once would show the user's messages instead of those from
    // /b.xml.
    timer.actStartDisp();
    EXPECT_FALSE(h.control().isDisplayThreadRunning());  // not beside the read
    ASSERT_TRUE(h.waitFor([&] { return h.shown().join('\n').contains("Only from B"); }));
    EXPECT_EQ(h.server.hits("/a.xml"), 1);
    EXPECT_GE(h.server.hits("/b.xml"), 1);
    EXPECT_EQ(h.msgList().messageCount(), 1);
    h.control().actStopDisp();
}

// ---- sleep and wake ----

TEST_F(MarquoRSSTest, QuitStopsTheDisplayBlanksTheBoardAndWritesTheClosingLine) {
    h.startBoard();
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    h.control().startReadRSS();
    h.control().startDispRSS();
    ASSERT_TRUE(h.waitFor([&] { return !h.shown().isEmpty(); }));
    // -1 stands for "no request yet"; a normal quit must change it to 0.
    int code = -1;
    QObject::connect(&h.control(), &MarquoRSS::quitRequested, [&](int exitCode) { code = exitCode; });
    // Only lines received from here on count, so a sc_clear sent earlier can't satisfy the check.
    // The wait is needed because the board receives its lines some time after they are sent.
    const int before = int(h.board->receivedLines().size());
    h.control().actQuit();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(
        h.board->waitFor([&] { return h.board->receivedLines().mid(before).contains("sc_clear"); }, 10s));
    // actQuit() only asks for the end through quitRequested, and nothing here acts on that signal.
    // The test therefore makes the termination call itself before looking for the closing line.
    h.control().applicationWillTerminate();
    EXPECT_TRUE(h.logbook().contains("OrvantaRSS終了"));
}

}  // namespace

// The tests use qApp and processEvents(), so an application object has to exist while they run.
int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
