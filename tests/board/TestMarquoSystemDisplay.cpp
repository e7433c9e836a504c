#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "board/BoardFakes.h"
#include "board/ColumnPattern.h"
#include "board/MarquoSystem.h"
#include "boardsim/BoardSimulator.h"
#include "platform/Clock.h"
#include "render/LEDFrameTap.h"
#include "support/FakeClock.h"
#include "support/FakeLogbookWriter.h"
#include "support/FastBoardOptions.h"
#include "support/WaitUntil.h"

// The driver's display on the simulated board: scrolls, static pictures, cancel, pause and
// hang-up.

using namespace std::chrono_literals;

namespace {

constexpr auto kLong = 10s;  // waits that end as soon as the board acts; only a fault runs them out

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kLong) {
    return ::waitUntil(condition, timeout);
}

}  // namespace

namespace {

// Remembers the thread that started the last picture: the transfer's.
class ThreadTap : public LEDFrameTap {
public:
    void pictureStarted(std::vector<std::uint16_t>, bool) override {
        std::lock_guard lock(m_mutex);
        m_thread = std::this_thread::get_id();
    }
    void scrollProgress(int, int) override {}
    void cleared() override {}
    std::thread::id thread() const {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }

private:
    mutable std::mutex m_mutex;
    std::thread::id m_thread;
};

class DisplayTest : public ::testing::Test {
protected:
    static BoardSimulator::Options options(const QString& link) { return fastBoardOptions(link); }

    void start() { start(options(dir.filePath(QStringLiteral("tty.sim")))); }
    void start(const BoardSimulator::Options& o) {
        sim = std::make_unique<BoardSimulator>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        env = std::make_unique<SerialPortsEnv>(o.linkPath.toLocal8Bit());
        board.setHost(&host);
        ASSERT_TRUE(board.openSerialPortWithNumber(0));
        board.setScroll(true);
    }

    // The lines the board received since opening, "x" left out.
    QStringList lines() const {
        QStringList all = sim->receivedLines();
        all.removeAll(QStringLiteral("x"));
        return all;
    }
    // The lines once the board has taken the last one: void lines may still be on the way.
    QStringList linesEndingWith(const QString& last) const {
        sim->waitFor([&] { return !lines().isEmpty() && lines().last() == last; }, kLong);
        return lines();
    }
    QStringList dataLines() const { return lines().filter(QRegularExpression(QStringLiteral("^sc_data "))); }
    static int wordsIn(const QString& line) { return static_cast<int>(line.count(QLatin1Char(' '))) - 1; }

    QTemporaryDir dir;
    FakeLogbookWriter log;
    FakeBoardHost host;
    MarquoSystem board{&log};
    std::unique_ptr<BoardSimulator> sim;
    std::unique_ptr<SerialPortsEnv> env;
};

}  // namespace

TEST_F(DisplayTest, ScrollOfNoColumnsClearsStartsEndsAndAwaitsTheEnd) {
    start();
    board.showBitmap(std::make_shared<MarquoBitmap>(0));
    const QStringList sent = lines();
    ASSERT_GE(sent.size(), 4);
    EXPECT_EQ(sent.mid(0, 3), QStringList({"sc_clear", "sc_scroll", "sc_end 1"}));
    EXPECT_EQ(sent.at(3), QStringLiteral("sc_mode"));
    EXPECT_FALSE(board.isRunning());
}

TEST_F(DisplayTest, FortyColumnsGoInPiecesOf32_32And16Bytes) {
    start();
    board.showBitmap(columns(40));
    const QStringList data = dataLines();
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(wordsIn(data.at(0)), 16);
    EXPECT_EQ(wordsIn(data.at(1)), 16);
    EXPECT_EQ(wordsIn(data.at(2)), 8);
    EXPECT_TRUE(data.at(0).startsWith(QLatin1String("sc_data 8000 4000 2000 ")));
    // Each piece is followed by a question for room.
    EXPECT_EQ(lines().count(QStringLiteral("sc_data")), 3);
    EXPECT_EQ(lines().last(), QStringLiteral("sc_mode"));
}

