#include "gui/DesktopApplication.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/DemoRunner.h"
#include "app/DesktopLauncher.h"
#include "app/QuitSignals.h"
#include "app/SiteAccess.h"
#include "app/WebPageHooks.h"
#include "feeds/RSSListModel.h"
#include "gui/AddressPanel.h"
#include "gui/Dialogs.h"
#include "gui/FeedListController.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/MainWindowCommands.h"
#include "gui/MessageViewController.h"
#include "gui/PreferencesController.h"
#include "gui/RSSView.h"
#include "gui/StartupWindow.h"
#include "gui/TimerPanel.h"
#include "gui/TimerTabController.h"
#include "messages/MessageListModel.h"
#include "platform/DefaultsStore.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

// What a later launch sends to the running one.
const QByteArray raiseCommand = QByteArrayLiteral("raise\n");
constexpr int instanceTimeoutMs = 2000;
// How long a launch that lost the lock tries to reach the winner.
constexpr int instanceWaitMs = 10000;

}  // namespace

DesktopApplication::DesktopApplication(DefaultsStore& store) : DesktopApplication(store, Options{}) {}

DesktopApplication::DesktopApplication(DefaultsStore& store, Options options)
    : m_store(store),
      m_options(std::move(options)),
      m_objects(store),
      m_startupWindow(std::make_unique<StartupWindow>()),
      m_mainWindow(std::make_unique<MainWindow>()),
      m_ledWindow(std::make_unique<LEDWindow>()) {
    MarquoRSS& control = m_objects.controller();
    control.setNoAuto(m_options.noAuto);
    control.setWatchSleep(m_options.watchSleep);
    // Without a query in the options the controller keeps the one it has.
    if (m_options.altHeld)
        control.setAltHeldQuery(m_options.altHeld);
    control.setWindows(this);
    m_objects.messageList().setProgressListener(this);

    // The models must exist before connectDisplayUpdates, which connects to their reset signals,
    // and the controllers before any signal can reach the hooks.
    m_messageModel = new MessageListModel(m_objects.messageList(), this);
    m_feedModel = new RSSListModel(m_objects.rssList(), this);
    m_mainWindow->setFeedModel(m_feedModel);
    m_mainWindow->setMessageModel(m_messageModel);
    createControllers();
    connectWindows();
    connectDisplayUpdates();
    restoreGeometry();
}

DesktopApplication::~DesktopApplication() {
    // Does nothing after run, which has already called it. If run was not reached it works here,
    // and it has to come first because storeGeometry reads both windows.
    terminate();
    // The tab controllers filter the windows' events: they go before the windows do.
    delete m_preferences;
    delete m_timerTab;
    delete m_feedList;
    delete m_commands;
    delete m_messageView;
    m_ledWindow.reset();
    m_mainWindow.reset();
    m_startupWindow.reset();
}

void DesktopApplication::createControllers() {
    MarquoRSS& control = m_objects.controller();
    m_messageView =
        new MessageViewController(*m_mainWindow, m_objects.messageList(), m_ledWindow.get(), this);
    MessageViewController::Hooks viewHooks;
    viewHooks.restartDisplayAt = [&control](int row) {
        if (control.isDisplayThreadRunning())
            control.stopDispRSS();
        // No row is -1: past the end, so the display reads the feeds before it starts.
        control.setLastDispLine(row);
        control.startDispRSS();
    };
    const auto siteAccess = [this](const QString& address) {
        return SiteAccess::siteAccessWithAddress(address, m_objects.setup().desigBrowser());
    };
    viewHooks.siteAccess = siteAccess;
    m_messageView->setHooks(std::move(viewHooks));

    m_feedList = new FeedListController(*m_mainWindow, m_objects.rssList(), &m_objects.setup(), this);
    m_feedList->setSiteAccess(siteAccess);
    m_timerTab = new TimerTabController(*m_mainWindow, m_objects.rssTimer(), this);
    PreferencesController::Hooks preferenceHooks;
    // The ports are listed also without a board, so a wrong stored one can be corrected.
    preferenceHooks.portNames = [this] { return m_objects.setup().portNames(); };
    preferenceHooks.comTest = [this] { return m_objects.setup().comPortTest(); };
    m_preferences = new PreferencesController(*m_mainWindow, m_objects.setup(), m_store,
                                              std::move(preferenceHooks), this);

    m_commands =
        new MainWindowCommands(*m_mainWindow, m_objects.rssList(), *m_messageView, m_ledWindow.get(), this);
    MainWindowCommands::Hooks commandHooks;
    commandHooks.copyFeedRow = [this] { m_feedList->actCopyRow(); };
    m_commands->setHooks(std::move(commandHooks));
}

