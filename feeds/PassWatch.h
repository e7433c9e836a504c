#pragma once

#include <chrono>

#include "feeds/FeedTextCleaner.h"

// The one-second watch over the clean-up's loops.
class PassWatch {
public:
    explicit PassWatch(const FeedTextCleaner::WatchClock& clock) : m_clock(clock), m_start(clock()) {}

    // A watched pass of the loop starts; false once the watch has run out. The first one always
    // reads the clock, so a watch that has already run out is never missed.
    bool pass() {
        if (m_passes++ % kPassesPerReading != 0) {
            return true;
        }
        return m_clock() - m_start <= kWatchLimit;
    }

private:
    static constexpr std::chrono::milliseconds kWatchLimit{1000};
    // Reading the clock at every pass would cost more than most passes do.
    static constexpr int kPassesPerReading = 64;

    const FeedTextCleaner::WatchClock& m_clock;
    std::chrono::steady_clock::time_point m_start;
    qint64 m_passes = 0;
};
