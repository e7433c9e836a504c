/*
 * Runs the application's objects without a window, for one read of the feeds or as a display that
 * lasts until a quit. For a read the caller goes through start(), readOnce() and one of the two
 * formatters; run() instead queues launch() and stays in the Qt event loop. The closing differs
 * too: after start() the destructor tells the partners to terminate, while run() leaves that to
 * the controller.
 */
#include "app/HeadlessRunner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>

#include "app/QuitSignals.h"
#include "app/WebPageHooks.h"
#include "platform/DefaultsStore.h"
#include "platform/SystemLog.h"

HeadlessRunner::HeadlessRunner(DefaultsStore& store) : m_objects(store) {
    // No status line to keep the closing text readable in.
    m_objects.messageList().setReadCompletePause(std::chrono::milliseconds(0));
    // Texts are announced on the thread that shows them; printed there, under a lock.
    QObject::connect(&m_objects.messageList(), &MessageList::showTextStarted,
                     [this](const QString& text) { printText(text); });
}

HeadlessRunner::~HeadlessRunner() {
    if (m_started) {
        m_objects.messageList().applicationWillTerminate();
        m_objects.setup().applicationWillTerminate();
    }
}

void HeadlessRunner::start() {
    m_objects.awakeFromNibx();
    m_objects.messageList().activityLog().writeStringLog(QStringLiteral("OrvantaRSS開始"));
    // Set last, once the partners are awake; the destructor closes them only if this is true.
    m_started = true;
}

// Answers null when the stop came first or the read did not go through, so a caller cannot take a
// partial list for a full one.
MessageList::ListPtr HeadlessRunner::readOnce(std::stop_token stop, QStringList* failures) {
    MessageList& msgList = m_objects.messageList();
    if (failures) {
        msgList.setFeedResultHandler([failures](const QString& address, ReadResult result) {
            // A feed that is switched off was not meant to be read, so it does not count as a
            // failure.
            if (result != ReadOK && result != ReadDisabled)
                failures->append(
                    QStringLiteral("%1: %2").arg(address, QLatin1String(readResultText(result))));
        });
    }
    // A stop that arrived during the start-up skips the read altogether.
    const bool read = !stop.stop_requested() && msgList.readRSSPages(stop);
    msgList.joinTitleThread();
    // The handler holds the caller's failures pointer, so it is removed before this returns.
    msgList.setFeedResultHandler({});
    return read ? msgList.msgList() : nullptr;
}

void HeadlessRunner::printText(const QString& text) {
    if (m_textOutput == nullptr || m_objects.controller().isOutputLED())
        return;
    // The whole line, newline included, is made first and written in one call under the lock, so
    // texts from two threads do not mix.
    const QByteArray line = text.toUtf8() + '\n';
    std::lock_guard lock(m_outputMutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_textOutput);
    // A pipe or a file is fully buffered; the flush lets its reader see each text as it is shown.
    std::fflush(m_textOutput);
}

void HeadlessRunner::launch() {
    MarquoRSS& control = m_objects.controller();
    control.setNoAuto(m_noAuto);
    // A sign left alone for months takes up a board plugged in (or back) at any time.
    m_objects.setup().setSearchesForBoard(true);
    // This may already start a read or the display. The condition after it starts one only if
    // neither is running.
    control.applicationDidFinishLaunching();
    // Without a window nobody presses start: the display runs whatever DisplayAuto says.
    if (!m_noAuto && !control.isDisplayThreadRunning() && !control.isReading())
        control.readThenDisplay();
    else if (m_noAuto)
        SystemLog::write(QStringLiteral("HeadlessRunner::launch: --no-auto: nothing is read until asked"));
}

int HeadlessRunner::run() {
    MarquoRSS& control = m_objects.controller();
    std::unique_ptr<QObject> webPage;
    if (!m_webAddress.isEmpty()) {
        const WebPageHooks& hooks = WebPageHooks::installed();
        // Stands unless a start hook replaces it. The message is printed on success as well, and
        // without a page the run ends with 1 before anything is launched.
        QString message = QStringLiteral("this build has no web page");
        if (hooks.start)
            webPage = hooks.start(m_objects, m_webAddress, &message);
        std::fprintf(stderr, "orvanta-rss: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        if (!webPage)
            return 1;
    }
    QuitSignals quitSignals([&control] { control.requestQuitStop(); });
    // The signal comes from the watching thread; with control as the receiver, actQuit() runs on
    // control's own thread, through the event loop.
    QObject::connect(&quitSignals, &QuitSignals::received, &control, [&control] { control.actQuit(); });
    QObject::connect(&control, &MarquoRSS::quitRequested, QCoreApplication::instance(),
                     [](int code) { QCoreApplication::exit(code); });
    // From inside the event loop, so that a quit signal during the start-up is answered as soon
    // as the start-up returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { launch(); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    // No request may act while the run ends.
    webPage.reset();
    control.applicationWillTerminate();
    return code;
}

// Each message takes one line ending in a newline; an empty list gives empty output.
QByteArray HeadlessRunner::jsonLines(const MessageList::List& list) {
    QByteArray out;
    for (const Message& message : list)
        out += DefaultsStore::serializeLine(message.toRecord()) + '\n';
    return out;
}

QString HeadlessRunner::textLines(const MessageList::List& list) {
    QString out;
    for (const Message& message : list) {
        out += message.marked() ? u'*' : u' ';
        out += u' ';
        // A missing date and an empty one are treated alike. An unmarked message with neither date
        // nor site reads "  --/-- --:-- Headline".
        const QString date = message.date.value_or(QString());
        out += date.isEmpty() ? QStringLiteral("--/-- --:--") : date;
        out += u' ' + message.headline;
        const QString site = message.rssName.value_or(QString());
        if (!site.isEmpty())
            out += QStringLiteral("【") + site + QStringLiteral("】");
        out += u'\n';
    }
    return out;
}
