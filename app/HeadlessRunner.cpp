#include "app/HeadlessRunner.h"

#include <chrono>

#include "platform/DefaultsStore.h"

HeadlessRunner::HeadlessRunner(DefaultsStore& store) : m_objects(store) {
    // No status line to keep the closing text readable in.
    m_objects.messageList().setReadCompletePause(std::chrono::milliseconds(0));
}

HeadlessRunner::~HeadlessRunner() {
    if (m_started) {
        m_objects.messageList().applicationWillTerminate();
        m_objects.setup().applicationWillTerminate();
    }
}

void HeadlessRunner::start() {
    m_objects.awakeFromNibx();
    m_objects.messageList().writeStringLog(QStringLiteral("OrvantaRSS開始"));
    m_started = true;
}

MessageList::ListPtr HeadlessRunner::readOnce() {
    MessageList& msgList = m_objects.messageList();
    msgList.readRSSPages();
    msgList.joinTitleThread();
    return msgList.msgList();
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
