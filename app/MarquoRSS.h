#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "board/BoardHost.h"
#include "feeds/RSSList.h"
#include "messages/MessageList.h"
#include "settings/DisplayControl.h"
#include "settings/TimerActions.h"

class ControllerWindows;
class RSSTimer;
class Setup;
class SleepWatcher;

// The application controller: runs the start-up in its fixed order, chooses where the messages
// go (the board or the virtual LED), owns the read and display states and the display thread, and
// answers sleep, wake and quit.
//
// The display thread walks the message list one message at a time and re-reads the feeds at the
// end of every pass. At most one display thread exists; stopDispRSS is a handshake (the main
// thread asks with 2, the thread answers with 0) polled every 0.1 s. A pass over an empty list
// waits before the next re-read (30 s, doubling up to 5 min; a pass that shows a message starts it
// over) so an empty list does not flood the network and the logbook; that wait notices a stop at
// its next poll.
//
// Lives on the main thread; the state queries may be called from any thread. The partners are not
// owned and must outlive the object. Without windows (setWindows never called, or null) every
// window step is skipped.
class MarquoRSS : public QObject, public MessageList::Control, public BoardHost, public DisplayControl {
    Q_OBJECT

public:
    // Who gave a read, start or stop command: only the user's drop a timer's temporary reader list.
    enum class Sender { User, Timer };

    // The waits of the display thread and of stopDispRSS: one poll step, on the monotonic clock.
    using PollSleep = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds pollStep{100};
    static constexpr std::chrono::seconds firstEmptyPassPause{30};
    static constexpr std::chrono::seconds longestEmptyPassPause{300};

    MarquoRSS(RSSList& rssList, MessageList& msgList, Setup& setup, RSSTimer& rssTimer,
              QObject* parent = nullptr);
    // Stops the display thread.
    ~MarquoRSS() override;

    void setWindows(ControllerWindows* windows) { m_windows = windows; }
    ControllerWindows* windows() const { return m_windows; }
    // Skips the automatic read and display of this launch, as Alt held at launch does.
    void setNoAuto(bool noAuto) { m_noAuto = noAuto; }
    // Alt held at launch; asked only when a GUI application exists.
    static bool isAltHeld();
    // Tests: how the display thread sleeps one poll step (Clock::steadyNow() is the time).
    void setPollSleep(PollSleep sleep);
    // Tests: stands in for the keyboard at launch.
    void setAltHeldQuery(std::function<bool()> query);
    // Plays the finish sound; never waits. The default is SoundPlayer::play.
    using SoundPlay = std::function<bool(const QString& name, double volume)>;
    void setSoundPlay(SoundPlay play);
    // Whether to follow the system's sleep and wake (logind); on by default.
    void setWatchSleep(bool on) { m_watchSleep = on; }

    // The feed list and the timer schedule talk to the controller through these.
    RSSList::Control& feedListControl();
    TimerActions& timerActions();

    // ---- state ----
    bool isReading() const { return readRSSState.load() == 1; }
    bool isRunning() const { return dispRSSState() == 1; }
    bool isDispBreak() const override { return dispRSSState() == 2; }
    int dispRSSState() const override { return m_dispRSSState.load(); }
    void setDispRSSState(int state) override;
    bool isOutputLED() const override { return outputLED.load(); }
    void setOutputLED(bool on) { outputLED.store(on); }
    int lastDispLine() const { return m_lastDispLine.load(); }
    void setLastDispLine(int line) { m_lastDispLine.store(line); }
    // The display ran when the machine went to sleep.
    bool wasDisplayingBeforeSleep() const { return displayedBefore.load(); }
    // On the board: the board scrolls now (false between messages and during the re-read). On
    // the virtual LED: isRunning.
    bool isDisplaying() const;
    // The display thread exists (dispRSSState is not 0, or the thread has not ended yet): what
    // the commands that stop the display before they act must test.
    bool isDisplayThreadRunning() const;
    // Passes the display thread has begun since start-up (tests).
    int passCount() const { return m_passCount.load(); }

    // ---- commands ----
    // Reads every enabled feed on the calling thread; returns when the new list is in place.
    void startReadRSS();
    // Starts the display thread; nothing while one runs. A display being stopped is waited for.
    void startDispRSS() override;
    // Asks the display thread to stop and waits for it; nothing when none runs.
    void stopDispRSS() override;
    void tabSetAndStartDispRSS();
    void renewControls();

    // Start-up: the start-up window, the partners' start-up steps in their order, the first log
    // line, the output, and the automatic read and display.
    void applicationDidFinishLaunching();
    void awakeFromNibx();
    // Quit: the display stopped, the closing log line, the logbook closed.
    void applicationWillTerminate();
    // The icon click: hides a visible main window, else brings it forward. Always true.
    bool applicationShouldHandleReopen();
    void willSleepHandle();
    void didWakeHandle();

    // ---- main window commands ----
    void actGetRSS(Sender sender = Sender::User);
    void actStartDisp(Sender sender = Sender::User);
    void actStopDisp(Sender sender = Sender::User);
    // The display stopped, the board blanked, then quit() (the application ends).
    void actQuit();
    // Opens or closes the virtual LED window; the display moves with it.
    void actDrawerButton();

    // ---- the board link lost for good ----
    void setDispRSSStateStopped() override;
    void reopenFailed(const QString& message, const QString& text, const QString& button) override;
    // A board found after start-up, or back after its line was lost, takes the messages unless
    // the virtual LED window is open; a display that the loss stopped starts again.
    void ledSystemChanged();

signals:
    // The application is to end with this exit code (after actQuit).
    void quitRequested(int exitCode);

private:
    class FeedListControl;
    class TimerControl;

    void dispRSSThread();
    // Sleeps one poll step at a time until the pause is over or a stop is asked; false on a stop.
    bool waitEmptyPass(std::chrono::milliseconds pause);
    void pollSleep(std::chrono::milliseconds step);
    // Runs fn on the main thread: at once when called there, else queued.
    void onMainThread(std::function<void()> fn);
    void joinDisplayThread();

    RSSList& rssList;
    MessageList& msgList;
    Setup& setup;
    RSSTimer& rssTimer;

    // The two fields with queries of their own name carry the prefix.
    std::atomic<int> readRSSState{0};
    std::atomic<int> m_dispRSSState{0};
    std::atomic<bool> outputLED{false};
    std::atomic<int> m_lastDispLine{0};
    std::atomic<bool> displayedBefore{false};
    std::atomic<bool> m_threadAlive{false};
    std::atomic<bool> m_displayedAtLoss{false};  // the board's line was lost while the display ran
    std::atomic<int> m_passCount{0};

    ControllerWindows* m_windows = nullptr;
    bool m_noAuto = false;
    bool m_watchSleep = true;
    std::unique_ptr<FeedListControl> m_feedListControl;
    std::unique_ptr<TimerControl> m_timerControl;
    std::unique_ptr<SleepWatcher> m_sleepWatcher;

    std::function<bool()> m_altHeld;
    std::mutex m_sleepMutex;  // guards m_pollSleep and m_soundPlay
    PollSleep m_pollSleep;
    SoundPlay m_soundPlay;
    std::mutex m_threadMutex;  // one display thread: guards m_dispThread
    std::thread m_dispThread;
};
