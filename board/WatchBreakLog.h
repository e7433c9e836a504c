#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <mutex>
#include <utility>

#include "core/LogbookWriter.h"
#include "platform/Clock.h"

// Keeps a silent board from filling the logbook: every command to it ends in a watch break, one
// a second for as long as it stays silent. Of such a run only the first break is written; the
// others are counted and written as one line per place when the board answers again, and every
// hour while it does not. Every other line passes through. Thread-safe; the sink must outlive it.
class WatchBreakLog : public LogbookWriter {
public:
    static constexpr std::chrono::hours countInterval{1};

    explicit WatchBreakLog(LogbookWriter* sink = nullptr) : m_sink(sink) {}
    void setSink(LogbookWriter* sink);
    LogbookWriter* sink() const;

    // The board answered: a run of breaks ends with its count.
    void answered();

    void writeReadRSSLog(const QString& address, ReadResult result) override;
    void writeReadRSSErrorLog(const QString& address, const DocumentError& error) override;
    void writeReadCompleteLog(int count) override;
    void writeDispStartLog() override;
    void writeDispMessageLog(const QString& text) override;
    void writeTimerStartLog(const QString& address) override;
    void writeTimerStopLog() override;
    void writeStringLog(const QString& text) override;
    void writeWatchTimeBreakLog(const QString& place) override;

private:
    // With m_mutex held: writes the counted breaks and starts counting afresh.
    void writeCounts(LogbookWriter* sink);

    mutable std::mutex m_mutex;
    LogbookWriter* m_sink;
    bool m_silent = false;  // a run of breaks has begun
    Clock::SteadyTime m_countedSince;
    QList<std::pair<QString, int>> m_counts;  // breaks not written yet, by place, in order
};
