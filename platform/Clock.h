#pragma once

#include <QDateTime>

// The one source of "now" for everything that reads the calendar time. Tests fix or shift it;
// watch times and polling use the monotonic clock directly and are not affected.
class Clock {
public:
    static QDateTime nowUtc();
    static QDateTime nowLocal();

    // Fixes the clock at the given instant until reset(); advance() moves a fixed clock on.
    static void setFixed(const QDateTime& instant);
    static void advance(qint64 msecs);
    static void reset();
};
