#include "app/AppObjects.h"

AppObjects::AppObjects(DefaultsStore& store)
    : m_store(store), m_setup(store), m_msgList(store), m_rssList(store) {
    m_setup.setMsgList(&m_msgList);
    m_rssList.setMessageList(&m_msgList);
    m_msgList.setRSSList(&m_rssList);
    m_msgList.setSetup(&m_setup);
}

AppObjects::~AppObjects() = default;

void AppObjects::awakeFromNibx() {
    m_setup.awakeFromNibx();
    m_rssList.awakeFromNibx();
    m_msgList.awakeFromNibx();
}
