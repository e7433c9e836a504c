#pragma once

#include "app/MarquoRSS.h"
#include "feeds/RSSList.h"
#include "messages/MessageList.h"
#include "settings/RSSTimer.h"
#include "settings/Setup.h"

class DefaultsStore;

// The long-lived objects of a run against one defaults store: the preferences, the feed list, the
// message list, the timer schedule and the application controller. They are built and wired here,
// and only here, so each partner is set once before any other thread runs and none is ever
// swapped. The headless runner, the application and the tests all start from this. Torn down in
// the reverse order of use: the controller ends the display thread first, the readers write
// through the message list, and the message list writes through the preferences' logbook.
class AppObjects {
public:
    explicit AppObjects(DefaultsStore& store);
    ~AppObjects();
    AppObjects(const AppObjects&) = delete;
    AppObjects& operator=(const AppObjects&) = delete;

    // The start-up steps of a run that only reads: preferences (without the board), feed list,
    // message list. A run that displays starts through controller().applicationDidFinishLaunching()
    // instead.
    void awakeFromNibx();

    DefaultsStore& store() { return m_store; }
    Setup& setup() { return m_setup; }
    RSSList& rssList() { return m_rssList; }
    MessageList& messageList() { return m_msgList; }
    RSSTimer& rssTimer() { return m_rssTimer; }
    MarquoRSS& controller() { return m_controller; }

private:
    DefaultsStore& m_store;
    // Declared in the order they may be destroyed backwards.
    Setup m_setup;
    MessageList m_msgList;
    RSSList m_rssList;
    RSSTimer m_rssTimer;
    MarquoRSS m_controller;
};
