#pragma once

#include "feeds/RSSList.h"
#include "messages/MessageList.h"
#include "settings/Setup.h"

class DefaultsStore;

// The long-lived objects of a run against one defaults store: the preferences, the feed list and
// the message list (the controller and the timer schedule join them when they exist). They are
// built and wired here, and only here, so each partner is set once before any other thread runs
// and none is ever swapped. The headless runner, the application and the tests all start from
// this. Torn down in the reverse order of use: the readers write through the message list, and
// the message list writes through the preferences' logbook.
class AppObjects {
public:
    explicit AppObjects(DefaultsStore& store);
    ~AppObjects();
    AppObjects(const AppObjects&) = delete;
    AppObjects& operator=(const AppObjects&) = delete;

    // The start-up steps in the application's order: preferences, feed list, message list.
    void awakeFromNibx();

    DefaultsStore& store() { return m_store; }
    Setup& setup() { return m_setup; }
    RSSList& rssList() { return m_rssList; }
    MessageList& messageList() { return m_msgList; }

private:
    DefaultsStore& m_store;
    // Declared in the order they may be destroyed backwards.
    Setup m_setup;
    MessageList m_msgList;
    RSSList m_rssList;
};
