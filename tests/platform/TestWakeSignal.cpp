/*
 * Checks how a ticket, a std::stop_token taken from WakeSignal, ends sleeps made through Clock,
 * and how that end is told apart from a reached deadline. A FakeClock is set up in each test, so
 * the sleeps end by a notify, a stop request or moved fake time. Where a second thread sleeps, the
 * test waits until it is asleep before acting on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "platform/Clock.h"
#include "platform/WakeSignal.h"
#include "support/FakeClock.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kLong = 20s;  // only a fault runs this out

TEST(WakeSignal, ANotifyBetweenTheLookAndTheSleepIsNotLost) {
    WakeSignal signal;
    const FakeClock clock;  // standing: only the signal can end the sleeps below
    const std::stop_token ticket = signal.ticket();
    signal.notify();
    // The ticket was taken before the notify and so is already spent: the 1h sleep returns false
    // at once, and the fake clock stays at 0.
    EXPECT_FALSE(Clock::sleepUntil(Clock::steadyNow() + 1h, {}, ticket));
    Clock::sleepUntilWoken({}, ticket);  // returns: the ticket is spent
    // A ticket taken after the notify waits for the next one.
    const std::stop_token next = signal.ticket();
    EXPECT_FALSE(next.stop_requested());
    signal.notify();
    EXPECT_TRUE(next.stop_requested());
    EXPECT_EQ(clock.elapsed().count(), 0);
}

TEST(WakeSignal, EachCauseEndsASleepAndOnlyTheDeadlineCountsAsReached) {
    enum class Cause { Notify, Stop, Clock };
    for (const Cause cause : {Cause::Notify, Cause::Stop, Cause::Clock}) {
        SCOPED_TRACE(int(cause));
        const FakeClock clock;
        WakeSignal signal;
        std::stop_source stop;
        std::promise<bool> reached;
        std::thread sleeper([&] {
            reached.set_value(Clock::sleepUntil(Clock::steadyNow() + 1s, stop.get_token(), signal.ticket()));
        });
        ASSERT_TRUE(Clock::waitUntilAsleep(sleeper.get_id(), kLong));
        if (cause == Cause::Notify)
            signal.notify();
        else if (cause == Cause::Stop)
            stop.request_stop();
        else
            clock.advance(1s);
        sleeper.join();
        // Notify and Stop give false, and only the clock advanced by the full 1s gives true.
        EXPECT_EQ(reached.get_future().get(), cause == Cause::Clock);
    }
}

TEST(WakeSignal, AWaitWithoutDeadlineNeitherMovesAJumpingClockNorCountsAsASleeper) {
    const FakeClock clock(FakeClock::Mode::Jump);
    WakeSignal signal;
    std::stop_source stop;
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        Clock::sleepUntilWoken(stop.get_token(), signal.ticket());
        ++woken;
        Clock::sleepUntilWoken(stop.get_token(), signal.ticket());
        ++woken;
    });
    ASSERT_TRUE(Clock::waitUntilAsleep(waiter.get_id(), kLong));
    EXPECT_EQ(Clock::sleepers(), 0);
    // Another thread's sleep jumps the clock; the wait stays.
    EXPECT_TRUE(Clock::sleepFor(5min));
    EXPECT_EQ(woken.load(), 0);
    signal.notify();
    // The count must reach 1 before the stop request, which would otherwise end both waits and
    // hide what the notify did.
    ASSERT_TRUE(waitUntil([&] { return woken.load() == 1; }, kLong));
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(woken.load(), 2);
    // The one 5min sleep accounts for all the elapsed time.
    EXPECT_EQ(clock.elapsed(), 5min);
}

}  // namespace
