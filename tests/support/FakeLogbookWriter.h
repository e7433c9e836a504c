/*
 * The overrides format their arguments on the calling thread and pass the finished line to
 * record(), which appends it under the mutex. lines() returns a copy taken under the same mutex,
 * so a test can compare it while other threads go on logging. Nothing clears the list: a test that
 * wants only later calls has to skip the lines it has already seen.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

#include "core/LogbookWriter.h"

// Records every logbook call as one line "method(arguments)" so tests can see what a class
// would have written, in order, from any thread.
class FakeLogbookWriter : public LogbookWriter {
public:
    void writeReadRSSLog(const QString& address, ReadResult result) override {
        // Both places are filled in one arg() call, so a "%2" inside the address stays as it is.
        // The result is written as its number.
        record(QStringLiteral("writeReadRSSLog(%1, %2)").arg(address, QString::number(result)));
    }
    void writeReadRSSErrorLog(const QString& address, const DocumentError& error) override {
        record(QStringLiteral("writeReadRSSErrorLog(%1, %2 %3)")
                   .arg(address, error.domain, QString::number(error.code)));
    }
    void writeReadCompleteLog(int count) override {
        record(QStringLiteral("writeReadCompleteLog(%1)").arg(count));
    }
    void writeDispStartLog() override { record(QStringLiteral("writeDispStartLog()")); }
    void writeDispMessageLog(const QString& text) override {
        record(QStringLiteral("writeDispMessageLog(%1)").arg(text));
    }
    void writeTimerStartLog(const QString& address) override {
        record(QStringLiteral("writeTimerStartLog(%1)").arg(address));
    }
    void writeTimerStopLog() override { record(QStringLiteral("writeTimerStopLog()")); }
    void writeStringLog(const QString& text) override {
        record(QStringLiteral("writeStringLog(%1)").arg(text));
    }
    void writeWatchTimeBreakLog(const QString& place) override {
        record(QStringLiteral("writeWatchTimeBreakLog(%1)").arg(place));
    }

    QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    void record(const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    }

    mutable std::mutex m_mutex;
    QStringList m_lines;
};