TEST_F(DisplayTest, FourHundredColumnsScrollToTheirEndThroughABufferSmallerThanTheMessage) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.scrollBufferBytes = 128;
    start(o);
    board.showBitmap(columns(400));
    const QStringList data = dataLines();
    EXPECT_EQ(data.size(), 25);
    int words = 0;
    for (const QString& line : data)
        words += wordsIn(line);
    EXPECT_EQ(words, 400);
    EXPECT_GE(sim->status().columnSteps, 400);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DisplayTest, StaticModeShowsAnEvenNumberOfColumns) {
    start();
    board.setScroll(false);
    board.showBitmap(columns(3));
    EXPECT_EQ(linesEndingWith(QStringLiteral("sc_show")),
              QStringList({"sc_clear", "sc_stop", "sc_data 8000 4000 ", "sc_show"}));
    ASSERT_TRUE(sim->waitFor(
        [&] { return sim->shownColumns().size() >= 2 && sim->shownColumns()[1] == 0x4000; }, kLong));
    EXPECT_EQ(sim->shownColumns()[0], 0x8000);
}

TEST_F(DisplayTest, StaticModeWithoutColumnsRetriesForItsWatchTimeThenShows) {
    start();
    BoardTiming timing;
    timing.staticLoadWatch = 0.3s;
    board.setTiming(timing);
    board.setScroll(false);
    board.showBitmap(columns(1));
    EXPECT_EQ(linesEndingWith(QStringLiteral("sc_show")), QStringList({"sc_clear", "sc_stop", "sc_show"}));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("writeStringLog(MarquoSystem:showThread:sc_data error3)")));
    EXPECT_EQ(log.lines().last(), QStringLiteral("writeWatchTimeBreakLog(MarquoSystem:showThread 4)"));
}

TEST_F(DisplayTest, CancelInTheDataPhaseEndsTheScrollAtOnce) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.scrollBufferBytes = 64;
    o.stepUnit = 50ms;  // the buffer drains slowly: the driver waits for room
    start(o);
    board.setAsync(false);
    board.showBitmap(columns(400));
    ASSERT_TRUE(sim->waitFor([&] { return dataLines().size() >= 2; }, kLong));
    board.cancel();
    EXPECT_EQ(board.status(), 0);
    // The board reads the end line a moment after the driver has written it.
    EXPECT_TRUE(sim->waitFor([&] { return lines().contains(QStringLiteral("sc_end 0")); }, kLong));
    EXPECT_FALSE(lines().contains(QStringLiteral("sc_end 1")));
    EXPECT_LT(dataLines().size(), 25);
}

TEST_F(DisplayTest, CancelWhileTheEndIsAwaitedSendsNoEnd0) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.stepUnit = 50ms;  // 130 columns to go: the end is far
    start(o);
    board.setAsync(false);
    board.showBitmap(columns(2));
    ASSERT_TRUE(sim->waitFor([&] { return lines().contains(QStringLiteral("sc_mode")); }, kLong));
    board.cancel();
    EXPECT_EQ(board.status(), 0);
    EXPECT_FALSE(lines().contains(QStringLiteral("sc_end 0")));
}

TEST_F(DisplayTest, PauseHoldsTheDataAndRestartFinishesIt) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.scrollBufferBytes = 64;
    o.stepUnit = 2ms;
    start(o);
    board.setAsync(false);
    // The transfer's thread names itself to the tap: the board's own threads sleep on the clock too.
    const auto tap = std::make_shared<ThreadTap>();
    board.setFrameTap(tap);
    board.showBitmap(columns(200));
    ASSERT_TRUE(sim->waitFor([&] { return dataLines().size() >= 2; }, kLong));
    const std::thread::id transfer = tap->thread();
    {
        // The transfer's waits stand still until the test moves the clock, one poll at a time.
        const FakeClock clock;
        const std::uint64_t before = Clock::sleepsBegun();
        board.pauseScroll();
        EXPECT_TRUE(board.isPaused());
        // Asleep, and every line it sent is in: the board's answer to the last may still be on
        // its way, after which the transfer comes to its pause. One poll round settles that.
        ASSERT_TRUE(Clock::waitUntilAsleepAfter(transfer, before, kLong));
        ASSERT_TRUE(sim->waitFor([&] { return sim->status().lines == board.proveCount(); }, kLong));
        const std::uint64_t settling = Clock::sleepsBegun();
        clock.advance(100ms);
        ASSERT_TRUE(Clock::waitUntilAsleepAfter(transfer, settling, kLong));
        ASSERT_TRUE(sim->waitFor([&] { return sim->status().lines == board.proveCount(); }, kLong));
        const qsizetype heldAt = dataLines().size();
        for (int poll = 0; poll < 5; ++poll) {
            const std::uint64_t slept = Clock::sleepsBegun();
            clock.advance(100ms);
            // The paused transfer looked again and went back to its wait without sending.
            ASSERT_TRUE(Clock::waitUntilAsleepAfter(transfer, slept, kLong));
            EXPECT_EQ(dataLines().size(), heldAt);
        }
        board.cancel();  // a paused transfer is not cancelled
        EXPECT_TRUE(board.isPaused());
    }
    board.restartScroll();
    EXPECT_TRUE(waitUntil([&] { return board.status() == 0; }));
    EXPECT_EQ(dataLines().size(), 13);
    EXPECT_TRUE(lines().contains(QStringLiteral("sc_end 1")));
}

