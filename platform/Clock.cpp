/*
 * Answers calendar and monotonic time from state shared by the whole process. A calendar reading
 * tries the replacement source first, then the fixed instant, then the machine's clock. A
 * monotonic reading tries only its own source before the machine's clock, so fixing, advancing or
 * resetting the calendar leaves it alone.
 */
#include "platform/Clock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> fixed{false};
std::atomic<qint64> fixedMsecs{0};

// A replaced source is rare and only in tests: the flag keeps the lock off the common path.
template <typename Source>
class Replaceable {
public:
    bool isSet() const { return m_set.load(); }
    // The caller gets a share of the source and runs it outside the lock, so a set() in the
    // meantime cannot destroy it during the call.
    std::shared_ptr<const Source> get() const {
        std::lock_guard lock(m_mutex);
        return m_source;
    }
    void set(Source source) {
        std::lock_guard lock(m_mutex);
        m_source = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
        m_set.store(m_source != nullptr);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Source> m_source;
    std::atomic<bool> m_set{false};
};

Replaceable<Clock::CalendarSource>& calendarSource() {
    static Replaceable<Clock::CalendarSource> source;
    return source;
}

Replaceable<Clock::SteadySource>& steadySource() {
    static Replaceable<Clock::SteadySource> source;
    return source;
}

}  // namespace

QDateTime Clock::nowUtc() {
    if (calendarSource().isSet()) {
        // The source may be dropped between the flag test and this call, so the pointer is tested
        // too.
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
    // Stored before the flag, so a reader that sees the flag finds this instant.
    fixedMsecs.store(instant.toMSecsSinceEpoch());
    fixed.store(true);
}

void Clock::advance(qint64 msecs) {
    // Moves only the stored instant; while the clock is not fixed, readings do not change.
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
    if (steadySource().isSet()) {
        if (const auto source = steadySource().get())
            return (*source)();
    }
    return std::chrono::steady_clock::now();
}

void Clock::setSteadySource(SteadySource source) {
    steadySource().set(std::move(source));
}
