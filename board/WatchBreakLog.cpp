/*
 * Forwards log lines to a sink and thins out repeated watch breaks with one switch, m_silent. A
 * break that finds it false is written and sets it; later ones go into m_counts until answered()
 * or a full countInterval flushes them. Break handling holds m_mutex throughout, the other lines
 * only while fetching the sink pointer.
 */
#include "board/WatchBreakLog.h"

#include <algorithm>

void WatchBreakLog::setSink(LogbookWriter* sink) {
    std::lock_guard lock(m_mutex);
    m_sink = sink;
}

LogbookWriter* WatchBreakLog::sink() const {
    std::lock_guard lock(m_mutex);
    return m_sink;
}

// Breaks A, A, B, A write "A" at once, then "A 以後2回" and "B 以後1回" here. With a null sink the
// counts are dropped, not kept for a later one.
void WatchBreakLog::writeCounts(LogbookWriter* sink) {
    for (const auto& [place, count] : m_counts) {
        if (sink && count > 0)
            sink->writeWatchTimeBreakLog(place + QStringLiteral(" 以後") + QString::number(count) +
                                         QStringLiteral("回"));
    }
    m_counts.clear();
    m_countedSince = Clock::steadyNow();
}

void WatchBreakLog::answered() {
    std::lock_guard lock(m_mutex);
    if (!m_silent)
        return;
    writeCounts(m_sink);
    m_silent = false;
}

void WatchBreakLog::writeWatchTimeBreakLog(const QString& place) {
    // The lines are written under the lock, so a count never overtakes the break it counts.
    std::lock_guard lock(m_mutex);
    if (!m_silent) {
        m_silent = true;
        m_countedSince = Clock::steadyNow();
        // m_mutex is not recursive, so the sink must not call back into this object from here.
        if (m_sink)
            m_sink->writeWatchTimeBreakLog(place);
        return;
    }
    auto counted = std::find_if(m_counts.begin(), m_counts.end(),
                                [&](const std::pair<QString, int>& entry) { return entry.first == place; });
    if (counted == m_counts.end())
        m_counts.append({place, 1});
    else
        ++counted->second;
    // Checked only when a break arrives, which is already in the count. m_silent stays true, so
    // the next break is counted again.
    if (Clock::steadyNow() - m_countedSince >= countInterval)
        writeCounts(m_sink);
}

void WatchBreakLog::writeReadRSSLog(const QString& address, ReadResult result) {
    if (LogbookWriter* out = sink())
        out->writeReadRSSLog(address, result);
}

void WatchBreakLog::writeReadRSSErrorLog(const QString& address, const DocumentError& error) {
    if (LogbookWriter* out = sink())
        out->writeReadRSSErrorLog(address, error);
}

void WatchBreakLog::writeReadCompleteLog(int count) {
    if (LogbookWriter* out = sink())
        out->writeReadCompleteLog(count);
}

void WatchBreakLog::writeDispStartLog() {
    if (LogbookWriter* out = sink())
        out->writeDispStartLog();
}

void WatchBreakLog::writeDispMessageLog(const QString& text) {
    if (LogbookWriter* out = sink())
        out->writeDispMessageLog(text);
}

void WatchBreakLog::writeTimerStartLog(const QString& address) {
    if (LogbookWriter* out = sink())
        out->writeTimerStartLog(address);
}

void WatchBreakLog::writeTimerStopLog() {
    if (LogbookWriter* out = sink())
        out->writeTimerStopLog();
}

void WatchBreakLog::writeStringLog(const QString& text) {
    if (LogbookWriter* out = sink())
        out->writeStringLog(text);
}
