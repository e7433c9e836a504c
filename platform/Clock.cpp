#include "platform/Clock.h"

#include <atomic>

namespace {
std::atomic<bool> fixed{false};
std::atomic<qint64> fixedMsecs{0};
}  // namespace

QDateTime Clock::nowUtc() {
    if (fixed.load())
        return QDateTime::fromMSecsSinceEpoch(fixedMsecs.load(), Qt::UTC);
    return QDateTime::currentDateTimeUtc();
}

QDateTime Clock::nowLocal() {
    return nowUtc().toLocalTime();
}

void Clock::setFixed(const QDateTime& instant) {
    fixedMsecs.store(instant.toMSecsSinceEpoch());
    fixed.store(true);
}

void Clock::advance(qint64 msecs) {
    fixedMsecs.fetch_add(msecs);
}

void Clock::reset() {
    fixed.store(false);
}
