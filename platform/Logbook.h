#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/UniqueFd.h"

// The logbook file: Shift-JIS lines, one write and one flush each, never interleaved across
// threads. The preferences open and close it and set the four category switches; the activity
// log formats the lines and asks whether a category is on. Writers may call from any thread;
// open and close belong to the main thread.
class Logbook : public QObject {
    Q_OBJECT
public:
    enum Category { RSSRead = 0, RSSDisp = 1, Timer = 2, System = 3 };

    explicit Logbook(QObject* parent = nullptr);
    // Closes the file without signalling: whoever listens may already be gone.
    ~Logbook() override;

    // Creates the file's folder when missing (last level only), then, when no logbook is open,
    // replaces any file at path by a new empty one and opens it. True when a logbook is open
    // afterwards; false (and one system log line) when the file could not be created.
    bool open(const QString& path);
    // Flushes and closes when open.
    void close();
    bool isOpen() const;

    void setCategoryEnabled(Category category, bool on);
    bool isCategoryEnabled(Category category) const;
    bool anyCategoryEnabled() const;

    // Writes one already formatted line (its text ends in "\n") when the logbook is open; the
    // bytes are on disk when it returns. Characters without a CP932 form become U+3013 so that
    // no event is lost. Never reports a failure: a line that cannot be written is dropped.
    void writeLine(const QString& line);
    // The same for the line compose answers, asked under the lock that orders the writes: a
    // timestamp taken there can never land behind a later one from another thread.
    void writeLine(const std::function<QString()>& compose);

signals:
    // The show-logbook button follows this.
    void openChanged(bool open);
    // A line is on disk (emitted on the writer's thread, in the file's order).
    void lineWritten(const QString& line);

private:
    bool closeLocked();

    mutable std::mutex m_mutex;  // guards m_fd and every write to it
    UniqueFd m_fd;
    bool m_writeFailureLogged = false;
    std::atomic<bool> m_open{false};  // readable without waiting for a flush in progress
    std::atomic<bool> m_categories[4] = {false, false, false, false};
};