TEST_F(DisplayTest, ADriverGoesEvenWithAPausedTransfer) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.scrollBufferBytes = 64;
    o.stepUnit = 20ms;
    start(o);
    board.serial()->close();  // the fixture's driver lets the line go to the one under test
    {
        MarquoSystem other;
        ASSERT_TRUE(other.openSerialPortWithNumber(0));
        other.setScroll(true);
        other.setAsync(false);
        other.showBitmap(columns(400));
        ASSERT_TRUE(waitUntil([&] { return other.isRunning(); }));
        other.pauseScroll();
    }
    SUCCEED();  // the destructor came back
}

TEST_F(DisplayTest, CancelNeverWaitsForATransferThatHasJustEnded) {
    start();
    board.setScroll(false);
    board.setAsync(false);
    for (int i = 0; i < 30; ++i) {
        board.showBitmap(columns(2));
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 7)));
        // Whether the transfer still runs or has just ended, this comes back; a missed end
        // would poll for ever.
        auto cancelled = std::async(std::launch::async, [&] { board.cancel(); });
        ASSERT_EQ(cancelled.wait_for(20s), std::future_status::ready) << "cancel never came back";
        ASSERT_TRUE(waitUntil([&] { return board.status() == 0; }));
    }
}

TEST_F(DisplayTest, CancelWithoutATransferReturnsAtOnce) {
    start();
    const FakeClock clock(FakeClock::Mode::Jump);
    board.cancel();
    EXPECT_EQ(clock.elapsed().count(), 0);  // not one poll step
    EXPECT_EQ(board.status(), 0);
}

TEST_F(DisplayTest, TheDateStandsCentredThenTheBoardIsBlanked) {
    start();
    Clock::setFixed(QDateTime(QDate(2023, 3, 5), QTime(9, 5), Qt::LocalTime));
    const int width = board.bitmapWithString(QStringLiteral("3/5(日) 09:05")).width();
    board.showPresentDate(0.2);
    Clock::reset();
    const int gap = (128 - width) / 2;
    EXPECT_EQ(linesEndingWith(QStringLiteral("sc_clear")).last(), QStringLiteral("sc_clear"));
    const QStringList data = dataLines();
    ASSERT_FALSE(data.isEmpty());
    const QStringList words =
        data.join(QString()).remove(QStringLiteral("sc_data ")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_EQ(words.size(), (gap + width) / 2 * 2);
    EXPECT_EQ(words.mid(0, gap), QStringList(gap, QStringLiteral("0000")));
    EXPECT_NE(words.at(gap), QStringLiteral("0000"));
    EXPECT_TRUE(lines().contains(QStringLiteral("sc_stop")));
    EXPECT_TRUE(board.scroll());  // the scroll setting is back
}

TEST_F(DisplayTest, HangUpMidTransferReopensWhenTheLineComesBack) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.hangUpAfter = 6;
    o.backAfterHangUpMs = 100;
    BoardTiming timing;
    timing.receiveWatch = 0.4s;
    board.setTiming(timing);
    start(o);
    board.showBitmap(columns(100));
    EXPECT_EQ(board.status(), 0);
    EXPECT_TRUE(host.alerts().isEmpty());
    EXPECT_GE(log.lines().size(), 1);
    EXPECT_TRUE(board.serial()->isOpen());
    EXPECT_TRUE(board.comTest());
}

TEST_F(DisplayTest, HangUpForGoodEndsTheTransferAndAlertsOnce) {
    BoardSimulator::Options o = options(dir.filePath(QStringLiteral("tty.sim")));
    o.hangUpAfter = 6;
    BoardTiming timing;
    timing.receiveWatch = 0.4s;
    board.setTiming(timing);
    start(o);
    QElapsedTimer timer;
    timer.start();
    board.showBitmap(columns(100));
    // The hang-up is seen by poll on the real pseudo-terminal, in real time: the bound is over
    // ten times the one receive watch it may cost.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(board.status(), 0);
    EXPECT_EQ(host.alerts().size(), 1);
    EXPECT_TRUE(board.serial()->isLost());
    board.showBitmap(columns(100));  // nothing left to wait for
    EXPECT_EQ(host.alerts().size(), 1);
}
