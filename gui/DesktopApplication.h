#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/AppObjects.h"
#include "app/ControllerWindows.h"
#include "messages/ReadProgressListener.h"

class DefaultsStore;
class FeedListController;
class LEDWindow;
class MainWindow;
class MainWindowCommands;
class MessageListModel;
class MessageViewController;
class PreferencesController;
class QLocalServer;
class QLockFile;
class QTableView;
class QWidget;
class RSSListModel;
class StartupWindow;
class TimerTabController;

// The desktop application over one defaults store: the application's objects, its windows and
// the tab controllers, wired to each other. Start-up runs in the controller's order with these
// windows; every update the display thread causes reaches the windows as a queued call, and the
// virtual LED's frames are painted at most once per turn of the event loop, so the scrolling
// thread never waits for the screen. Main thread only.
//
// One instance per user: the first takes a lock file in the runtime folder and listens on a local
// socket beside it; a later launch asks it to bring its main window forward and ends.
class DesktopApplication : public QObject, public ControllerWindows, public ReadProgressListener {
    Q_OBJECT

public:
    // Where the windows' places are kept between runs (Qt's geometry, in base64).
    static inline const QString MainWindowGeometryKey = QStringLiteral("MainWindowGeometry");
    static inline const QString LEDWindowGeometryKey = QStringLiteral("LEDWindowGeometry");

    struct Options {
        bool noAuto = false;
        // The local socket's name; empty: instanceName().
        QString instanceName;
        // Tests: the keyboard at launch and the system's sleep notifications.
        std::function<bool()> altHeld;
        bool watchSleep = true;
        // Also serve the sign's web page there (empty: not).
        QString webAddress;
    };

    explicit DesktopApplication(DefaultsStore& store);
    DesktopApplication(DefaultsStore& store, Options options);
    // Stores the windows' places; the quit sequence is run() 's or quit()'s.
    ~DesktopApplication() override;

    // The socket of this user's running instance.
    static QString instanceName();
    // Claims the single-instance socket. False when another instance answered: it has been asked
    // to raise its main window, and this one should end.
    bool claimInstance();
    // Asks the instance listening on name to raise its main window; false when none answers.
    static bool raiseRunningInstance(const QString& name);

    // The start-up sequence with the windows.
    void launch();
    // launch(), the event loop until the user quits, then the quit sequence. Answers the exit code.
    int run();
    // The quit sequence: the windows' places stored, the display stopped, the closing log line.
    void terminate();

    AppObjects& objects() { return m_objects; }
    MarquoRSS& controller() { return m_objects.controller(); }
    MainWindow& mainWindow() { return *m_mainWindow; }
    LEDWindow& ledWindow() { return *m_ledWindow; }
    StartupWindow& startupWindow() { return *m_startupWindow; }
    MessageViewController& messageView() { return *m_messageView; }
    MainWindowCommands& commands() { return *m_commands; }
    FeedListController& feedList() { return *m_feedList; }
    TimerTabController& timerTab() { return *m_timerTab; }
    PreferencesController& preferences() { return *m_preferences; }

    // ---- ControllerWindows ----
    void showStartupWindow() override;
    void closeStartupWindow() override;
    void waitWhileStarting(const std::function<bool()>& done) override;
    void selectTab(const QString& identifier) override;
    void createFontMenu() override;
    void createBoarderMenu() override;
    void setStatusText(const QString& text) override;
    void setDisplayButtonsEnabled(bool startEnabled, bool stopEnabled) override;
    void setGetRSSButtonEnabled(bool enabled) override;
    void setCounterText(const QString& text) override;
    bool isLEDWindowVisible() const override;
    void showLEDWindow() override;
    void closeLEDWindow() override;
    void setDrawerButtonState(bool on) override;
    bool descriptionButtonState() const override;
    void setDescriptionButtonState(bool on) override;
    void setDescriptionDrawerOpen(bool open) override;
    void setLEDDrawerOpen(bool open) override;
    void deselectMessages() override;
    void scrollMessagesToTop() override;
    bool isMainWindowVisible() const override;
    void showMainWindow() override;
    void hideMainWindow() override;
    void alert(const QString& message, const QString& text, const QString& button) override;

    // ---- ReadProgressListener (the read may run on the display thread) ----
    void showStatus(const QString& text) override;
    void startProgress(int maximum) override;
    void setProgressValue(int value) override;
    void stopProgress() override;

signals:
    // A later launch asked this one to come forward.
    void raiseRequested();

private:
    void createControllers();
    void connectWindows();
    void connectDisplayUpdates();
    void restoreGeometry();
    void storeGeometry();
    void acceptInstanceConnection();
    // Maps and paints what was just shown, while start-up still holds the main thread.
    static void drawNow(QWidget* window);
    static void fitShortColumns(QTableView* view);
    // Runs fn on the main thread: at once when called there, else queued (never waited for).
    void onMainThread(std::function<void()> fn);
    // The virtual LED has a new frame; several before the next paint make one repaint.
    void ledFrameReady();
    void paintLEDFrame();
    void mainWindowClosed();
    void ledWindowClosed();
    void showAbout();

    DefaultsStore& m_store;
    Options m_options;
    AppObjects m_objects;
    std::unique_ptr<StartupWindow> m_startupWindow;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<LEDWindow> m_ledWindow;
    MessageListModel* m_messageModel = nullptr;
    RSSListModel* m_feedModel = nullptr;
    MessageViewController* m_messageView = nullptr;
    MainWindowCommands* m_commands = nullptr;
    FeedListController* m_feedList = nullptr;
    TimerTabController* m_timerTab = nullptr;
    PreferencesController* m_preferences = nullptr;
    std::unique_ptr<QLockFile> m_instanceLock;
    std::unique_ptr<QObject> m_webPage;
    QLocalServer* m_instanceServer = nullptr;
    std::atomic<bool> m_framePending{false};
    bool m_terminated = false;
    bool m_launched = false;
    // Set once the controller has asked to quit.
    std::optional<int> m_quitCode;
};
