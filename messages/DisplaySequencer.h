#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>

#include "messages/PushedMessages.h"

class MarquoSystem;
class MessageList;

// The display thread's steps: a message's text as the options compose it, and showing it on the
// board or the virtual LED up to its end, with the information line before it and the date
// after it. Every wait gives up on the controller's isDispBreak.
class DisplaySequencer {
public:
    // Window updates go out through list's signals.
    explicit DisplaySequencer(MessageList& list) : m_list(list) {}

    // The display text of message index (empty outside the list).
    QString dispTextWithIndex(int index);
    // Shows message index and returns when it has run to its end, or at once when a stop is
    // asked for (the board blanked, the virtual LED emptied).
    void dispRSSDataWithIndex(int index);
    // Body of the title thread: shows text on the title display, the board or the virtual LED.
    void showTitle(const QString& text);

    int messageIndex() const { return m_messageIndex; }
    void setMessageIndex(int index) { m_messageIndex = index; }
    // What the counter and the description drawers show now.
    QString presentMsgText() const;
    QString descriptionText() const;
    void eraseDispNumber();
    void setCalendarSeconds(double seconds) { m_calendarSeconds = seconds; }

    // Messages pushed from outside, shown between two of the rotation's.
    PushedMessages& pushed() { return m_pushed; }
    // Shows every due pushed message as many times as it asks, in the order they came; false
    // when a stop was asked for.
    bool dispPushedMessages();

private:
    bool isDispBreak() const;
    std::stop_token dispStop() const;
    // The board driver when the board is the output, else none.
    std::shared_ptr<MarquoSystem> outputDriver() const;
    // Each false when a stop was asked for (the board blanked, the virtual LED emptied).
    bool waitForBoard(MarquoSystem& driver);
    bool waitForVirtualLED();
    bool showOnBoard(MarquoSystem& driver, const QString& text);
    bool showOnVirtualLED(const QString& text);

    MessageList& m_list;
    std::atomic<int> m_messageIndex{0};
    std::atomic<double> m_calendarSeconds{3.0};
    mutable std::mutex m_textMutex;  // guards the two texts
    QString m_presentMsgText;
    QString m_descriptionText;
    PushedMessages m_pushed;
};
