/*
 * Answers calendar and monotonic time from replaceable sources and puts threads to sleep on the
 * monotonic one. A calendar reading takes the replaced source first, then the fixed instant, then
 * the machine; a monotonic one takes the manual clock, then the replaced source, then the
 * machine's time plus what was skipped. Sleepers, clock changes and the waits for sleepers share
 * one mutex and one condition variable, so each change is made under the mutex and then announced
 * to all, and every waiter checks its own condition again.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/EitherStop.h"

namespace {

// Calendar time only; the monotonic clock has its own state below.
std::atomic<bool> fixed{false};
std::atomic<qint64> fixedMsecs{0};

// A replaced source is rare and only in tests: the flag keeps the lock off the common path.
template <typename Source>
class Replaceable {
public:
    bool isSet() const { return m_set.load(); }
    // Hands out a share of the source, so the caller can run it outside the lock and it lives on
    // even if it is replaced meanwhile.
    std::shared_ptr<const Source> get() const {
        std::lock_guard lock(m_mutex);
        return m_source;
    }
    void set(Source source) {
        std::lock_guard lock(m_mutex);
        // An empty function is stored as null, which is how a source is taken away.
        m_source = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
        m_set.store(m_source != nullptr);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Source> m_source;
    std::atomic<bool> m_set{false};
};

Replaceable<Clock::CalendarSource>& calendarSource() {
    // Built on first use, so statics of other files may read the clock before this file's own are
    // set up.
    static Replaceable<Clock::CalendarSource> source;
    return source;
}

Replaceable<Clock::SteadySource>& steadySource() {
    static Replaceable<Clock::SteadySource> source;
    return source;
}

// The sleepers and the manual monotonic clock they may sleep on.
struct SleepState {
    std::mutex mutex;
    std::condition_variable_any changed;
    // Counts sleepUntil() only, while asleep below lists the threads in sleepUntilWoken() too.
    int sleepers = 0;
    // One entry per sleeper, with the count of sleeps begun once its own had.
    std::vector<std::pair<std::thread::id, std::uint64_t>> asleep;
    int untilWoken = 0;  // of them without a deadline
    std::uint64_t begun = 0;
    std::atomic<bool> manual{false};
    // Read and written only under the mutex; the atomics around it are also read without it by
    // steadyNow().
    bool jump = false;
    std::atomic<Clock::SteadyTime::rep> manualNow{0};
    std::atomic<Clock::SteadyTime::rep> skipped{0};  // added to the machine's time
};

// Never destroyed: threads of other statics (the store's writer) may still sleep here while the
// program's statics go at its end.
SleepState& sleepState() {
    static SleepState* const state = new SleepState;
    return *state;
}

Clock::SteadyTime machineNow() {
    return std::chrono::steady_clock::now() +
           Clock::SteadyTime::duration(sleepState().skipped.load(std::memory_order_relaxed));
}

}  // namespace

QDateTime Clock::nowUtc() {
    if (calendarSource().isSet()) {
        // Asked again because the source may have been taken away since isSet(); the reading then
        // falls through to the fixed or machine time.
        if (const auto source = calendarSource().get())
            return (*source)().toUTC();
    }
    if (fixed.load())
        return QDateTime::fromMSecsSinceEpoch(fixedMsecs.load(), Qt::UTC);
    return QDateTime::currentDateTimeUtc();
}

QDateTime Clock::nowLocal() {
    return nowUtc().toLocalTime();
}

void Clock::setFixed(const QDateTime& instant) {
    // The instant is stored before the flag, so a thread that sees the flag never reads an older
    // instant.
    fixedMsecs.store(instant.toMSecsSinceEpoch());
    fixed.store(true);
}

void Clock::advance(qint64 msecs) {
    // Moves the stored instant only: it shows in readings while the clock is fixed, and the next
    // setFixed() overwrites it.
    fixedMsecs.fetch_add(msecs);
}

void Clock::reset() {
    fixed.store(false);
    calendarSource().set({});
}

void Clock::setCalendarSource(CalendarSource source) {
    calendarSource().set(std::move(source));
}

Clock::SteadyTime Clock::steadyNow() {
    // Takes no lock on the sleep state, so sleepUntil() can call it with the mutex held.
    if (SleepState& state = sleepState(); state.manual.load())
        return SteadyTime(SteadyTime::duration(state.manualNow.load()));
    if (steadySource().isSet()) {
        if (const auto source = steadySource().get())
            return (*source)();
    }
    return machineNow();
}

void Clock::setSteadySource(SteadySource source) {
    steadySource().set(std::move(source));
}

bool Clock::sleepUntil(SteadyTime deadline, std::stop_token stop) {
    SleepState& state = sleepState();
    std::unique_lock lock(state.mutex);
    ++state.sleepers;
    // Numbered under the same lock that adds the entry, so a waiter sees the new count and the
    // sleeper together.
    ++state.begun;
    const std::thread::id self = std::this_thread::get_id();
    const std::pair<std::thread::id, std::uint64_t> entry{self, state.begun};
    state.asleep.push_back(entry);
    // Wakes the waitFor and waitUntil calls; they get the mutex once this thread waits or leaves,
    // so they find it asleep.
    state.changed.notify_all();
    bool reached = false;
    // The stop is looked at before the time, so a stop already requested gives false even when the
    // deadline has passed. Each wake-up goes round again and reads the clock that is in force by
    // then.
    while (!stop.stop_requested()) {
        const SteadyTime now = steadyNow();
        if (now >= deadline) {
            reached = true;
            break;
        }
        if (state.manual.load() && state.jump) {
            // Jumping: the clock is set to this deadline and the next round finds it reached.
            // Sleeps of 2 s and 3 s one after the other move it on by 5 s without waiting.
            state.manualNow.store(deadline.time_since_epoch().count());
            state.changed.notify_all();
        } else if (state.manual.load()) {
            // Leaving manual mode also ends this wait, so that the rest is slept on the other
            // clock.
            state.changed.wait(lock, stop, [&] { return !state.manual.load() || steadyNow() >= deadline; });
        } else {
            // A replaced source may run at its own pace: its distance is slept in the machine's time.
            const auto wakeAt = std::chrono::steady_clock::now() + (deadline - now);
            const auto skipped = state.skipped.load();
            // A skip or a change to manual makes wakeAt out of date. With 10 s to go, a skip of 4
            // s wakes the sleeper, which works out 6 s and waits again.
            state.changed.wait_until(lock, stop, wakeAt,
                                     [&] { return state.manual.load() || state.skipped.load() != skipped; });
        }
    }
    --state.sleepers;
    // Removes one equal entry; every path that added one comes through here, as the loop is left
    // only by its condition or the break.
    state.asleep.erase(std::find(state.asleep.begin(), state.asleep.end(), entry));
    state.changed.notify_all();
    return reached;
}

bool Clock::sleepUntil(SteadyTime deadline, std::stop_token stop, std::stop_token wake) {
    // The joined token does not tell the two causes apart: false means either stop or wake.
    const EitherStop either(stop, wake);
    return sleepUntil(deadline, either.token());
}

void Clock::sleepUntilWoken(std::stop_token stop, std::stop_token wake) {
    const EitherStop either(stop, wake);
    const std::stop_token ended = either.token();
    SleepState& state = sleepState();
    std::unique_lock lock(state.mutex);
    // Carries the current count without raising it, as this wait is not a sleep on the clock.
    const std::pair<std::thread::id, std::uint64_t> entry{std::this_thread::get_id(), state.begun};
    state.asleep.push_back(entry);
    ++state.untilWoken;
    state.changed.notify_all();
    // The condition is never true, so notifications for other sleepers do not end the wait; only
    // the token does.
    state.changed.wait(lock, ended, [] { return false; });
    --state.untilWoken;
    state.asleep.erase(std::find(state.asleep.begin(), state.asleep.end(), entry));
    state.changed.notify_all();
}

bool Clock::sleepFor(std::chrono::nanoseconds time, std::stop_token stop) {
    return sleepUntil(steadyNow() + std::chrono::duration_cast<SteadyTime::duration>(time), std::move(stop));
}

void Clock::setManualSteady(bool jump) {
    SleepState& state = sleepState();
    {
        std::lock_guard lock(state.mutex);
        state.jump = jump;
        // Starts from the machine's present time, skips included, so deadlines worked out before
        // the change keep their distance. It is stored before the flag for readers without the
        // lock.
        state.manualNow.store(machineNow().time_since_epoch().count());
        state.manual.store(true);
    }
    state.changed.notify_all();
}

void Clock::advanceSteady(std::chrono::nanoseconds time) {
    SleepState& state = sleepState();
    {
        // Without the mutex the change could fall between a sleeper's check and its wait, and the
        // notification would be lost.
        std::lock_guard lock(state.mutex);
        state.manualNow.fetch_add(std::chrono::duration_cast<SteadyTime::duration>(time).count());
    }
    state.changed.notify_all();
}

void Clock::setMachineSteady() {
    SleepState& state = sleepState();
    {
        std::lock_guard lock(state.mutex);
        state.manual.store(false);
    }
    state.changed.notify_all();
}

void Clock::skipSteady(std::chrono::nanoseconds time) {
    // Zero and negative times are ignored, which keeps the clock from going back.
    if (time <= std::chrono::nanoseconds::zero())
        return;
    SleepState& state = sleepState();
    {
        std::lock_guard lock(state.mutex);
        state.skipped.fetch_add(std::chrono::duration_cast<SteadyTime::duration>(time).count());
    }
    state.changed.notify_all();
}

bool Clock::isManualSteady() {
    return sleepState().manual.load();
}

int Clock::sleepers() {
    SleepState& state = sleepState();
    std::lock_guard lock(state.mutex);
    return state.sleepers;
}

int Clock::sleepersUntilWoken() {
    SleepState& state = sleepState();
    std::lock_guard lock(state.mutex);
    return state.untilWoken;
}

bool Clock::waitForSleepers(int count, std::chrono::milliseconds realTimeout) {
    SleepState& state = sleepState();
    std::unique_lock lock(state.mutex);
    // Returns false if the real time runs out first; the manual clock has no say in this time-out.
    return state.changed.wait_for(lock, realTimeout, [&] { return state.sleepers >= count; });
}

std::uint64_t Clock::sleepsBegun() {
    SleepState& state = sleepState();
    std::lock_guard lock(state.mutex);
    return state.begun;
}

bool Clock::waitForSleepAfter(std::uint64_t since, std::chrono::milliseconds realTimeout) {
    SleepState& state = sleepState();
    std::unique_lock lock(state.mutex);
    // Needs a sleeper at this moment as well as a new sleep, so one that began and ended already
    // is not enough.
    return state.changed.wait_for(lock, realTimeout,
                                  [&] { return state.begun > since && state.sleepers > 0; });
}

bool Clock::waitUntilAsleep(std::thread::id thread, std::chrono::milliseconds realTimeout) {
    return waitUntilAsleepAfter(thread, 0, realTimeout);
}

bool Clock::waitUntilAsleepAfter(std::thread::id thread, std::uint64_t since,
                                 std::chrono::milliseconds realTimeout) {
    SleepState& state = sleepState();
    std::unique_lock lock(state.mutex);
    return state.changed.wait_for(lock, realTimeout, [&] {
        return std::any_of(state.asleep.begin(), state.asleep.end(), [&](const auto& entry) {
            // A since of 0 accepts any entry of the thread, also one from sleepUntilWoken() made
            // before the first counted sleep, whose number is 0.
            return entry.first == thread && (since == 0 || entry.second > since);
        });
    });
}