void DesktopApplication::connectWindows() {
    MarquoRSS& control = m_objects.controller();
    MainWindow* window = m_mainWindow.get();
    connect(window, &MainWindow::startDispPressed, &control, [&control] { control.actStartDisp(); });
    connect(window, &MainWindow::stopDispPressed, &control, [&control] { control.actStopDisp(); });
    connect(window, &MainWindow::getRSSPressed, &control, [&control] { control.actGetRSS(); });
    connect(window, &MainWindow::drawerButtonPressed, &control, [&control] { control.actDrawerButton(); });
    connect(window, &MainWindow::openLEDWindowRequested, &control, [this, &control] {
        if (!isLEDWindowVisible())
            control.actDrawerButton();
    });
    connect(window, &MainWindow::quitRequested, &control, [&control] { control.actQuit(); });
    connect(window, &MainWindow::closeRequested, this, &DesktopApplication::mainWindowClosed);
    connect(window, &MainWindow::aboutRequested, this, &DesktopApplication::showAbout);
    connect(m_ledWindow.get(), &LEDWindow::closeRequested, this, &DesktopApplication::ledWindowClosed);
    connect(&control, &MarquoRSS::quitRequested, this, [this](int code) {
        // Before the event loop runs (a signal during start-up) exit() alone would be lost.
        m_quitCode = code;
        QCoreApplication::exit(code);
    });
    connect(this, &DesktopApplication::raiseRequested, this, &DesktopApplication::showMainWindow);
}

void DesktopApplication::connectDisplayUpdates() {
    MessageList& list = m_objects.messageList();
    // These come from the display thread; queued, so it never waits for the windows.
    connect(&list, &MessageList::presentMsgTextChanged, m_mainWindow.get(), &MainWindow::setCounterText,
            Qt::QueuedConnection);
    connect(&list, &MessageList::descriptionChanged, m_mainWindow.get(), &MainWindow::showDescription,
            Qt::QueuedConnection);
    connect(&list, &MessageList::descriptionChanged, m_ledWindow.get(), &LEDWindow::showDescription,
            Qt::QueuedConnection);
    connect(&list, &MessageList::showTextStarted, m_ledWindow.get(), &LEDWindow::setShownText,
            Qt::QueuedConnection);
    connect(
        &list, &MessageList::scrollToRowRequested, this,
        [this](int row) {
            QTableView* view = m_mainWindow->msgListView();
            if (view->model() != nullptr && row >= 0 && row < view->model()->rowCount())
                view->scrollTo(view->model()->index(row, 0));
        },
        Qt::QueuedConnection);
    connect(&m_objects.rssList(), &RSSList::listChanged, m_mainWindow->rssListView()->viewport(),
            qOverload<>(&QWidget::update), Qt::QueuedConnection);
    // The start-up builds the readers before the event loop turns: each address is drawn at once.
    connect(&m_objects.rssList(), &RSSList::readerCreating, m_startupWindow.get(),
            [this](const QString& address) {
                if (m_startupWindow)
                    m_startupWindow->setAccessText(address);
            });
    // Emitted on the scrolling thread at every step: only a flag is set there.
    connect(&list, &MessageList::ledImageChanged, this, &DesktopApplication::ledFrameReady,
            Qt::DirectConnection);
    m_objects.messageList().setLEDViewSize(m_ledWindow->scrollView()->minimumSize());
    // Until the user has set widths of their own, the short columns fit what they show.
    connect(m_messageModel, &QAbstractItemModel::modelReset, this, [this] {
        if (m_objects.messageList().columnWidths().isEmpty())
            fitShortColumns(m_mainWindow->msgListView());
    });
    // The feed rows change in place as each feed is read.
    const auto fitFeedColumns = [this] {
        if (m_objects.rssList().columnWidths().isEmpty())
            fitShortColumns(m_mainWindow->rssListView());
    };
    connect(m_feedModel, &QAbstractItemModel::modelReset, this, fitFeedColumns);
    connect(m_feedModel, &QAbstractItemModel::dataChanged, this, fitFeedColumns);
}

