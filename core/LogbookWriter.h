#pragma once

#include <QString>

#include "core/ReadResult.h"
#include "platform/DocumentError.h"

// The logbook line writers that every subsystem calls. The activity log implements them (the
// message list hands it out); a null LogbookWriter* means "no logbook" and callers write nothing.
// Implementations are thread-safe: lines come from the main, display, board and serial threads.
class LogbookWriter {
public:
    virtual ~LogbookWriter() = default;

    virtual void writeReadRSSLog(const QString& address, ReadResult result) = 0;
    virtual void writeReadRSSErrorLog(const QString& address, const DocumentError& error) = 0;
    virtual void writeReadCompleteLog(int count) = 0;
    virtual void writeDispStartLog() = 0;
    virtual void writeDispMessageLog(const QString& text) = 0;
    virtual void writeTimerStartLog(const QString& address) = 0;
    virtual void writeTimerStopLog() = 0;
    virtual void writeStringLog(const QString& text) = 0;
    virtual void writeWatchTimeBreakLog(const QString& place) = 0;
};
