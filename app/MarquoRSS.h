#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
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
// thread asks with 2 and a stop request, the thread answers with 0). A pass over an empty list
// waits before the next re-read (30 s, doubling up to 5 min; a pass that shows a message starts it
// over) so an empty list does not flood the network and the logbook.
//
// A read that a command, the timer or the start-up asks for runs on a read thread of its own;
// its results reach the main thread through one queued call, so the window never waits for the
// network or the LED progress. Every wait of either thread ends at a stop request, and a fetch
// in flight is aborted, so stopping, sleep and quit act within about a second in any state.
//
// Lives on the main thread; the state queries may be called from any thread. The partners are not
// owned and must outlive the object. Without windows (setWindows never called, or null) every
// window step is skipped.
class MarquoRSS : public QObject, public MessageList::Control, public BoardHost, public DisplayControl {
    Q_OBJECT

public:
    // Who gave a read, start or stop command: only the user's drop a timer's temporary reader list.
    enum class Sender { User, Timer };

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
    // Anything but 1 also ends the display thread's waits at once.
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
    // Reads every enabled feed on the calling thread; returns when the new list is in place, or
    // false when stop cut the read short (the previous list stays).
    bool startReadRSS(std::stop_token stop = {});
    // Reads on the read thread and returns at once (the main thread only); then, unless the read
    // was cut short, selects the message tab and starts the display. While a read runs already,
    // the display follows that one.
    void readThenDisplay();
    // Cuts a read of the read thread short and waits for the thread (main thread); nothing when
    // none runs. A display that was to start after it does not: answers whether one was.
    bool stopReadRSS() override;
    // A quit signal arrived (any thread, at once): every read and wait gives up, so that the
    // main thread comes to the queued quit within about a second, even inside the start-up.
    void requestQuitStop();
    // Starts the display thread; nothing while one runs. A display being stopped is waited for;
    // while the read thread reads (main thread), the display starts once that read is applied.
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
    // Refused while a read runs; the read itself runs on the read thread.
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
    // A port change whose port did not open dropped the driver: as after a lost line, a display
    // that ran on the board waits for a board that answers; one on the virtual LED goes on.
    void boardDropped(bool displayed) override;

signals:
    // The application is to end with this exit code (after actQuit).
    void quitRequested(int exitCode);

private:
    class FeedListControl;
    class TimerControl;

    void dispRSSThread();
    // Sleeps one poll step at a time until the pause is over or a stop is asked; false on a stop.
    bool waitEmptyPass(std::chrono::milliseconds pause);
    std::stop_token dispStop() const override;
    // Starts the read thread; then runs on the main thread unless the read was cut short.
    void readInBackground(std::function<void()> then);
    void finishRead(unsigned generation, bool done);
    // The steps after readRSSPages: the tables, the state, the sound, the buttons.
    void readApplied(bool done);
    void playFinishSound();
    void waitForDisplayThreadEnd();
    // Runs step on a helper thread while the main thread's events (not the user's) go on.
    void runWhileDrawing(const std::function<void()>& step);
    // Runs fn once the read thread's read is applied (main thread).
    void afterRead(std::function<void()> fn);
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
    bool m_displayAfterRead = false;   // main thread: a display start waits for the read thread's read
    bool m_displayDueAtSleep = false;  // main thread: sleep cut such a read short
    std::atomic<int> m_passCount{0};

    ControllerWindows* m_windows = nullptr;
    bool m_noAuto = false;
    bool m_watchSleep = true;
    std::unique_ptr<FeedListControl> m_feedListControl;
    std::unique_ptr<TimerControl> m_timerControl;
    std::unique_ptr<SleepWatcher> m_sleepWatcher;

    std::function<bool()> m_altHeld;
    std::mutex m_sleepMutex;  // guards m_soundPlay
    SoundPlay m_soundPlay;
    std::mutex m_threadMutex;  // one display thread: guards m_dispThread and m_dispStop
    std::thread m_dispThread;
    mutable std::mutex m_stopMutex;  // guards m_dispStop, replaced only while no display thread lives
    std::stop_source m_dispStop;
    std::mutex m_endMutex;  // with m_ended: the display thread's end, told to its waiters
    std::condition_variable m_ended;

    // The read thread and what follows it; main thread only.
    std::thread m_readThread;
    std::stop_source m_readStop;
    unsigned m_readGeneration = 0;
    std::function<void()> m_afterRead;
    std::stop_source m_quitStop;
};
