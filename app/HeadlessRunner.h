#pragma once

#include <QByteArray>

#include "app/AppObjects.h"
#include "messages/MessageList.h"

class DefaultsStore;

// A run without a window: the application's objects, started and quit in the application's order.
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

    MessageList& messageList() { return m_objects.messageList(); }

    // One compact JSON object per message and line, keys in record order.
    static QByteArray jsonLines(const MessageList::List& list);
    // One line per message: a mark for new messages, the date, the headline and the site.
    static QString textLines(const MessageList::List& list);

private:
    AppObjects m_objects;
    bool m_started = false;
};