void DesktopApplication::fitShortColumns(QTableView* view) {
    // The last column stretches over what is left.
    const int last = view->model() == nullptr ? 0 : view->model()->columnCount() - 1;
    // With five columns, last is 4 and columns 0 to 3 are fitted. Without a model last is 0, and
    // with a model of no columns it is -1, so the loop does not run.
    for (int column = 0; column < last; ++column)
        view->resizeColumnToContents(column);
}

// Runs on the scrolling thread. exchange sets the flag and tells whether it was set before, so
// only the first frame since the last paint posts a call. If three frames come before the main
// thread is free, one paint is queued and it fetches the image current by then, so a busy window
// does not pile up events.
void DesktopApplication::ledFrameReady() {
    if (m_framePending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, &DesktopApplication::paintLEDFrame, Qt::QueuedConnection);
}

void DesktopApplication::paintLEDFrame() {
    // Cleared before the image is fetched, so a frame that arrives during the drawing posts
    // another paint. Cleared afterwards, that frame's notice would be swallowed and the window
    // would keep the older image until the next step.
    m_framePending.store(false);
    m_ledWindow->setImage(m_objects.messageList().ledImage());
}

// On the object's own thread fn runs at once, which matters during a blocking read there: a posted
// call would wait until the event loop turns again. From another thread it is posted and may run
// after the caller has returned, so fn must capture its values by copy.
void DesktopApplication::onMainThread(std::function<void()> fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---- geometry ----

void DesktopApplication::restoreGeometry() {
    // The store holds the geometry bytes as base64 text. An empty value leaves the window with the
    // geometry it was built with.
    const QByteArray main = QByteArray::fromBase64(m_store.stringForKey(MainWindowGeometryKey).toLatin1());
    if (!main.isEmpty())
        m_mainWindow->restoreWindowGeometry(main);
    const QByteArray led = QByteArray::fromBase64(m_store.stringForKey(LEDWindowGeometryKey).toLatin1());
    if (!led.isEmpty())
        m_ledWindow->restoreWindowGeometry(led);
}

void DesktopApplication::storeGeometry() {
    m_store.setObject(MainWindowGeometryKey, QString::fromLatin1(m_mainWindow->windowGeometry().toBase64()));
    m_store.setObject(LEDWindowGeometryKey, QString::fromLatin1(m_ledWindow->windowGeometry().toBase64()));
    m_store.flush();
}

// ---- single instance ----

QString DesktopApplication::instanceName() {
    // The result is a full path, used as the socket's name. The runtime folder belongs to one
    // user, so each user has an instance of their own; the temporary folder is used when the
    // system names none.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("orvanta-rss.instance"));
}

// No reply is read: true means that the command was written within the time limit, not that the
// window has come forward.
bool DesktopApplication::raiseRunningInstance(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(instanceTimeoutMs))
        return false;
    socket.write(raiseCommand);
    const bool sent = socket.waitForBytesWritten(instanceTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool DesktopApplication::claimInstance() {
    const QString name = m_options.instanceName.isEmpty() ? instanceName() : m_options.instanceName;
    // The lock decides, held for the whole run; the socket only carries the request to come forward.
    // Two launches at the same moment cannot both win it, as they could both find no socket.
    m_instanceLock = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
    // Never stale while its process lives, however long it has run; a dead run's lock is taken over.
    m_instanceLock->setStaleLockTime(0);
    if (!m_instanceLock->tryLock(0)) {
        if (m_instanceLock->error() == QLockFile::LockFailedError) {
            m_instanceLock.reset();
            // The holder may have started a moment ago and not be listening yet.
            QDeadlineTimer deadline(instanceWaitMs);
            while (!raiseRunningInstance(name) && !deadline.hasExpired())
                QThread::msleep(50);
            return false;
        }
        // A runtime folder we cannot write must not keep the user's program from starting.
        SystemLog::write(QStringLiteral("DesktopApplication: no single-instance lock at %1.lock (error %2)")
                             .arg(name)
                             .arg(int(m_instanceLock->error())));
    }
    // Whatever socket is left belongs to a run that ended without removing it.
    QLocalServer::removeServer(name);
    m_instanceServer = new QLocalServer(this);
    m_instanceServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_instanceServer->listen(name)) {
        SystemLog::write(QStringLiteral("DesktopApplication: no single-instance socket at %1 (%2)")
                             .arg(name, m_instanceServer->errorString()));
        return true;
    }
    connect(m_instanceServer, &QLocalServer::newConnection, this,
            &DesktopApplication::acceptInstanceConnection);
    return true;
}

void DesktopApplication::acceptInstanceConnection() {
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    while (QLocalSocket* socket = m_instanceServer->nextPendingConnection()) {
        // The socket is a child of the server and would otherwise stay until the server goes.
        // deleteLater waits for the event loop, so the socket is not destroyed inside its own
        // signal.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray command = socket->readAll();
            // trimmed takes the line end off the expected command, so "raise" matches with or
            // without one.
            if (command.startsWith(raiseCommand.trimmed()))
                emit raiseRequested();
        });
    }
}

