#pragma once

#include <QByteArray>
#include <memory>

#include "messages/MessageList.h"

class DefaultsStore;
class RSSList;
class Setup;

// The partners of a run without a window, started in the application's order (preferences,
// feed list, message list) against one defaults store, and quit in the application's order.
class HeadlessRunner {
public:
    explicit HeadlessRunner(DefaultsStore& store);
    // Writes the quit line and closes the logbook.
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // The start-up steps, then the start line of the logbook.
    void start();
    // One readRSSPages; returns the new list.
    MessageList::ListPtr readOnce();

    MessageList& messageList() { return *m_msgList; }

    // One compact JSON object per message and line, keys in record order.
    static QByteArray jsonLines(const MessageList::List& list);
    // One line per message: a mark for new messages, the date, the headline and the site.
    static QString textLines(const MessageList::List& list);

private:
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<RSSList> m_rssList;
    std::unique_ptr<MessageList> m_msgList;
    bool m_started = false;
};
