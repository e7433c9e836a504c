#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "render/VirtualLEDPicture.h"
#include "render/VirtualLEDScroller.h"
#include "support/FakeClock.h"

namespace {

using namespace std::chrono_literals;
using Scroller = VirtualLEDScroller;

// Time stands still until the scroller sleeps; drawing a frame costs `drawCost` of it.
class FakeStepClock : public Scroller::StepClock {
public:
    Scroller::TimePoint now() override {
        std::lock_guard lock(mutex);
        return time;
    }
    void sleepUntil(Scroller::TimePoint deadline) override {
        std::lock_guard lock(mutex);
        if (deadline > time)
            time = deadline;
    }
    void draw() {
        std::lock_guard lock(mutex);
        time += drawCost;
    }

    std::mutex mutex;
    Scroller::TimePoint time{};
    Scroller::Duration drawCost = 10ms;
};

// Waits for the scroll to end with a generous real-time limit.
bool waitIdle(const Scroller& scroller) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (scroller.execShowString() != 0) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

QImage solidPicture(int width) {
    QImage picture = VirtualLEDPicture::boardImage(QSize(width, 64));
    picture.fill(Qt::red);
    return picture;
}

TEST(VirtualLEDScrollerTest, TimingFromTheBoard) {
    struct Case {
        std::optional<Scroller::BoardTiming> board;
        Scroller::Timing timing;
    };
    const Case cases[] = {
        {std::nullopt, {24ms, 240ms, 240ms}},
        {Scroller::BoardTiming{0, 0, 0}, {24ms, 240ms, 240ms}},
        {Scroller::BoardTiming{5, 0, 20}, {40ms, 400ms, 800ms}},
        // A board that does not answer reports -1: steps do not wait, pauses are one unit.
        {Scroller::BoardTiming{-1, -1, -1}, {-8ms, 8ms, 8ms}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scroller::timingFor(c.board), c.timing);
}

TEST(VirtualLEDScrollerTest, ScrollTakesOneStepPerFourPointsOnAbsoluteDeadlines) {
    FakeStepClock clock;
    Scroller scroller(QSize(100, 80));
    scroller.setStepClock(&clock);
    std::atomic<int> frames{0};
    scroller.setFrameReady([&] {
        ++frames;
        clock.draw();
    });

    const auto start = clock.now();
    const Scroller::Timing timing{24ms, 240ms, 240ms};
    ASSERT_TRUE(scroller.showString(solidPicture(37), timing));
    ASSERT_TRUE(waitIdle(scroller));
    // x = 0, 4, ..., 136: the multiples of 4 below 100 + 37.
    EXPECT_EQ(frames.load(), 35);
    // Drawing took 10 ms a frame, yet every step kept to its deadline.
    EXPECT_EQ(clock.now() - start, 240ms + 35 * 24ms + 240ms);

    // In the last frame (x = 136) only the picture's last column is left, under the grid at x = 0.
    const QImage last = scroller.frame();
    EXPECT_EQ(qRed(last.pixel(2, 30)), 51);
}

TEST(VirtualLEDScrollerTest, StepsThatCannotKeepUpDoNotPileUp) {
    FakeStepClock clock;
    clock.drawCost = 100ms;  // every frame costs four steps
    Scroller scroller(QSize(16, 80));
    scroller.setStepClock(&clock);
    scroller.setFrameReady([&] { clock.draw(); });
    const auto start = clock.now();
    ASSERT_TRUE(scroller.showString(solidPicture(4), Scroller::Timing{24ms, 0ms, 0ms}));
    ASSERT_TRUE(waitIdle(scroller));
    // Five frames of 100 ms each, and no burst of catch-up steps between them.
    EXPECT_EQ(clock.now() - start, 5 * 100ms);
}

TEST(VirtualLEDScrollerTest, OnlyOneScrollAtATimeAndAStopLeavesTheEmptyBoard) {
    // Without a step clock the scroller runs on Clock; standing, the scroll is still running
    // whenever the test looks at it, and only a stop can end it.
    FakeClock standing;
    Scroller scroller(QSize(64, 80));
    std::atomic<int> frames{0};
    scroller.setFrameReady([&] { ++frames; });
    const Scroller::Timing slow{500ms, 0ms, 0ms};
    ASSERT_TRUE(scroller.showString(solidPicture(400), slow));
    EXPECT_EQ(scroller.execShowString(), 1);

    // A second caller polls every 0.1 s until it gives up.
    std::atomic<int> polls{0};
    std::atomic<bool> started{true};
    std::thread caller(
        [&] { started = scroller.showString(solidPicture(8), slow, [&] { return ++polls == 2; }); });
    ASSERT_TRUE(Clock::waitUntilAsleep(caller.get_id(), 20s));
    EXPECT_EQ(polls.load(), 1);
    standing.advance(100ms);
    caller.join();
    EXPECT_FALSE(started.load());
    EXPECT_EQ(polls.load(), 2);

    // A stop wakes the scroll from its step at once, whatever the clock says.
    auto stopped = std::async(std::launch::async, [&] { scroller.stopShowString(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "the stop waited for the clock";
    EXPECT_EQ(scroller.execShowString(), 0);
    const QImage board = scroller.frame();
    // The empty board's grid is opaque black; a frame's grid is only half dark.
    EXPECT_EQ(board.pixel(0, 10) | 0xff000000u, qRgb(0, 0, 0));
    EXPECT_EQ(board.pixel(2, 10) | 0xff000000u, qRgb(51, 51, 51));

    // A stop with nothing running returns at once; the next scroll starts.
    scroller.stopShowString();
    FakeStepClock clock;
    scroller.setStepClock(&clock);
    ASSERT_TRUE(scroller.showString(solidPicture(8), Scroller::Timing{24ms, 0ms, 0ms}));
    ASSERT_TRUE(waitIdle(scroller));
}

TEST(VirtualLEDScrollerTest, CallersRacingToStartNeverRunTwoScrolls) {
    FakeStepClock clock;
    Scroller scroller(QSize(8, 80));
    scroller.setStepClock(&clock);
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> started{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            for (int n = 0; n < 5; ++n) {
                ASSERT_TRUE(scroller.showString(solidPicture(4), Scroller::Timing{24ms, 0ms, 0ms}));
                ++started;
            }
        });
    }
    scroller.setFrameReady([&] {
        if (running.fetch_add(1) != 0)
            ++overlaps;
        running.fetch_sub(1);
    });
    for (auto& caller : callers)
        caller.join();
    ASSERT_TRUE(waitIdle(scroller));
    EXPECT_EQ(started.load(), 20);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(VirtualLEDScrollerTest, TheViewNeverSeesAHalfDrawnFrame) {
    FakeStepClock clock;
    clock.drawCost = 0ms;
    Scroller scroller(QSize(100, 80));
    scroller.setStepClock(&clock);
    std::atomic<bool> done{false};
    std::atomic<int> looked{0};
    std::atomic<int> torn{0};
    // A frame is whole when the picture's top and bottom rows (10 and 73, both off the grid rows)
    // show it over the same columns.
    std::thread view([&] {
        while (!done.load()) {
            const QImage frame = scroller.frame();
            for (int x = 0; x < frame.width(); ++x) {
                if (qRed(frame.pixel(x, 12)) != qRed(frame.pixel(x, 70))) {
                    ++torn;
                    break;
                }
            }
            ++looked;
        }
    });
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(scroller.showString(solidPicture(400), Scroller::Timing{1ms, 0ms, 0ms}));
        ASSERT_TRUE(waitIdle(scroller));
    }
    done.store(true);
    view.join();
    EXPECT_GT(looked.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST(VirtualLEDScrollerTest, WithoutABoardSizeTheStepsStillRun) {
    FakeStepClock clock;
    Scroller scroller;
    scroller.setStepClock(&clock);
    int frames = 0;
    scroller.setFrameReady([&] { ++frames; });
    const auto start = clock.now();
    ASSERT_TRUE(scroller.showString(solidPicture(10), Scroller::Timing{24ms, 8ms, 8ms}));
    ASSERT_TRUE(waitIdle(scroller));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(clock.now() - start, 8ms + 3 * 24ms + 8ms);
}

}  // namespace