// ---- life cycle ----

void DesktopApplication::launch() {
    // --web wins over the preference, which is read from the file: the preferences are not read yet.
    const QString webAddress = m_options.webAddress.isEmpty()
                                   ? m_store.stringForKey(SetupKeys::WebPage).trimmed()
                                   : m_options.webAddress;
    if (!webAddress.isEmpty()) {
        // A page that cannot listen is told and left out: the windows are still of use.
        const WebPageHooks& hooks = WebPageHooks::installed();
        QString message = QStringLiteral("this build has no web page");
        if (hooks.start)
            m_webPage = hooks.start(m_objects, webAddress, &message);
        QTextStream(stderr) << "orvanta-rss: " << message << "\n";
    }
    m_launched = true;
    m_objects.setup().setSearchesForBoard(true);
    m_objects.controller().applicationDidFinishLaunching();
}

int DesktopApplication::run() {
    // A logout or a service manager ends the program with SIGTERM: the quit sequence still runs.
    QuitSignals quitSignals([this] { m_objects.controller().requestQuitStop(); });
    connect(&quitSignals, &QuitSignals::received, &m_objects.controller(), &MarquoRSS::actQuit);
    launch();
    const int code = m_quitCode ? *m_quitCode : QCoreApplication::exec();
    terminate();
    return code;
}

void DesktopApplication::terminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    m_webPage.reset();
    storeGeometry();
    MessageList& list = m_objects.messageList();
    if (m_launched)
        m_objects.controller().applicationWillTerminate();
    else
        m_objects.controller().stopDispRSS();
    list.stopShowString();
    disconnect(&list, nullptr, this, nullptr);
    list.setProgressListener(nullptr);
    m_objects.controller().setWindows(nullptr);
}

void DesktopApplication::mainWindowClosed() {
    // The virtual LED window stays open on its own; its menu brings the main window back.
    if (!isLEDWindowVisible())
        m_objects.controller().actQuit();
}

void DesktopApplication::ledWindowClosed() {
    // Still shown while its close is being handled: the button and the output follow as if it
    // had been pressed.
    if (isLEDWindowVisible())
        m_objects.controller().actDrawerButton();
    // With the main window closed earlier, no window would be left on screen. Qt's own quitting on
    // the last closed window is switched off, so it has to be done here.
    if (!isMainWindowVisible())
        m_objects.controller().actQuit();
}

