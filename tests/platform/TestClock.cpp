#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "support/FakeClock.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kLong = 10s;  // only a fault runs it out

// A sleeper on the running clock wakes once a skip passes its deadline, and the time skipped
// stays: a wait begun afterwards is not stretched by it.
TEST(Clock, ASkipWakesTheSleepersItPassesAndTimeNeverGoesBack) {
    Clock::SteadyTime before;
    {
        const FakeClock clock(FakeClock::Mode::Run);
        before = Clock::steadyNow();
        std::atomic<bool> shortWoke{false};
        std::atomic<bool> longWoke{false};
        std::thread shortSleeper([&] { shortWoke.store(Clock::sleepFor(1h)); });
        std::stop_source stopLong;
        std::thread longSleeper([&] { longWoke.store(Clock::sleepFor(3h, stopLong.get_token())); });
        ASSERT_TRUE(Clock::waitForSleepers(2, kLong));

        clock.advance(2h);
        shortSleeper.join();
        EXPECT_TRUE(shortWoke.load());
        EXPECT_GE(clock.elapsed(), 2h);
        EXPECT_EQ(Clock::sleepers(), 1);  // the other's deadline is still ahead
        stopLong.request_stop();
        longSleeper.join();
        EXPECT_FALSE(longWoke.load());
    }
    EXPECT_GE(Clock::steadyNow() - before, 2h);
    // A short wait now takes its own time, not the skip's.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Clock::sleepFor(1ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLong);
}

}  // namespace
