#pragma once

#include <QString>

// What the board link asks of the application when the line is lost for good. The message list
// and the application implement it; the board never sees them.
class BoardHost {
public:
    virtual ~BoardHost() = default;

    // The display must stop at its next poll. Called right after reopenFailed(), from the same
    // thread; it only marks a state.
    virtual void setDispRSSStateStopped() = 0;

    // Reopening the port failed. Called on the thread that was receiving, which may be the display
    // thread while the main thread waits for it: an implementation queues the alert (message,
    // informative text, one button) to the main thread and returns at once (headless: logs the
    // text); then it drops the board and looks for it again.
    virtual void reopenFailed(const QString& message, const QString& text, const QString& button) = 0;
};