// ---- ControllerWindows ----

void DesktopApplication::showStartupWindow() {
    // The main window paints first; its tables fill in once the partners have started.
    showMainWindow();
    drawNow(m_mainWindow.get());
    m_startupWindow->showCentered();
    m_startupWindow->startIndicator();
    // The partners' start-up blocks the main thread: the window is drawn before it begins.
    drawNow(m_startupWindow.get());
}

void DesktopApplication::drawNow(QWidget* window) {
    // A window is painted once the display system says it is exposed, which takes a round trip.
    QElapsedTimer waited;
    waited.start();
    // Ends when the window is exposed, when it has no native window, or after about a second, so a
    // display that never reports exposure cannot hold up the start. User input is left out, so no
    // click is handled halfway through the start-up.
    while (window->windowHandle() != nullptr && !window->windowHandle()->isExposed() &&
           waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DesktopApplication::waitWhileStarting(const std::function<bool()>& done) {
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DesktopApplication::closeStartupWindow() {
    // The partners have read their settings: the tabs show them.
    m_messageView->awakeFromNibx();
    m_timerTab->awakeFromNibx();
    m_preferences->awakeFromNibx();
    // The readers are built by now, so the short columns can be fitted to real contents. Widths
    // that the user has set are left alone.
    if (m_objects.rssList().columnWidths().isEmpty())
        fitShortColumns(m_mainWindow->rssListView());
    if (m_objects.messageList().columnWidths().isEmpty())
        fitShortColumns(m_mainWindow->msgListView());
    m_feedList->renewControls();
    m_startupWindow->stopIndicator();
    // For a moment no window is open here, which is harmless because the program does not quit on
    // the last closed window.
    m_startupWindow->close();
    showMainWindow();
    // The automatic read that follows blocks the main thread too; it redraws only its own fields.
    drawNow(m_mainWindow.get());
}

void DesktopApplication::selectTab(const QString& identifier) {
    m_mainWindow->selectTab(identifier);
    // repaint draws at once, where update would wait for an event loop that a blocking caller
    // holds up.
    m_mainWindow->mainTab()->repaint();
}

void DesktopApplication::createFontMenu() {
    m_messageView->createFontMenu();
}

void DesktopApplication::createBoarderMenu() {
    m_messageView->createBoarderMenu();
}

void DesktopApplication::setStatusText(const QString& text) {
    m_mainWindow->setStatusText(text);
}

void DesktopApplication::setDisplayButtonsEnabled(bool startEnabled, bool stopEnabled) {
    m_mainWindow->setDisplayButtonsEnabled(startEnabled, stopEnabled);
}

void DesktopApplication::setGetRSSButtonEnabled(bool enabled) {
    m_mainWindow->setGetRSSButtonEnabled(enabled);
}

void DesktopApplication::setCounterText(const QString& text) {
    m_mainWindow->setCounterText(text);
}

bool DesktopApplication::isLEDWindowVisible() const {
    return m_ledWindow->isVisible();
}

void DesktopApplication::showLEDWindow() {
    m_ledWindow->show();
    m_ledWindow->raise();
    m_ledWindow->activateWindow();
    // Shows the current image straight away instead of leaving the window without it until the
    // next scrolling step.
    paintLEDFrame();
}

void DesktopApplication::closeLEDWindow() {
    // hide sends no close event, unlike close, and the window lives on with its geometry for the
    // next showLEDWindow.
    m_ledWindow->hide();
}

void DesktopApplication::setDrawerButtonState(bool on) {
    m_mainWindow->setDrawerButtonState(on);
}

bool DesktopApplication::descriptionButtonState() const {
    return m_mainWindow->descriptionButton()->isChecked();
}

void DesktopApplication::setDescriptionButtonState(bool on) {
    m_mainWindow->setDescriptionButtonState(on);
}

void DesktopApplication::setDescriptionDrawerOpen(bool open) {
    m_mainWindow->setDescriptionDrawerOpen(open);
}

void DesktopApplication::setLEDDrawerOpen(bool open) {
    m_ledWindow->setLedDrawerOpen(open);
}

void DesktopApplication::deselectMessages() {
    m_mainWindow->msgListView()->clearSelection();
}

void DesktopApplication::scrollMessagesToTop() {
    m_mainWindow->msgListView()->scrollToTop();
}

bool DesktopApplication::isMainWindowVisible() const {
    return m_mainWindow->isVisible();
}

void DesktopApplication::showMainWindow() {
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void DesktopApplication::hideMainWindow() {
    m_mainWindow->hide();
}

void DesktopApplication::alert(const QString& message, const QString& text, const QString& button) {
    // The controller alerts only when the board's line is gone for good; the run goes on without it.
    Dialogs::runAlert(m_mainWindow.get(), {message, text, button, {}, Dialogs::Kind::Critical});
}

void DesktopApplication::showAbout() {
    const QString text = Localization::localizedString("AboutVersion").arg(QStringLiteral(ORVANTA_VERSION)) +
                         QStringLiteral("\n\n") + Localization::localizedString("AboutDescription") +
                         QStringLiteral("\n\n") + Localization::localizedString("AboutLicense") +
                         QStringLiteral("\n") + Localization::localizedString("AboutFonts");
    Dialogs::runAlert(
        m_mainWindow.get(),
        {QStringLiteral("OrvantaRSS"), text, QStringLiteral("OK"), {}, Dialogs::Kind::Information});
}

// ---- ReadProgressListener ----

void DesktopApplication::showStatus(const QString& text) {
    onMainThread([this, text] { m_mainWindow->setStatusText(text); });
}

void DesktopApplication::startProgress(int maximum) {
    // Calls posted from one thread to this object run in the order they were made, so the start,
    // the values and the stop of a read keep their sequence.
    onMainThread([this, maximum] { m_mainWindow->startReadProgress(maximum); });
}

void DesktopApplication::setProgressValue(int value) {
    onMainThread([this, value] { m_mainWindow->setReadProgressValue(value); });
}

void DesktopApplication::stopProgress() {
    onMainThread([this] { m_mainWindow->stopReadProgress(); });
}

// ---- the program's entry with windows ----

int runDesktopApplication(int& argc, char** argv, const CommandLine& commandLine) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OrvantaRSS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
    // The windows decide when the program ends: closing one of two is not quitting.
    QApplication::setQuitOnLastWindowClosed(false);
    Localization::loadForApplication();

    QTextStream err(stderr);
    // The windows are built in the language the user chose, else the system's.
    const auto chooseLanguage = [](DefaultsStore& store) {
        Localization::setLanguage(store.stringForKey(Localization::LanguageKey));
    };
    if (commandLine.action() == CommandLine::Action::Demo) {
        DemoRunner::Options demoOptions;
        demoOptions.windowed = true;
        DemoRunner demo(demoOptions);
        if (!demo.prepare()) {
            err << "orvanta-rss: the demo cannot start: " << demo.errorString() << "\n";
            return 1;
        }
        err << "orvanta-rss: demo feeds on http://127.0.0.1:" << demo.server().port()
            << (demo.hasBoard() ? ", shown on the simulated board" : ", shown on the virtual LED")
            << "; settings in " << demo.folder() << "\n";
        err.flush();
        chooseLanguage(*demo.store());
        DesktopApplication::Options windowOptions;
        windowOptions.webAddress = commandLine.webAddress();
        DesktopApplication desktop(*demo.store(), windowOptions);
        demo.startBoardView();
        return desktop.run();
    }

    DesktopApplication::Options options;
    options.noAuto = commandLine.noAuto();
    options.webAddress = commandLine.webAddress();
    chooseLanguage(DefaultsStore::standard());
    DesktopApplication desktop(DefaultsStore::standard(), options);
    if (!desktop.claimInstance()) {
        err << "orvanta-rss: already running; its window was brought forward.\n";
        return 0;
    }
    return desktop.run();
}
