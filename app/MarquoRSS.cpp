#include "app/MarquoRSS.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "app/ControllerWindows.h"
#include "board/MarquoSystem.h"
#include "platform/Clock.h"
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
    stopDispRSS();
    joinDisplayThread();
}

RSSList::Control& MarquoRSS::feedListControl() {
    return *m_feedListControl;
}

TimerActions& MarquoRSS::timerActions() {
    return *m_timerControl;
}

bool MarquoRSS::isAltHeld() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void MarquoRSS::setAltHeldQuery(std::function<bool()> query) {
    m_altHeld = std::move(query);
}

void MarquoRSS::setPollSleep(PollSleep sleep) {
    std::lock_guard lock(m_sleepMutex);
    m_pollSleep = std::move(sleep);
}

void MarquoRSS::setSoundPlay(SoundPlay play) {
    std::lock_guard lock(m_sleepMutex);
    m_soundPlay = std::move(play);
}

void MarquoRSS::pollSleep(std::chrono::milliseconds step) {
    PollSleep sleep;
    {
        std::lock_guard lock(m_sleepMutex);
        sleep = m_pollSleep;
    }
    if (sleep)
        sleep(step);
    else
        std::this_thread::sleep_for(step);
}

void MarquoRSS::onMainThread(std::function<void()> fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---- state ----

void MarquoRSS::setDispRSSState(int state) {
    m_dispRSSState.store(state);
}

bool MarquoRSS::isDisplaying() const {
    if (outputLED.load()) {
        const auto ledSystem = setup.ledSystem();
        return ledSystem && ledSystem->isRunning();
    }
    return isRunning();
}

bool MarquoRSS::isDisplayThreadRunning() const {
    return m_dispRSSState.load() != 0 || m_threadAlive.load();
}

// ---- commands ----

void MarquoRSS::startReadRSS() {
    m_lastDispLine.store(0);
    readRSSState.store(1);
    msgList.readRSSPages();
    rssList.renewTableView();
    msgList.renewTableView();
    readRSSState.store(0);
    if (setup.playFinishSound()) {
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
    renewControls();
}

void MarquoRSS::startDispRSS() {
    std::lock_guard lock(m_threadMutex);
    if (m_threadAlive.load() && m_dispRSSState.load() == 1)
        return;
    // A thread on its way out (a stop asked, or the board lost) is waited for, so two never
    // overlap.
    while (m_threadAlive.load())
        std::this_thread::sleep_for(pollStep);
    if (m_dispThread.joinable())
        m_dispThread.join();
    m_dispRSSState.store(1);
    m_threadAlive.store(true);
    m_dispThread = std::thread(&MarquoRSS::dispRSSThread, this);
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
    while (m_threadAlive.load())
        std::this_thread::sleep_for(pollStep);
    joinDisplayThread();
    msgList.eraseDispNumber();
    renewControls();
}

void MarquoRSS::dispRSSThread() {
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
        startReadRSS();
    }
    m_dispRSSState.store(0);
    m_threadAlive.store(false);
}

bool MarquoRSS::waitEmptyPass(std::chrono::milliseconds pause) {
    const Clock::SteadyTime deadline = Clock::steadyNow() + pause;
    while (m_dispRSSState.load() == 1) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::steadyNow());
        if (left.count() <= 0)
            return true;
        // An empty list still shows what is pushed.
        if (msgList.pushedMessages().hasDue()) {
            msgList.dispPushedMessages();
            continue;
        }
        pollSleep(std::min(left, std::chrono::milliseconds(pollStep)));
    }
    return false;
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
        const bool displaying = isDisplaying() || isDisplayThreadRunning();
        m_windows->setDisplayButtonsEnabled(!displaying && msgList.messageCount() > 0, displaying);
    });
}

// ---- life cycle ----

void MarquoRSS::applicationDidFinishLaunching() {
    if (m_windows)
        m_windows->showStartupWindow();
    setup.awakeFromNibx();
    awakeFromNibx();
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
    if (setup.dispAuto() && !m_noAuto && !altHeld) {
        startReadRSS();
        tabSetAndStartDispRSS();
    }
}

void MarquoRSS::awakeFromNibx() {
    if (m_windows) {
        m_windows->setStatusText(QString());
        m_windows->setDrawerButtonState(false);
        m_windows->setDescriptionButtonState(false);
    }
    renewControls();
    if (m_watchSleep && !m_sleepWatcher)
        m_sleepWatcher =
            std::make_unique<SleepWatcher>([this] { willSleepHandle(); }, [this] { didWakeHandle(); });
}

void MarquoRSS::applicationWillTerminate() {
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
    // Also between two messages on the board: a thread left running would go on sending to a
    // board blanked under it, its watch times running out while the machine sleeps.
    const bool displaying = isDisplaying() || isDisplayThreadRunning();
    if (displaying)
        stopDispRSS();
    displayedBefore.store(displaying);
    if (const auto ledSystem = setup.ledSystem())
        ledSystem->clear();
}

void MarquoRSS::didWakeHandle() {
    if (displayedBefore.load())
        startDispRSS();
}

// ---- main window commands ----

void MarquoRSS::actGetRSS(Sender sender) {
    if (sender == Sender::User)
        rssList.delTempReader();
    const bool wasRunning = isDisplayThreadRunning();
    if (wasRunning)
        stopDispRSS();
    if (m_windows)
        m_windows->deselectMessages();
    startReadRSS();
    if (m_windows) {
        m_windows->scrollMessagesToTop();
        m_windows->selectTab(messageTab);
    }
    if (wasRunning)
        startDispRSS();
}

void MarquoRSS::actStartDisp(Sender sender) {
    if (sender == Sender::User)
        rssList.delTempReader();
    tabSetAndStartDispRSS();
}

void MarquoRSS::actStopDisp(Sender /*sender*/) {
    rssList.delTempReader();
    stopDispRSS();
}

void MarquoRSS::actQuit() {
    stopDispRSS();
    if (const auto ledSystem = setup.ledSystem())
        ledSystem->clear();
    emit quitRequested(0);
}

void MarquoRSS::actDrawerButton() {
    if (!m_windows)
        return;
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
    msgList.setLEDButtonState(open ? 1 : 0);
}

// ---- the board link lost for good ----

void MarquoRSS::setDispRSSStateStopped() {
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
            emit quitRequested(1);
        },
        Qt::QueuedConnection);
}

void MarquoRSS::ledSystemChanged() {
    if (!setup.ledSystem() || outputLED.load() || (m_windows && m_windows->isLEDWindowVisible()))
        return;
    const bool wasRunning = isDisplayThreadRunning();
    if (wasRunning)
        stopDispRSS();
    outputLED.store(true);
    msgList.createProgressBar();
    if (wasRunning)
        startDispRSS();
}
