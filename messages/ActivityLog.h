#pragma once

#include <QString>
#include <atomic>

#include "core/LogbookWriter.h"
#include "platform/Logbook.h"

// Formats the logbook lines: a timestamp, the event's words, one line per event. Each writer
// writes only when its category is on and the logbook is open. Thread-safe; the logbook
// (owned by the preferences) must outlive it.
class ActivityLog : public LogbookWriter {
public:
    // Writes nothing until attached to a logbook.
    ActivityLog() = default;
    explicit ActivityLog(Logbook& logbook);
    // Once: later calls with another logbook are refused (false).
    bool attach(Logbook& logbook);

    // "yy/MM/dd HH:mm:ss" of the clock's local time, the year counted from 2000.
    static QString dateString();
    // The word a read result stands for in a read line ("OK" for success and unknown codes).
    static QString resultWord(ReadResult result);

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
    void write(Logbook::Category category, const QString& event);

    std::atomic<Logbook*> m_logbook{nullptr};
};
