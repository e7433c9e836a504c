#include "app/HeadlessRunner.h"

#include <chrono>

#include "feeds/RSSList.h"
#include "platform/DefaultsStore.h"
#include "settings/Setup.h"

HeadlessRunner::HeadlessRunner(DefaultsStore& store)
    : m_setup(std::make_unique<Setup>(store)),
      m_rssList(std::make_unique<RSSList>(store)),
      m_msgList(std::make_unique<MessageList>(store)) {
    m_setup->setMsgList(m_msgList.get());
    m_rssList->setMessageList(m_msgList.get());
    m_msgList->setRSSList(m_rssList.get());
    m_msgList->setSetup(m_setup.get());
    // No status line to keep the closing text readable in.
    m_msgList->setReadCompletePause(std::chrono::milliseconds(0));
}

HeadlessRunner::~HeadlessRunner() {
    if (m_started) {
        m_msgList->applicationWillTerminate();
        m_setup->applicationWillTerminate();
    }
    // The readers write through the message list, which writes through the preferences' logbook.
    m_rssList.reset();
    m_msgList.reset();
    m_setup.reset();
}

void HeadlessRunner::start() {
    m_setup->awakeFromNibx();
    m_rssList->awakeFromNibx();
    m_msgList->awakeFromNibx();
    m_msgList->writeStringLog(QStringLiteral("OrvantaRSS開始"));
    m_started = true;
}

MessageList::ListPtr HeadlessRunner::readOnce() {
    m_msgList->readRSSPages();
    m_msgList->joinTitleThread();
    return m_msgList->msgList();
}

QByteArray HeadlessRunner::jsonLines(const MessageList::List& list) {
    QByteArray out;
    for (const MessageRecord& record : list)
        out += DefaultsStore::serializeLine(record) + '\n';
    return out;
}

QString HeadlessRunner::textLines(const MessageList::List& list) {
    QString out;
    for (const MessageRecord& record : list) {
        out += record.value(MessageKeys::New).toBool() ? u'*' : u' ';
        out += u' ';
        const QString date = record.value(MessageKeys::Date).toString();
        out += date.isEmpty() ? QStringLiteral("--/-- --:--") : date;
        out += u' ' + record.value(MessageKeys::Headline).toString();
        const QString site = record.value(MessageKeys::RSSName).toString();
        if (!site.isEmpty())
            out += QStringLiteral("【") + site + QStringLiteral("】");
        out += u'\n';
    }
    return out;
}
