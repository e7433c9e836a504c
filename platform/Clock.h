#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>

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
};
