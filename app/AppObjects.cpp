#include "app/AppObjects.h"

#include "platform/DefaultsStore.h"

AppObjects::AppObjects(DefaultsStore& store)
    : m_store(store),
      m_setup(store),
      m_msgList(store),
      m_rssList(store),
      m_rssTimer(store),
      m_controller(m_rssList, m_msgList, m_setup, m_rssTimer) {
    m_setup.setMsgList(&m_msgList.activityLog());
    m_setup.setBoardHost(&m_controller);
    m_setup.setDisplayControl(&m_controller);
    m_rssList.setMessageList(&m_msgList.activityLog());
    m_rssList.setControl(&m_controller.feedListControl());
    m_msgList.setRSSList(&m_rssList);
    m_msgList.setSetup(&m_setup);
    m_msgList.setControl(&m_controller);
    m_rssTimer.setControl(&m_controller.timerActions());
    m_rssTimer.setMsgList(&m_msgList.activityLog());
    QObject::connect(&m_setup, &Setup::ledSystemChanged, &m_controller, &MarquoRSS::ledSystemChanged);
}

AppObjects::~AppObjects() {
    // The search's probes write through the message list, which goes before the preferences.
    m_setup.setSearchesForBoard(false);
    // Quit, a signal and the end of a single read all come here: the last changes reach the disk.
    m_store.flush();
}

void AppObjects::awakeFromNibx() {
    // A read needs no board: no port is opened (and none waited for).
    m_setup.readPreferences();
    m_rssList.awakeFromNibx();
    m_msgList.awakeFromNibx();
}
