#include "MarquoRSSFixture.h"
#include "support/QtTestMain.h"

// Sleep and wake, and a board that is found, lost and found again while the display runs.

namespace {

using namespace std::chrono_literals;

// The board receives the dots of a text within timeout.
bool scrollsText(const BoardSimulator& board, std::chrono::milliseconds timeout) {
    return board.waitFor(
        [&] { return !board.receivedLines().filter(QRegularExpression("^sc_data [0-9a-f]")).isEmpty(); },
        timeout);
}

TEST_F(MarquoRSSTest, SleepWhileDisplayingStopsAndWakeResumesAtTheSameMessageWithoutARead) {
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    startShowing();
    const QString second = h.msgList().dispTextWithIndex(1);
    ASSERT_TRUE(h.waitShown(second));

    h.control().willSleepHandle();
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(h.control().wasDisplayingBeforeSleep());
    h.clearShown();
    h.control().didWakeHandle();
    ASSERT_TRUE(h.waitFor([&] { return !h.shown().isEmpty(); }));
    EXPECT_EQ(h.shown().first(), second);
    EXPECT_EQ(h.server.hits("/a.xml"), 1);
    h.control().stopDispRSS();
}

// A sleep, or a port chosen in the preferences, cuts a read short: a display that was to follow
// the read starts all the same (on waking, or once the port has changed).
TEST_F(MarquoRSSTest, ACutReadThatADisplayWaitsForStartsThatDisplayWithThePreviousList) {
    const LongFetchLimits patient;
    struct Case {
        const char* name;
        bool displaying;  // the display runs before the read
        std::function<void(MarquoRSS&)> read;
        bool startsAfterTheCut;
    };
    const Case cases[] = {
        {"read then display (the automatic start)", false, [](MarquoRSS& c) { c.readThenDisplay(); }, true},
        {"read command while the display runs", true, [](MarquoRSS& c) { c.actGetRSS(); }, true},
        {"start command during a read", false,
         [](MarquoRSS& c) {
             c.actGetRSS();
             c.actStartDisp();
         },
         true},
        {"read command while idle", false, [](MarquoRSS& c) { c.actGetRSS(); }, false},
    };
    for (const bool portChange : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(portChange ? "port change" : "sleep");
            AppHarness harness;
            RecordingWindows shownWindows;
            harness.serve("/a.xml", "Site A", {"Harbour opens", "Ferry late", "Market day"});
            harness.storeSettings({"/a.xml"});
            if (portChange)
                harness.startBoard();
            harness.build(&shownWindows);
            MarquoRSS& control = harness.control();
            control.applicationDidFinishLaunching();
            ASSERT_TRUE(control.startReadRSS());
            if (c.displaying) {
                control.startDispRSS();
                ASSERT_TRUE(harness.waitShown(harness.msgList().dispTextWithIndex(1)));
            }
            const QVariant stored = harness.store->object(MessageList::LastRSSMessagesKey);

            harness.server.setTrickle("/a.xml");
            c.read(control);
            ASSERT_TRUE(harness.waitFor([&] { return harness.server.hits("/a.xml") == 2; }));
            ASSERT_TRUE(control.isReading());
            int line = 0;
            qsizetype before = 0;
            if (portChange) {
                harness.clearShown();
                line = control.lastDispLine();
                EXPECT_TRUE(harness.objects->setup().setPortNumber(0));
                EXPECT_FALSE(control.isReading());
            } else {
                control.willSleepHandle();
                EXPECT_FALSE(control.isReading());
                EXPECT_FALSE(control.isDisplayThreadRunning());
                line = control.lastDispLine();
                QCoreApplication::processEvents();  // the cut read's queued steps start nothing
                EXPECT_FALSE(control.isDisplayThreadRunning());
                harness.clearShown();
                before = shownWindows.calls().size();
                control.didWakeHandle();
            }
            EXPECT_EQ(control.isDisplayThreadRunning(), c.startsAfterTheCut);
            if (c.startsAfterTheCut) {
                // The list the store kept, from the message where the display was, without a read.
                ASSERT_TRUE(harness.waitFor([&] { return !harness.shown().isEmpty(); }));
                EXPECT_EQ(harness.shown().first(), harness.msgList().dispTextWithIndex(line));
                EXPECT_EQ(harness.server.hits("/a.xml"), 2);
                EXPECT_EQ(harness.store->object(MessageList::LastRSSMessagesKey), stored);
                if (!portChange) {
                    EXPECT_TRUE(shownWindows.calls().mid(before).contains("selectTab:message"));
                }
                control.stopDispRSS();
            }
        }
    }
}

