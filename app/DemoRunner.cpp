/*
 * Runs the application in surroundings of its own: a temporary folder as home, a local feed
 * server, a simulated board and a separate defaults store. prepare() builds them in the order they
 * depend on each other, and run() hands over to the headless runner's event loop. Meanwhile a
 * second thread draws the board; it reads the board and the runner, so it is joined before either
 * is destroyed. The environment is changed for the whole process and given back at the end.
 */
#include "app/DemoRunner.h"

#include <unistd.h>

#include <QDir>
#include <QTimer>
#include <QVariantList>

#include "app/HeadlessRunner.h"
#include "boardsim/BoardSimulator.h"
#include "boardsim/TerminalView.h"
#include "feeds/RSSList.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/ResourceLocator.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

// HOME and XDG_CONFIG_HOME move to the demo's folder; the caches and data folders are named
// explicitly first, so the font cache is not rebuilt and the sounds are still found.
const char* const redirected[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                  "ORVANTA_SERIAL_PORTS"};

// An empty variable counts as unset. With HOME=/home/u and no XDG_CACHE_HOME the answer is
// /home/u/.cache, so this must be asked before HOME is moved.
QByteArray userFolder(const char* variable, const char* belowHome) {
    const QByteArray set = qgetenv(variable);
    return set.isEmpty() ? qgetenv("HOME") + belowHome : set;
}

// What the board shows, for the line below its picture.
QString boardStatusLine(const BoardSimulator::Status& status, HeadlessRunner* runner) {
    // Without a runner (the windowed demo) this stays empty, and the line tells only the state of
    // the board.
    QString shown;
    if (runner) {
        // The headline on the board: its number of the whole list and its site.
        const MessageList::ListPtr list = runner->messageList().msgList();
        // The index and the list are fetched separately, from the drawing thread, so the index may
        // not fit this list; the range test guards at(). It counts from 0: index 4 of 12 messages
        // shows as 5/12.
        const int index = runner->controller().lastDispLine();
        if (list && runner->controller().isRunning() && index >= 0 && index < list->size())
            shown = QStringLiteral("%1/%2 %3 | ")
                        .arg(index + 1)
                        .arg(list->size())
                        .arg(list->at(index).rssName.value_or(QString()));
        else if (list)
            shown = QStringLiteral("%1 messages | ").arg(list->size());
    }
    // The first condition that holds wins: a line that is down hides the rest, and a scrolling
    // board is not called dark even at brightness 0.
    const QString state = !status.lineUp           ? QStringLiteral("line down")
                          : status.scrollMode == 2 ? QStringLiteral("scrolling")
                          : status.brightness == 0 ? QStringLiteral("dark")
                                                   : QStringLiteral("still");
    return QStringLiteral("OrvantaRSS demo | %1board %2 | Ctrl-C ends").arg(shown, state);
}

}  // namespace

DemoRunner::DemoRunner() : DemoRunner(Options{}) {}

// Only keeps the options; nothing is created and no variable changes before prepare().
DemoRunner::DemoRunner(Options options) : m_options(std::move(options)) {}

DemoRunner::~DemoRunner() {
    // The drawing reads the runner's list: it ends first.
    m_drawStop.request_stop();
    if (m_drawThread.joinable())
        m_drawThread.join();
    // The runner's objects hold a reference to *m_store and flush it when they go, so the runner
    // is destroyed while the store and the board still exist.
    m_runner.reset();
    if (m_board) {
        m_board->stop();
        if (m_options.boardView)
            std::fputs(TerminalView::finish().constData(), m_options.boardView);
    }
    m_server.stop();
    m_store.reset();
    // Nothing was saved if prepare() failed before the redirection. The temporary folder goes
    // after this body, with its member.
    if (!m_savedEnvironment.empty())
        restoreEnvironment();
}

// The simulator creates its link under this name and ORVANTA_SERIAL_PORTS points to it, so both
// must take it from here. It is meaningful only once prepare() has made the folder.
QString DemoRunner::boardLinkPath() const {
    return folder() + QStringLiteral("/tty.orvanta-demo");
}

bool DemoRunner::hasBoard() const {
    return m_board && m_board->isRunning();
}

void DemoRunner::redirectEnvironment() {
    for (const char* name : redirected) {
        const QByteArray value = qgetenv(name);
        // The empty optional marks a variable that was not set, so that it is later removed again
        // and not left as an empty string.
        m_savedEnvironment.emplace_back(
            name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(value) : std::nullopt);
    }
    // Both are worked out while HOME is still the user's; after the change below, the fallbacks
    // would lie in the demo's folder.
    const QByteArray cache = userFolder("XDG_CACHE_HOME", "/.cache");
    const QByteArray data = userFolder("XDG_DATA_HOME", "/.local/share");
    const QByteArray home = QFile::encodeName(folder());
    qputenv("XDG_CACHE_HOME", cache);
    qputenv("XDG_DATA_HOME", data);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(boardLinkPath()));
}

