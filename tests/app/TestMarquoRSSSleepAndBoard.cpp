#include "MarquoRSSFixture.h"
#include "support/QtTestMain.h"

// Sleep and wake, and a board that is found, lost and found again while the display runs.

namespace {

using namespace std::chrono_literals;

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
    EXPECT_TRUE(h.board->waitFor(
        [&] { return !h.board->receivedLines().filter(QRegularExpression("^sc_data [0-9a-f]")).isEmpty(); },
        10s));
    h.control().stopDispRSS();
}

TEST_F(MarquoRSSTest, ABoardPluggedInAfterAStartWithoutOneIsFoundAndTakesTheMessages) {
    h.storeSettings({"/a.xml"});
    h.build();
    ::Setup& setup = h.objects->setup();
    setup.setSearchesForBoard(true);
    setup.setBoardSearchPauses(20ms, 100ms);
    h.control().applicationDidFinishLaunching();
    ASSERT_FALSE(h.control().isOutputLED());
    EXPECT_TRUE(setup.isSearchingForBoard());
    startShowing();

    h.startBoard();
    ASSERT_TRUE(h.waitFor([&] { return setup.ledSystem() != nullptr; }, 20s));
    EXPECT_TRUE(h.control().isOutputLED());
    EXPECT_TRUE(h.control().isDisplayThreadRunning());
    EXPECT_TRUE(h.board->waitFor(
        [&] { return !h.board->receivedLines().filter(QRegularExpression("^sc_data [0-9a-f]")).isEmpty(); },
        20s));
    h.control().stopDispRSS();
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
    setup.setBoardSearchPauses(20ms, 100ms);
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