TEST_F(MarquoRSSTest, SleepWhileIdleBlanksTheBoardAndWakeStartsNothing) {
    h.startBoard();
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    ASSERT_NE(h.objects->setup().ledSystem(), nullptr);
    const int before = int(h.board->receivedLines().size());

    h.control().willSleepHandle();
    EXPECT_FALSE(h.control().wasDisplayingBeforeSleep());
    EXPECT_TRUE(
        h.board->waitFor([&] { return h.board->receivedLines().mid(before).contains("sc_clear"); }, 10s));
    h.control().didWakeHandle();
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
}

TEST_F(MarquoRSSTest, SleepBetweenTwoMessagesOnTheBoardBlanksItAndWakeStartsNothingNew) {
    h.startBoard();
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    h.control().startReadRSS();
    // The moment between two messages lasts: the display thread's re-read waits for its feed.
    const LongFetchLimits patient;
    h.server.setTrickle("/a.xml");
    h.control().startDispRSS();
    ASSERT_TRUE(h.waitFor([&] { return h.control().isReading() && !h.control().isDisplaying(); }, 60s));
    const int passes = h.control().passCount();
    const int before = int(h.board->receivedLines().size());

    h.control().willSleepHandle();
    EXPECT_FALSE(h.control().wasDisplayingBeforeSleep());
    EXPECT_TRUE(h.control().isDisplayThreadRunning());  // it goes on with its read
    EXPECT_TRUE(
        h.board->waitFor([&] { return h.board->receivedLines().mid(before).contains("sc_clear"); }, 10s));
    h.control().didWakeHandle();
    EXPECT_EQ(h.control().passCount(), passes);  // no second thread, no pass begun again
    h.control().stopDispRSS();
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
}

TEST_F(MarquoRSSTest, ABoardFoundAfterStartUpTakesTheMessagesWhileTheDisplayRuns) {
    h.storeSettings({"/a.xml"});
    h.build();
    h.control().applicationDidFinishLaunching();
    ASSERT_FALSE(h.control().isOutputLED());
    startShowing();

    h.startBoard();  // plugged in now, on the port the preferences will be told
    ASSERT_TRUE(h.objects->setup().setPortNumber(0));
    EXPECT_TRUE(h.control().isOutputLED());
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(scrollsText(*h.board, 10s));
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, ABoardPluggedInAfterAStartWithoutOneIsFoundAndTakesTheMessages) {
    h.storeSettings({"/a.xml"});
    h.build();
    ::Setup& setup = h.objects->setup();
    setup.setSearchesForBoard(true);
    const FakeClock clock(FakeClock::Mode::Run);
    h.control().applicationDidFinishLaunching();
    ASSERT_FALSE(h.control().isOutputLED());
    EXPECT_TRUE(setup.isSearchingForBoard());
    startShowing();

    h.startBoard();
    // Whatever pause the search is in ends now; no board is in use, so no watch time runs.
    clock.advance(BoardSearch::longestPause);
    ASSERT_TRUE(h.waitFor([&] { return setup.ledSystem() != nullptr; }, 20s));
    EXPECT_TRUE(h.control().isOutputLED());
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(scrollsText(*h.board, 20s));
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, AChosenPortThatDoesNotOpenStopsTheDisplayUntilABoardAnswersThere) {
    h.startBoard();
    const QString first = QFile::decodeName(qgetenv("ORVANTA_SERIAL_PORTS"));
    const QString second = QFileInfo(first).dir().filePath("tty.second");  // nothing there yet
    qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(first + ':' + second));
    h.storeSettings({"/a.xml"});
    h.build();
    ::Setup& setup = h.objects->setup();
    setup.setSearchesForBoard(true);
    const FakeClock clock(FakeClock::Mode::Run);
    h.control().applicationDidFinishLaunching();
    ASSERT_TRUE(h.control().isOutputLED());
    h.control().startReadRSS();
    h.control().startDispRSS();
    ASSERT_TRUE(scrollsText(*h.board, 10s));

    EXPECT_FALSE(setup.setPortNumber(1));
    EXPECT_EQ(setup.ledSystem(), nullptr);
    EXPECT_FALSE(h.control().isDisplayThreadRunning());
    EXPECT_FALSE(h.control().isOutputLED());
    EXPECT_TRUE(setup.isSearchingForBoard());

    // Plugged in on the chosen port: configured as at start-up, and the display goes on there.
    BoardSimulator boardB(fastBoardOptions(second));
    ASSERT_TRUE(boardB.start()) << boardB.errorString().toStdString();
    clock.advance(BoardSearch::longestPause);  // no board is in use meanwhile
    ASSERT_TRUE(h.waitFor([&] { return setup.ledSystem() != nullptr; }, 20s));
    EXPECT_EQ(setup.portNumber(), 1);
    EXPECT_TRUE(h.control().isOutputLED());
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(boardB.waitFor(
        [&] {
            const QStringList lines = boardB.receivedLines();
            return lines.mid(0, 2) == QStringList({"x", "ver"}) &&
                   !lines.filter(QRegularExpression("^sc_data [0-9a-f]")).isEmpty();
        },
        20s))
        << boardB.receivedLines().join(", ").toStdString();
    h.control().stopDispRSS();
    h.objects.reset();  // before the board it drives goes
}

