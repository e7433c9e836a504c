#pragma once

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

// The one source of "now" for everything that reads the calendar time, and of the monotonic
// time that watch times and polls measure. Tests fix, shift or replace either, so no test has
// to wait for the machine's clock.
class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using SteadySource = std::function<SteadyTime()>;
    using CalendarSource = std::function<QDateTime()>;

    static QDateTime nowUtc();
    static QDateTime nowLocal();

    // Fixes the clock at the given instant until reset(); advance() moves a fixed clock on.
    static void setFixed(const QDateTime& instant);
    static void advance(qint64 msecs);
    // Back to the machine's calendar time (a calendar source is dropped too).
    static void reset();
    // Every calendar reading asks source instead (an empty one restores the fixed or real time).
    static void setCalendarSource(CalendarSource source);

    // Monotonic time for watch times and time-outs.
    static SteadyTime steadyNow();
    // Every monotonic reading asks source instead; an empty one restores the machine's clock.
    static void setSteadySource(SteadySource source);

    // Every pause, poll step and watch time sleeps here: until the deadline on the monotonic
    // clock above, or until stop is requested. True when the deadline came, false on a stop.
    static bool sleepUntil(SteadyTime deadline, std::stop_token stop = {});
    static bool sleepFor(std::chrono::nanoseconds time, std::stop_token stop = {});
    // The same with a second cause to wake: wake is a ticket of a WakeSignal (or any stop token).
    static bool sleepUntil(SteadyTime deadline, std::stop_token stop, std::stop_token wake);
    // A wait for an event with no deadline: only stop or wake end it, and no clock, standing or
    // jumping, moves it. It is not counted in sleepers() or sleepsBegun(), which are about the
    // clock, but waitUntilAsleep() sees it.
    static void sleepUntilWoken(std::stop_token stop, std::stop_token wake = {});
    // Tests: the threads in sleepUntilWoken now.
    static int sleepersUntilWoken();

    // Tests: a monotonic clock that stands still until advanceSteady() moves it on; each sleeper
    // wakes once it passes the sleeper's deadline. With jump, a sleeper moves the clock on to its
    // own deadline instead of waiting (waits take no time, the clock adds them up).
    // setMachineSteady() goes back to the machine's.
    static void setManualSteady(bool jump = false);
    static void advanceSteady(std::chrono::nanoseconds time);
    static void setMachineSteady();
    static bool isManualSteady();
    // Tests: moves the machine's monotonic clock on by time for good (it never goes back, so no
    // sleeper that comes later waits the difference); every sleeper it passes wakes at once.
    static void skipSteady(std::chrono::nanoseconds time);
    // Tests: the threads asleep in sleepUntil now, and a wait (in real time) for at least count.
    static int sleepers();
    static bool waitForSleepers(int count, std::chrono::milliseconds realTimeout);
    // Tests: how many sleeps have begun so far, and a wait (in real time) until more than since
    // have: a loop that sleeps once a round has come round again.
    static std::uint64_t sleepsBegun();
    static bool waitForSleepAfter(std::uint64_t since, std::chrono::milliseconds realTimeout);
    // Tests: a wait (in real time) until the given thread is asleep in sleepUntil, that is, it
    // has come to a wait rather than gone on. Not for a jumping clock, whose sleeps end at once.
    static bool waitUntilAsleep(std::thread::id thread, std::chrono::milliseconds realTimeout);
    // The same for a sleep begun after sleepsBegun() answered since: the thread has woken and
    // come round to a new wait, whatever other threads sleep meanwhile.
    static bool waitUntilAsleepAfter(std::thread::id thread, std::uint64_t since,
                                     std::chrono::milliseconds realTimeout);
};