void DemoRunner::restoreEnvironment() {
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    // With the list empty a second call does nothing.
    m_savedEnvironment.clear();
}

// After a false answer the folder and the changed environment may remain; the destructor clears
// them up.
bool DemoRunner::prepare() {
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvanta-demo-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir->errorString());
        return false;
    }
    redirectEnvironment();

    const QString samples = m_options.samplesFolder.isEmpty()
                                ? ResourceLocator::path(QStringLiteral("samples"))
                                : m_options.samplesFolder;
    if (!m_server.start(samples)) {
        m_error = m_server.errorString();
        return false;
    }

    BoardSimulator::Options board;
    board.linkPath = boardLinkPath();
    board.paced = m_options.paced;
    board.stepUnit = m_options.stepUnit;
    board.scmodeDiv = m_options.scmodeDiv;
    board.keepReceivedLines = false;  // the demo runs for days
    m_board = std::make_unique<BoardSimulator>(board);
    if (!m_board->start()) {
        SystemLog::write(QStringLiteral("DemoRunner: the simulated board did not start (%1); the virtual LED "
                                        "shows the messages")
                             .arg(m_board->errorString()));
        // Dropping the board makes hasBoard() false and keeps the drawing thread from starting.
        m_board.reset();
    }

    // The path is asked for only now that the environment is redirected, so it lies in the demo's
    // folder. The settings are written before the runner is made, which then finds them in the
    // store.
    m_store = std::make_unique<DefaultsStore>(DefaultsStore::standardPath());
    writeSettings(*m_store);
    if (m_options.windowed)
        return true;
    m_runner = std::make_unique<HeadlessRunner>(*m_store);
    // Texts go to stdout only when no board is drawn; otherwise they would break up the picture.
    if (!m_board || !m_options.boardView)
        m_runner->setTextOutput(stdout);
    return true;
}

void DemoRunner::writeSettings(DefaultsStore& store) const {
    QVariantList feeds;
    // The addresses come from the running server, so prepare() starts it before the settings are
    // written.
    for (const QString& url : m_server.urls())
        feeds.append(toVariant(DefaultsRecord{{RSSList::ValidateKey, true}, {RSSList::AddressKey, url}}));
    store.setObject(RSSList::SiteAddressesKey, feeds);
    store.setInteger(SetupKeys::ComPortNumber, 0);  // the demo's link is the first port listed
    store.setBool(SetupKeys::DisplayAuto, true);
    store.setBool(SetupKeys::VirtualLED, true);
    store.flush();
}

int DemoRunner::run() {
    // There is no runner before prepare(), nor in a windowed demo.
    if (!m_runner)
        return 1;
    startBoardView();
    m_runner->setWebAddress(m_webAddress);
    return m_runner->run();
}

void DemoRunner::startBoardView() {
    if (m_board && m_options.boardView && !m_drawThread.joinable()) {
        // Once start-up is over, so that its diagnostics come above the board and not inside it.
        QTimer::singleShot(0, [this] {
            // A later line would land inside the picture and push it down a line; the system log
            // still has them all.
            if (::isatty(fileno(m_options.boardView)))
                SystemLog::setEchoToStderr(false);
            m_drawThread = std::thread(&DemoRunner::drawBoardLoop, this, m_drawStop.get_token());
        });
    }
}

// Runs on m_drawThread until the destructor requests the stop. It writes only when the rows, the
// line or the terminal's size changed, so a still board causes no output.
void DemoRunner::drawBoardLoop(std::stop_token stop) {
    TerminalView view(fileno(m_options.boardView));
    TerminalView::followResizes();
    QStringList lastRows;
    QString lastLine;
    while (!stop.stop_requested()) {
        const QStringList rows = m_board->shownRows();
        const BoardSimulator::Status status = m_board->status();
        const QString line = boardStatusLine(status, m_runner.get());
        if (rows != lastRows || line != lastLine || TerminalView::takeResize()) {
            const QByteArray picture = view.draw(rows, status.brightness, line);
            std::fwrite(picture.constData(), 1, static_cast<std::size_t>(picture.size()),
                        m_options.boardView);
            // Without the flush a picture could wait in the stream's buffer and reach the terminal
            // late or in pieces.
            std::fflush(m_options.boardView);
            lastRows = rows;
            lastLine = line;
        }
        // 25 pictures a second are plenty for a terminal.
        Clock::sleepFor(std::chrono::milliseconds(40), stop);
    }
}