// ---- quit and the lost board ----

TEST_F(MarquoRSSTest, ABoardLostForGoodIsLookedForAgainAndTheDisplayGoesBackToItWhenItReturns) {
    // Unplugged for good in the middle of the display: the line hangs up and never comes back.
    BoardSimulator::Options unplugged = fastBoardOptions(QString());
    unplugged.hangUpAfter = 40;
    h.startBoard(unplugged);
    h.storeSettings({"/a.xml"});
    h.build();
    ::Setup& setup = h.objects->setup();
    BoardTiming timing;
    timing.receiveWatch = 0.3s;
    setup.setBoardTiming(timing);
    setup.setSearchesForBoard(true);
    const FakeClock clock(FakeClock::Mode::Run);
    int code = -1;
    QObject::connect(&h.control(), &MarquoRSS::quitRequested, [&](int exitCode) { code = exitCode; });
    h.control().applicationDidFinishLaunching();
    ASSERT_TRUE(h.control().isOutputLED());
    h.control().startReadRSS();
    h.control().startDispRSS();

    ASSERT_TRUE(h.waitFor([&] { return setup.ledSystem() == nullptr; }, 20s));
    EXPECT_TRUE(setup.isSearchingForBoard());
    EXPECT_TRUE(h.waitFor([&] { return !h.control().isDisplayThreadRunning(); }));
    EXPECT_EQ(code, -1) << "the run goes on";
    EXPECT_FALSE(h.control().isOutputLED());

    // Plugged in again, on the same path: configured as at start-up, and the display goes on there.
    const std::unique_ptr<BoardSimulator> lost = std::move(h.board);
    h.startBoard();
    clock.advance(BoardSearch::longestPause);  // no board is in use meanwhile
    ASSERT_TRUE(h.waitFor([&] { return setup.ledSystem() != nullptr; }, 20s));
    EXPECT_FALSE(setup.isSearchingForBoard());
    EXPECT_TRUE(h.control().isOutputLED());
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(h.board->waitFor(
        [&] {
            const QStringList lines = h.board->receivedLines();
            return lines.size() > 5 && lines.mid(0, 3) == QStringList({"x", "ver", "set scmode_div 3"}) &&
                   !lines.filter(QRegularExpression("^sc_data [0-9a-f]")).isEmpty();
        },
        20s))
        << h.board->receivedLines().join(", ").toStdString();
    h.control().stopDispRSS();
    EXPECT_EQ(code, -1);
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
