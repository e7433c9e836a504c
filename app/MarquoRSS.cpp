#include "app/MarquoRSS.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "app/ControllerWindows.h"
#include "board/MarquoSystem.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemLog.h"
#include "platform/dbus/SleepWatcher.h"
#include "settings/RSSTimer.h"
#include "settings/Setup.h"

namespace {
const QString listTab = QStringLiteral("list");
const QString messageTab = QStringLiteral("message");
}  // namespace

// The feed list asks whether "the display" runs before it changes its rows: that must be the
// thread, which is also alive between messages and while it re-reads.
class MarquoRSS::FeedListControl : public RSSList::Control {
public:
    explicit FeedListControl(MarquoRSS& control) : m_control(control) {}
    bool isDisplaying() const override { return m_control.isDisplayThreadRunning(); }
    void stopDispRSS() override { m_control.stopDispRSS(); }
    void startDispRSS() override { m_control.startDispRSS(); }

private:
    MarquoRSS& m_control;
};

// The schedule's commands: they keep the temporary reader list the schedule has just set.
class MarquoRSS::TimerControl : public TimerActions {
public:
    explicit TimerControl(MarquoRSS& control) : m_control(control) {}
    bool isDisplayThreadRunning() const override { return m_control.isDisplayThreadRunning(); }
    void actStopDisp() override { m_control.actStopDisp(Sender::Timer); }
    void actGetRSS() override { m_control.actGetRSS(Sender::Timer); }
    void actStartDisp() override { m_control.actStartDisp(Sender::Timer); }
    void setTempReader(const QString& address) override { m_control.rssList.setTempReader(address); }
    void delTempReader() override { m_control.rssList.delTempReader(); }

private:
    MarquoRSS& m_control;
};

MarquoRSS::MarquoRSS(RSSList& rssList, MessageList& msgList, Setup& setup, RSSTimer& rssTimer,
                     QObject* parent)
    : QObject(parent),
      rssList(rssList),
      msgList(msgList),
      setup(setup),
      rssTimer(rssTimer),
      m_feedListControl(std::make_unique<FeedListControl>(*this)),
      m_timerControl(std::make_unique<TimerControl>(*this)) {}

MarquoRSS::~MarquoRSS() {
    m_readStop.request_stop();
    if (m_readThread.joinable())
        m_readThread.join();
    stopDispRSS();
    joinDisplayThread();
}

RSSList::Control& MarquoRSS::feedListControl() {
    return *m_feedListControl;
}

TimerActions& MarquoRSS::timerActions() {
    return *m_timerControl;
}

// The modifier keys can be queried only through a QGuiApplication; under a plain QCoreApplication
// the answer is false.
bool MarquoRSS::isAltHeld() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void MarquoRSS::setAltHeldQuery(std::function<bool()> query) {
    m_altHeld = std::move(query);
}

void MarquoRSS::setSoundPlay(SoundPlay play) {
    std::lock_guard lock(m_sleepMutex);
    m_soundPlay = std::move(play);
}

