#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

// One-off messages pushed from outside (the web page): each is shown a number of times after the
// message on the board now, ahead of the rotation, which then goes on where it was. Texts are
// cleaned as headlines are: markup and line breaks taken out, control characters made spaces,
// characters without a Shift-JIS form shown as 〓. Thread-safe: pushes come on the main thread,
// the display thread takes them.
class PushedMessages {
public:
    enum class State { Queued, Showing, Done };
    struct Entry {
        int id = 0;
        QString text;  // as it will be shown
        int times = 1;
        int shown = 0;
        std::optional<QDateTime> until;  // UTC; a push past it is done, shown or not
        State state = State::Queued;
    };

    static constexpr int maxTimes = 10;
    static constexpr int maxLength = 500;  // code units; a longer text is refused
    static constexpr int keptDone = 20;    // finished pushes kept for their status

    // The text as it will be shown; empty when nothing of it is left.
    static QString cleanText(const QString& text);
    // Queues text; answers the entry, or none with the reason (empty text, times outside 1-10,
    // an end time already past, a text too long).
    std::optional<Entry> push(const QString& text, int times, const std::optional<QDateTime>& until,
                              QString* error);
    // Display thread: the next due text (its entry marked showing), or none. Ends pushes whose
    // end time has passed.
    std::optional<Entry> takeNext();
    // Display thread: the showing entry has run once (or was broken off: not counted).
    void finishShowing(int id, bool shownToEnd);
    bool hasDue() const;
    // Pending first, then the finished ones, newest last.
    QList<Entry> entries() const;
    static QString stateName(State state);

private:
    void expireLocked();
    void trimLocked();

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    int m_nextId = 1;
};