// Runs the function at once on this object's thread and queues it from any other. The caller does
// not wait for a queued one: stopDispRSS() can block the main thread until the display thread
// ends, and a display thread waiting for the main thread would then deadlock.
void MarquoRSS::onMainThread(std::function<void()> fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---- state ----

void MarquoRSS::setDispRSSState(int state) {
    m_dispRSSState.store(state);
    if (state != 1) {
        std::lock_guard lock(m_stopMutex);
        m_dispStop.request_stop();
    }
}

std::stop_token MarquoRSS::dispStop() const {
    std::lock_guard lock(m_stopMutex);
    return m_dispStop.get_token();
}

// On the board this follows the board's own running state, which pauses between messages; use
// isDisplayThreadRunning() to learn whether the thread lives.
bool MarquoRSS::isDisplaying() const {
    if (outputLED.load()) {
        const auto ledSystem = setup.ledSystem();
        return ledSystem && ledSystem->isRunning();
    }
    return isRunning();
}

// Both values are needed: after a lost board the state can be 0 while the thread is still
// finishing its message.
bool MarquoRSS::isDisplayThreadRunning() const {
    return m_dispRSSState.load() != 0 || m_threadAlive.load();
}

// ---- commands ----

bool MarquoRSS::startReadRSS(std::stop_token stop) {
    readRSSState.store(1);
    const bool done = msgList.readRSSPages(stop);
    readApplied(done);
    return done;
}

void MarquoRSS::readApplied(bool done) {
    if (done) {
        // A read cut short left the previous list, and the place in it, as they were.
        m_lastDispLine.store(0);
        rssList.renewTableView();
        msgList.renewTableView();
    }
    readRSSState.store(0);
    if (done)
        playFinishSound();
    renewControls();
}

void MarquoRSS::playFinishSound() {
    if (!setup.playFinishSound())
        return;
    SoundPlay play;
    {
        std::lock_guard lock(m_sleepMutex);
        play = m_soundPlay;
    }
    if (play)
        play(setup.finishSoundName(), setup.playSoundVolume());
    else
        SoundPlayer::play(setup.finishSoundName(), setup.playSoundVolume());
}

void MarquoRSS::readInBackground(std::function<void()> then) {
    if (m_readThread.joinable())
        m_readThread.join();
    m_afterRead = std::move(then);
    readRSSState.store(1);
    m_readStop = std::stop_source();
    const unsigned generation = ++m_readGeneration;
    m_readThread =
        std::thread([this, generation, stop = m_readStop, quit = m_quitStop.get_token()]() mutable {
            const std::stop_callback onQuit(quit, [&stop] { stop.request_stop(); });
            const bool done = msgList.readRSSPages(stop.get_token());
            QMetaObject::invokeMethod(
                this, [this, generation, done] { finishRead(generation, done); }, Qt::QueuedConnection);
        });
    renewControls();
}

void MarquoRSS::finishRead(unsigned generation, bool done) {
    // A read that stopReadRSS has already ended is not applied twice.
    if (generation != m_readGeneration)
        return;
    if (m_readThread.joinable())
        m_readThread.join();
    readApplied(done);
    m_displayAfterRead = false;
    const std::function<void()> then = std::exchange(m_afterRead, nullptr);
    if (done && then)
        then();
}

void MarquoRSS::afterRead(std::function<void()> fn) {
    m_afterRead = [before = std::move(m_afterRead), fn = std::move(fn)] {
        if (before)
            before();
        fn();
    };
}

bool MarquoRSS::stopReadRSS() {
    if (!m_readThread.joinable())
        return false;
    const bool displayWasDue = m_displayAfterRead;
    m_readStop.request_stop();
    m_readThread.join();
    ++m_readGeneration;
    m_afterRead = nullptr;
    m_displayAfterRead = false;
    readRSSState.store(0);
    renewControls();
    return displayWasDue;
}

void MarquoRSS::readThenDisplay() {
    if (m_readThread.joinable())
        afterRead([this] { tabSetAndStartDispRSS(); });
    else
        readInBackground([this] { tabSetAndStartDispRSS(); });
    m_displayAfterRead = true;
}

void MarquoRSS::requestQuitStop() {
    m_quitStop.request_stop();
}

void MarquoRSS::startDispRSS() {
    // The display's own re-read must never run beside a command's read: it waits for its end.
    if (m_readThread.joinable() && QThread::currentThread() == thread()) {
        afterRead([this] { startDispRSS(); });
        m_displayAfterRead = true;
        renewControls();
        return;
    }
    std::lock_guard lock(m_threadMutex);
    if (m_threadAlive.load() && m_dispRSSState.load() == 1)
        return;
    // A thread on its way out (a stop asked, or the board lost) is waited for, so two never
    // overlap.
    waitForDisplayThreadEnd();
    if (m_dispThread.joinable())
        m_dispThread.join();
    {
        std::lock_guard stopLock(m_stopMutex);
        m_dispStop = std::stop_source();
    }
    m_dispRSSState.store(1);
    m_threadAlive.store(true);
    m_dispThread = std::thread(&MarquoRSS::dispRSSThread, this);
}

void MarquoRSS::waitForDisplayThreadEnd() {
    std::unique_lock lock(m_endMutex);
    m_ended.wait(lock, [this] { return !m_threadAlive.load(); });
}

void MarquoRSS::joinDisplayThread() {
    std::lock_guard lock(m_threadMutex);
    if (m_dispThread.joinable())
        m_dispThread.join();
}

void MarquoRSS::stopDispRSS() {
    if (!isDisplayThreadRunning())
        return;
    int running = 1;
    m_dispRSSState.compare_exchange_strong(running, 2);
    {
        std::lock_guard lock(m_stopMutex);
        m_dispStop.request_stop();
    }
    waitForDisplayThreadEnd();
    joinDisplayThread();
    msgList.eraseDispNumber();
    renewControls();
}

void MarquoRSS::dispRSSThread() {
    const std::stop_token stop = dispStop();
    std::chrono::milliseconds emptyPause{0};
    while (m_dispRSSState.load() == 1) {
        m_passCount.fetch_add(1);
        onMainThread([this] {
            if (m_windows)
                m_windows->setDisplayButtonsEnabled(false, true);
        });
        msgList.activityLog().writeDispStartLog();
        const MessageList::ListPtr list = msgList.msgList();
        const auto count = static_cast<unsigned>(list ? list->size() : 0);
        bool stopped = false;
        while (static_cast<unsigned>(m_lastDispLine.load()) < count) {
            msgList.dispRSSDataWithIndex(m_lastDispLine.load());
            // Pushed messages come after the message on the board now, then the rotation goes on.
            if (m_dispRSSState.load() == 1)
                msgList.dispPushedMessages();
            // 2 is a stop asked for; 0 the board lost for good.
            if (m_dispRSSState.load() != 1) {
                stopped = true;
                break;
            }
            m_lastDispLine.fetch_add(1);
        }
        if (stopped)
            break;
        // An empty list would otherwise re-read at once, again and again.
        if (count == 0) {
            emptyPause = emptyPause.count() == 0
                             ? std::chrono::milliseconds(firstEmptyPassPause)
                             : std::min<std::chrono::milliseconds>(emptyPause * 2, longestEmptyPassPause);
            if (!waitEmptyPass(emptyPause))
                break;
        } else {
            emptyPause = std::chrono::milliseconds(0);
        }
        startReadRSS(stop);
    }
    m_dispRSSState.store(0);
    {
        std::lock_guard lock(m_endMutex);
        m_threadAlive.store(false);
    }
    m_ended.notify_all();
}

bool MarquoRSS::waitEmptyPass(std::chrono::milliseconds pause) {
    // An empty list still shows what is pushed: the pause is slept a poll step at a time.
    const std::stop_token stop = dispStop();
    const Clock::SteadyTime deadline = Clock::steadyNow() + pause;
    for (;;) {
        if (msgList.pushedMessages().hasDue())
            msgList.dispPushedMessages();
        const auto left = deadline - Clock::steadyNow();
        if (left <= Clock::SteadyTime::duration::zero())
            return m_dispRSSState.load() == 1;
        if (!Clock::sleepFor(std::min<std::chrono::nanoseconds>(left, pollStep), stop) ||
            m_dispRSSState.load() != 1)
            return false;
    }
}

void MarquoRSS::tabSetAndStartDispRSS() {
    if (m_windows)
        m_windows->selectTab(messageTab);
    startDispRSS();
}

void MarquoRSS::renewControls() {
    onMainThread([this] {
        if (!m_windows)
            return;
        // The thread, not the scroll: on the board the scroll pauses between messages while the
        // display goes on.
        // A display that is to start when the read ends can be stopped already.
        const bool displaying =
            isDisplaying() || isDisplayThreadRunning() || (m_readThread.joinable() && m_afterRead);
        m_windows->setDisplayButtonsEnabled(!displaying && msgList.messageCount() > 0, displaying);
        m_windows->setGetRSSButtonEnabled(!m_readThread.joinable());
    });
}

// ---- life cycle ----

void MarquoRSS::applicationDidFinishLaunching() {
    // The partners' start-up may fetch feeds whose names are not known yet: a quit signal cuts
    // those fetches short, so the queued quit is reached at once.
    const DocumentFetcher::StopScope quitScope(m_quitStop.get_token());
    if (m_windows)
        m_windows->showStartupWindow();
    setup.readPreferences();
    if (m_windows) {
        // The board's test waits up to 0.6 s for a silent board: off the main thread, so the
        // windows paint meanwhile. Nothing else starts before the answer, so the order stays.
        Setup::BoardProbe probe;
        std::atomic<bool> probed{false};
        std::thread prober([&] {
            probe = setup.probeBoard(setup.portNumber());
            probed.store(true);
        });
        m_windows->waitWhileStarting([&] { return probed.load(); });
        prober.join();
        setup.takeBoard(std::move(probe));
    } else {
        setup.takeBoard(setup.probeBoard(setup.portNumber()));
    }
    awakeFromNibx();
    // The feed list learns the names it lacks from the web: with windows on a helper thread, so
    // that the start-up window goes on drawing each address while its feed is fetched.
    if (m_windows)
        runWhileDrawing([this] { rssList.awakeFromNibx(); });
    else
        rssList.awakeFromNibx();
    msgList.awakeFromNibx();
    rssTimer.awakeFromNibx();
    if (m_windows)
        m_windows->closeStartupWindow();

    msgList.activityLog().writeStringLog(QStringLiteral("OrvantaRSS開始"));
    if (m_windows) {
        m_windows->selectTab(listTab);
        m_windows->createFontMenu();
        m_windows->createBoarderMenu();
    } else {
        // The menus hand the stored font and border to the board; without windows nothing else
        // would, and the board would draw with the driver's defaults.
        msgList.setFontName(msgList.fontName());
        msgList.setFontBoarder(msgList.fontBoarder());
    }
    setup.setUseNarrowFont(setup.useNarrowFont());
    if (m_windows && msgList.ledButtonState() == 1)
        actDrawerButton();

    outputLED.store(false);
    const bool ledWindowVisible = m_windows && m_windows->isLEDWindowVisible();
    if (setup.ledSystem()) {
        if (!ledWindowVisible) {
            outputLED.store(true);
            msgList.createProgressBar();
        }
    } else if (setup.virtualLED()) {
        if (m_windows && !ledWindowVisible) {
            m_windows->showLEDWindow();
            m_windows->setDrawerButtonState(true);
        }
    } else if (m_windows) {
        m_windows->closeLEDWindow();
    }

    const bool altHeld = m_altHeld ? m_altHeld() : isAltHeld();
    if (setup.dispAuto() && !m_noAuto && !altHeld && !m_quitStop.stop_requested())
        readThenDisplay();
}

void MarquoRSS::runWhileDrawing(const std::function<void()>& step) {
    QEventLoop drawing;
    std::thread helper([this, &step, &drawing] {
        const DocumentFetcher::StopScope quitScope(m_quitStop.get_token());
        step();
        QMetaObject::invokeMethod(&drawing, &QEventLoop::quit, Qt::QueuedConnection);
    });
    drawing.exec(QEventLoop::ExcludeUserInputEvents);
    // A quit ends every loop at once; the helper's fetches give up on it too.
    helper.join();
}

void MarquoRSS::awakeFromNibx() {
    if (m_windows) {
        m_windows->setStatusText(QString());
        m_windows->setDrawerButtonState(false);
        m_windows->setDescriptionButtonState(false);
    }
    renewControls();
    // Created at most once, even if this is called again.
    if (m_watchSleep && !m_sleepWatcher)
        m_sleepWatcher =
            std::make_unique<SleepWatcher>([this] { willSleepHandle(); }, [this] { didWakeHandle(); });
}

void MarquoRSS::applicationWillTerminate() {
    stopReadRSS();
    stopDispRSS();
    msgList.applicationWillTerminate();
    setup.applicationWillTerminate();
}

bool MarquoRSS::applicationShouldHandleReopen() {
    if (m_windows) {
        if (m_windows->isMainWindowVisible())
            m_windows->hideMainWindow();
        else
            m_windows->showMainWindow();
    }
    return true;
}

void MarquoRSS::willSleepHandle() {
    // A read of its own would otherwise go on into the sleep and show its results after it. A
    // display that was to follow it starts on waking, with the messages the read left in place.
    m_displayDueAtSleep = stopReadRSS();
    // Between two messages on the board the display thread goes on: it is not scrolling, so
    // there is nothing to resume, and the monotonic watch times stand still while it sleeps.
    const bool displaying = isDisplaying();
    if (displaying)
        stopDispRSS();
    displayedBefore.store(displaying);
    if (const auto ledSystem = setup.ledSystem())
        ledSystem->clear();
}

void MarquoRSS::didWakeHandle() {
    if (displayedBefore.load())
        startDispRSS();
    else if (std::exchange(m_displayDueAtSleep, false))
        tabSetAndStartDispRSS();
}

// ---- main window commands ----

void MarquoRSS::actGetRSS(Sender sender) {
    if (m_readThread.joinable()) {
        // The user's second press is refused; a timer's read of its own list follows this one.
        if (sender == Sender::Timer)
            afterRead([this] { actGetRSS(Sender::Timer); });
        return;
    }
    if (sender == Sender::User)
        rssList.delTempReader();
    const bool wasRunning = isDisplayThreadRunning();
    if (wasRunning)
        stopDispRSS();
    if (m_windows)
        m_windows->deselectMessages();
    readInBackground([this, wasRunning] {
        if (m_windows) {
            m_windows->scrollMessagesToTop();
            m_windows->selectTab(messageTab);
        }
        if (wasRunning)
            startDispRSS();
    });
    m_displayAfterRead = wasRunning;
}

void MarquoRSS::actStartDisp(Sender sender) {
    if (sender == Sender::User)
        rssList.delTempReader();
    tabSetAndStartDispRSS();
}

void MarquoRSS::actStopDisp(Sender /*sender*/) {
    rssList.delTempReader();
    // A display waiting for the read to end no longer starts; the read goes on.
    if (m_readThread.joinable() && m_afterRead) {
        m_afterRead = nullptr;
        m_displayAfterRead = false;
        renewControls();
    }
    stopDispRSS();
}

void MarquoRSS::actQuit() {
    stopReadRSS();
    stopDispRSS();
    if (const auto ledSystem = setup.ledSystem())
        ledSystem->clear();
    emit quitRequested(0);
}

// Toggles the virtual LED window. With a board present, opening the window takes the output away
// from the board and closing it gives it back; an open description moves to the drawer of the
// window now in use.
void MarquoRSS::actDrawerButton() {
    if (!m_windows)
        return;
    // The display is stopped for the switch, so one message is not split between two outputs.
    const bool wasRunning = m_dispRSSState.load() == 1;
    if (wasRunning)
        stopDispRSS();
    const bool descriptionOn = m_windows->descriptionButtonState();
    bool open = false;
    if (!m_windows->isLEDWindowVisible()) {
        if (setup.ledSystem())
            outputLED.store(false);
        if (descriptionOn) {
            m_windows->setDescriptionDrawerOpen(false);
            m_windows->setLEDDrawerOpen(true);
        } else {
            m_windows->setLEDDrawerOpen(false);
        }
        m_windows->showLEDWindow();
        m_windows->setDrawerButtonState(true);
        open = true;
    } else {
        if (setup.ledSystem())
            outputLED.store(true);
        m_windows->closeLEDWindow();
        m_windows->setDrawerButtonState(false);
        if (descriptionOn)
            m_windows->setDescriptionDrawerOpen(true);
    }
    if (wasRunning)
        startDispRSS();
    // Remembered so that the next launch can open the window again.
    msgList.setLEDButtonState(open ? 1 : 0);
}

// ---- the board link lost for good ----

void MarquoRSS::setDispRSSStateStopped() {
    // The display goes back to the board when it returns.
    if (isDisplayThreadRunning())
        m_displayedAtLoss.store(true);
    msgList.setDispRSSStateStopped();
}

void MarquoRSS::reopenFailed(const QString& message, const QString& text, const QString& button) {
    QMetaObject::invokeMethod(
        this,
        [this, message, text, button] {
            if (m_windows) {
                m_windows->alert(message, text, button);
            } else {
                SystemLog::write(QStringLiteral("MarquoRSS:reopenFailed: ") + message + u' ' + text);
            }
            // A sign that runs for months must outlive an unplugged cable: the run goes on and the
            // preferences look for the board again.
            outputLED.store(false);
            setup.boardLost();
        },
        Qt::QueuedConnection);
}

void MarquoRSS::boardDropped(bool displayed) {
    const bool onBoard = outputLED.exchange(false);
    if (!displayed)
        return;
    if (onBoard)
        m_displayedAtLoss.store(true);
    else
        startDispRSS();
}

void MarquoRSS::ledSystemChanged() {
    const bool resume = m_displayedAtLoss.exchange(false);
    if (!setup.ledSystem() || outputLED.load() || (m_windows && m_windows->isLEDWindowVisible())) {
        if (resume && setup.ledSystem())
            startDispRSS();
        return;
    }
    const bool wasRunning = isDisplayThreadRunning();
    if (wasRunning)
        stopDispRSS();
    outputLED.store(true);
    msgList.createProgressBar();
    if (wasRunning || resume)
        startDispRSS();
}
