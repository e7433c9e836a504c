/*
 * Drives a complete DesktopApplication through its widgets and checks what the user, the feed
 * server, the logbook, the store and the board would see. The fixture tests share one path:
 * settings() stores the preferences, build() opens the store and constructs the application,
 * launch() runs the start-up, and the test then clicks buttons or calls the controller. Reads and
 * the display go on after the call that began them, so what depends on them is polled with
 * AppHarness::waitFor instead of being asserted at once. The tests at the end leave the fixture
 * aside: one checks isDisplayAvailable() against environment variables, the others start the built
 * program as separate processes.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocalServer>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "WidgetsEnvironment.h"
#include "app/AppHarness.h"
#include "app/DesktopLauncher.h"
#include "board/PtyPeer.h"
#include "feeds/RSSReader.h"
#include "gui/DesktopApplication.h"
#include "gui/Dialogs.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/MessageViewController.h"
#include "gui/RSSTextField.h"
#include "gui/RSSView.h"
#include "gui/StartupWindow.h"
#include "platform/Localization.h"
#include "support/WaitUntil.h"

namespace {

// The whole desktop application on the offscreen platform: feeds on the loopback, a fresh home,
// the simulated board when a test starts one.
class DesktopApplicationTest : public ::testing::Test {
protected:
    // These three titles are the 3 rows that the tests below expect in the message table after a
    // read.
    void SetUp() override { h.serve("/a.xml", "Site A", {"First", "Second", "Third"}); }
    // The application was constructed from *h.store, so it is destroyed before the store; swapping
    // the two lines would pull the store away under a living application.
    void TearDown() override {
        app.reset();
        h.store.reset();
    }

    // Comes before build() in the tests, because build() creates the store from the defaults file.
    // The feed list is the single address that SetUp() serves.
    void settings(bool displayAuto, bool virtualLED) {
        h.storeSettings({"/a.xml"}, DefaultsRecord{{SetupKeys::DisplayAuto, displayAuto},
                                                   {SetupKeys::VirtualLED, virtualLED}});
    }

    // Constructs the application without starting it. Tests use the gap before launch() to set the
    // port variable or to claim the instance, and a second call after both pointers were reset
    // acts as a restart.
    void build() {
        h.store = std::make_unique<DefaultsStore>(h.home.defaultsPath());
        DesktopApplication::Options options;
        // A fixed answer keeps a key held on the real keyboard from changing what a click does.
        options.altHeld = [] { return false; };
        options.watchSleep = false;
        // The name lies in the temporary home, so a copy of the program running elsewhere on the
        // machine is not met. ASecondInstanceRaisesTheFirst and
        // ASocketLeftBehindByACrashDoesNotBlockTheNextStart build the same path by hand and must
        // be changed together with this line.
        options.instanceName = h.home.path() + "/instance";
        app = std::make_unique<DesktopApplication>(*h.store, options);
        MessageList& list = app->objects().messageList();
        // With no pause after a read, the tests that wait for the display do not spend their time
        // limit on it.
        list.setReadCompletePause(std::chrono::milliseconds(0));
        list.ledScroller().setStepClock(&h.stepClock);
    }

    MainWindow& window() { return app->mainWindow(); }
    MarquoRSS& control() { return app->controller(); }
    bool running() { return control().isDisplayThreadRunning(); }
    bool startEnabled() { return window().startDispButton()->isEnabled(); }
    bool stopEnabled() { return window().stopDispButton()->isEnabled(); }
    // The view's image is null until a first frame has been put into it, so this tells whether
    // anything was drawn, not what.
    bool ledPainted() { return !app->ledWindow().scrollView()->image().isNull(); }

    // Declared before app and so destroyed after it: the scroller holds the address of
    // h.stepClock, which must stay valid as long as the application lives.
    AppHarness h;
    // As long as this hook exists, alerts are recorded and answered by it. A real modal box would
    // stop the test, with nobody there to press a button.
    Dialogs::TestHook dialogs;
    std::unique_ptr<DesktopApplication> app;
};

// Counts the paint events that reach a window or a widget inside it.
class PaintCount : public QObject {
public:
    // The filter sits on the application object and not on the target, because a filter on the
    // window alone would miss the events sent to its child widgets.
    explicit PaintCount(QWidget* target) : m_target(target) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget check has to stand before the cast, since an application-wide filter also
        // sees events for objects that are no widgets. window() climbs to the top-level widget, so
        // a button inside the target counts and a separate window does not.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_target)
            ++paints;
        // False lets the event go on to its receiver; true would swallow it and the windows would
        // stay undrawn.
        return false;
    }
    // Atomic so that the reply handler of the simulated port can read it whatever thread it runs
    // on.
    std::atomic<int> paints{0};

private:
    QWidget* m_target;
};

TEST_F(DesktopApplicationTest, TheBoardIsTestedWhileTheMainWindowPaintsAndTheStartUpOrderStays) {
    // A port that exists and never answers: its test waits 0.5 s for the answer to "x" and 0.1 s
    // for one to "ver". The main thread's events run meanwhile, and the main window has painted.
    std::atomic<int> ticks{0};
    // -1 stands for a command that has not arrived yet. The handler stores a value just while it
    // finds a negative one, so a repeated command cannot overwrite the first reading.
    std::atomic<int> ticksAtX{-1};
    std::atomic<int> ticksAtVer{-1};
    std::atomic<int> paintsAtX{-1};
    // Declared before peer because the peer's handler reads it by reference; locals go in reverse
    // order, so the peer is gone first. It stays null until build() has made a window to watch.
    std::unique_ptr<PaintCount> painted;
    PtyPeer peer([&](const QByteArray& line) {
        if (line == "x" && ticksAtX.load() < 0) {
            ticksAtX.store(ticks.load());
            paintsAtX.store(painted ? painted->paints.load() : 0);
        }
        if (line == "ver" && ticksAtVer.load() < 0)
            ticksAtVer.store(ticks.load());
        return QByteArray();
    });
    settings(false, true);
    build();
    // Has to be set before launch(), where the ports are tested. It names the terminal of the peer
    // above, so no real serial port of the machine is touched.
    qputenv("ORVANTA_SERIAL_PORTS", peer.slavePathBytes());
    painted = std::make_unique<PaintCount>(&window());
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // At 5 ms, roughly 100 ticks fit into the 0.5 s wait for the first answer, which leaves ample
    // room on a slow machine for the later comparison to find at least one.
    tick.start(5);
    app->launch();

    ASSERT_TRUE(peer.waitForLines(2));
    // Exact order and content matter: the first two lines on the wire have to be these two
    // commands with nothing between them.
    EXPECT_EQ(peer.lines().mid(0, 2), QList<QByteArray>({"x", "ver"}));  // the wire as before
    // 0 would mean that the command came before the first paint, and -1 that it did not come at
    // all; both fail here.
    EXPECT_GT(paintsAtX.load(), 0) << "the main window paints before the board is tested";
    EXPECT_GT(ticksAtVer.load(), ticksAtX.load()) << "the main thread ran while the test waited";
    EXPECT_EQ(app->objects().setup().ledSystem(), nullptr);
    EXPECT_FALSE(control().isOutputLED());
    // The logbook's order as before: the board's line, then the start line.
    const QString log = h.logbook();
    const qsizetype noBoard = log.indexOf(QStringLiteral("LED電光掲示板がないのでモニター画面に出力"));
    // indexOf() gives -1 for a missing text, and -1 is smaller than any found position. Without
    // this check the order comparison below would pass with the board's line absent.
    ASSERT_GE(noBoard, 0) << log.toStdString();
    EXPECT_LT(noBoard, log.indexOf(QStringLiteral("OrvantaRSS開始")));
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(app->startupWindow().isVisible());
}

TEST_F(DesktopApplicationTest, StartUpWithTheBoardShowsTheMainWindowAndDisplaysOnTheBoard) {
    h.startBoard();
    settings(true, true);
    build();
    app->launch();

    EXPECT_FALSE(app->startupWindow().isVisible());
    EXPECT_FALSE(app->startupWindow().isIndicatorRunning());
    EXPECT_TRUE(window().isVisible());
    // A board answered: the virtual LED window stays closed even with VirtualLED on.
    EXPECT_FALSE(app->ledWindow().isVisible());
    EXPECT_FALSE(window().drawerButton()->isChecked());
    EXPECT_TRUE(control().isOutputLED());
    EXPECT_FALSE(window().fontSubMenu()->actions().isEmpty());
    EXPECT_FALSE(window().boarderSubMenu()->actions().isEmpty());
    EXPECT_TRUE(h.logbook().contains(QStringLiteral("OrvantaRSS開始")));
    // DisplayAuto: read (on the read thread), then the message tab and the display.
    ASSERT_TRUE(AppHarness::waitFor([&] { return running(); }));
    EXPECT_EQ(window().selectedTabIdentifier(), MainWindow::MessageIdentifier);
    EXPECT_EQ(window().msgListView()->model()->rowCount(), 3);
    EXPECT_TRUE(running());
    // The buttons are polled even though the display is already known to run, since they may
    // follow its state a little later.
    EXPECT_TRUE(AppHarness::waitFor([&] { return !startEnabled() && stopEnabled(); }));
    // Shows that text really reached the board; the running thread alone would not prove it.
    EXPECT_TRUE(AppHarness::waitFor([&] { return h.board->status().lines > 0; }));
    EXPECT_TRUE(AppHarness::waitFor([&] { return !window().presentMsgText()->text().isEmpty(); }));
}

TEST_F(DesktopApplicationTest, WithoutABoardTheVirtualLEDPreferenceOpensOrClosesItsWindow) {
    struct Case {
        bool virtualLED;
        bool windowOpen;
    };
    // Both settings pass through one test body, so the second pass also starts from the defaults
    // the first one left, with settings() called anew on top.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.virtualLED ? "VirtualLED on" : "VirtualLED off");
        settings(true, c.virtualLED);
        build();
        app->launch();
        EXPECT_TRUE(window().isVisible());
        // Window and button are compared with the same value because they have to agree: an open
        // window with an unpressed button would make the next click go the wrong way.
        EXPECT_EQ(app->ledWindow().isVisible(), c.windowOpen);
        EXPECT_EQ(window().drawerButton()->isChecked(), c.windowOpen);
        EXPECT_FALSE(control().isOutputLED());
        EXPECT_TRUE(AppHarness::waitFor([&] { return running(); }));
        if (c.windowOpen) {
            // The scrolling thread's frames reach the view.
            EXPECT_TRUE(AppHarness::waitFor([&] { return ledPainted(); }));
            // So does the text behind them, for a screen reader.
            EXPECT_TRUE(AppHarness::waitFor([&] {
                return !QAccessible::queryAccessibleInterface(app->ledWindow().scrollView())
                            ->text(QAccessible::Description)
                            .isEmpty();
            }));
        }
        // The next pass opens the same defaults file again, so the application and then its store
        // have to be gone by then.
        app.reset();
        h.store.reset();
    }
}

TEST_F(DesktopApplicationTest, ReadStartAndStopButtonsDriveTheControllerAndFollowItsState) {
    settings(false, true);
    build();
    app->launch();
    EXPECT_EQ(window().selectedTabIdentifier(), MainWindow::ListIdentifier);
    EXPECT_FALSE(running());
    EXPECT_FALSE(startEnabled());  // nothing read yet
    EXPECT_FALSE(stopEnabled());

    QTest::mouseClick(window().getRSSButton(), Qt::LeftButton);
    // waitFor() stops the test from going on before the read is over; the row count below would
    // otherwise be taken from a table that is still empty.
    ASSERT_TRUE(AppHarness::waitFor([&] { return !control().isReading(); }));
    EXPECT_EQ(window().selectedTabIdentifier(), MainWindow::MessageIdentifier);
    EXPECT_EQ(window().msgListView()->model()->rowCount(), 3);
    EXPECT_FALSE(running());  // a read alone starts nothing
    EXPECT_TRUE(AppHarness::waitFor([&] { return startEnabled() && !stopEnabled(); }));

    QTest::mouseClick(window().startDispButton(), Qt::LeftButton);
    // Checked without waiting, so the display thread has to be started by the time the click's
    // handler returns. The buttons, in contrast, are given time to follow.
    EXPECT_TRUE(running());
    EXPECT_TRUE(AppHarness::waitFor([&] { return !startEnabled() && stopEnabled(); }));
    EXPECT_TRUE(AppHarness::waitFor([&] { return ledPainted(); }));

    QTest::mouseClick(window().stopDispButton(), Qt::LeftButton);
    // The stop is equally immediate: once the click returns, the thread must be reported as ended.
    EXPECT_FALSE(running());
    EXPECT_TRUE(AppHarness::waitFor([&] { return startEnabled() && !stopEnabled(); }));
    // Stopping also clears the text of the message on display, so the window does not go on naming
    // a message that is no longer shown.
    EXPECT_TRUE(AppHarness::waitFor([&] { return window().presentMsgText()->text().isEmpty(); }));
}

TEST_F(DesktopApplicationTest, TheTabsShowWhatThePartnersReadAtStartUp) {
    h.startBoard();
    settings(false, false);
    build();
    app->launch();
    // The control is looked up by tab and object name, and a wrong name or type shows up as a null
    // pointer. The ASSERT below stops the test before that pointer is used.
    const auto* dispAuto = window().tabControl<QCheckBox>(MainWindow::SetupIdentifier, "dispAuto");
    ASSERT_NE(dispAuto, nullptr);
    EXPECT_FALSE(dispAuto->isChecked());
    const auto* ports = window().tabControl<QComboBox>(MainWindow::SetupIdentifier, "portNumber");
    ASSERT_NE(ports, nullptr);
    const QStringList names = app->objects().setup().portNames();
    // An empty list would make first() below invalid, so the test ends here in that case.
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(ports->count(), names.size());
    EXPECT_EQ(ports->currentText(), names.first());
    EXPECT_EQ(window().rssListView()->model()->rowCount(), 1);
    EXPECT_NE(window().timerView()->model(), nullptr);
    // The start-up window named each feed while its reader was made.
    EXPECT_EQ(app->startupWindow().accessField()->text(), h.server.url("/a.xml"));
}

TEST_F(DesktopApplicationTest, TheStartUpWindowGoesOnDrawingWhileAFeedIsFetchedForItsName) {
    // No name yet: the start-up fetches the feed, which answers after a while.
    settings(false, true);
    {
        // Replaces the feed list with a record that has an address but no name, which forces the
        // fetch. The inner scope ends this store before build() opens another one on the same
        // file.
        DefaultsStore file(h.home.defaultsPath());
        file.setObject(RSSList::SiteAddressesKey,
                       QVariantList{toVariant(DefaultsRecord{
                           {RSSList::ValidateKey, true}, {RSSList::AddressKey, h.server.url("/a.xml")}})});
        file.flush();
    }
    // Marks the time between the arrival of the request and its answer. The timer counts nothing
    // outside it, so ticks before the fetch cannot make the test pass.
    std::atomic<bool> fetching{false};
    std::atomic<int> ticksWhileFetching{0};
    const QByteArray feed = AppHarness::rss20("Site A", {"First"});
    // The answer is held until the main thread has drawn a tick: a start-up that waited for the
    // fetch would hold it the whole 20 s.
    h.server.setHandler("/a.xml", [&](const HttpTestServer::Request&) {
        fetching = true;
        // The 20 s limit lets a blocked start-up fail through the expectations below instead of
        // hanging for good: the tick count would still be 0 when the wait gives up.
        waitUntil([&] { return ticksWhileFetching.load() > 0; }, std::chrono::seconds(20));
        fetching = false;
        return HttpTestServer::Reply{200, "application/rss+xml", feed, {}};
    });
    build();
    // A plain QString is enough because the timer's slot and the check after launch() both run on
    // the main thread; the server's handler does not touch it.
    QString shownWhileFetching;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!fetching)
            return;
        ++ticksWhileFetching;
        shownWhileFetching = app->startupWindow().accessField()->text();
    });
    tick.start(10);
    app->launch();
    // One fetch has to do for the name. A second hit would mean that the start-up asks for the
    // same feed twice.
    EXPECT_EQ(h.server.hits("/a.xml"), 1);
    EXPECT_GT(ticksWhileFetching.load(), 0) << "the main thread waited for the fetch";
    EXPECT_EQ(shownWhileFetching, h.server.url("/a.xml"));
    // The stored record had no name, so this one can have come just from the title in the fetched
    // feed.
    EXPECT_EQ(app->objects().rssList().feedAtIndex(0)->name().value_or(QString()), QStringLiteral("Site A"));
}

TEST_F(DesktopApplicationTest, ClosingTheMainWindowQuitsUnlessTheVirtualLEDWindowStaysOpen) {
    settings(false, true);
    build();
    app->launch();
    // The spy stands between launch and the first close, so its count covers exactly the two
    // closes below.
    QSignalSpy quit(&control(), &MarquoRSS::quitRequested);
    ASSERT_TRUE(app->ledWindow().isVisible());
    window().close();
    // The virtual LED window is still open, so closing the main one must not ask to quit.
    EXPECT_EQ(quit.count(), 0);
    // The last window gone: the application ends.
    app->ledWindow().close();
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(DesktopApplicationTest, TheTimersTemporaryListSurvivesItsOwnCommandsButNotTheButtons) {
    settings(false, true);
    build();
    app->launch();
    RSSList& feeds = app->objects().rssList();
    // The temporary list is set by hand here, in place of a timer entry that would do it.
    feeds.setTempReader(h.server.url("/a.xml"));
    // Same command as the button gives, but with the timer named as sender; that difference
    // decides whether the temporary list is kept.
    control().actGetRSS(MarquoRSS::Sender::Timer);
    ASSERT_TRUE(AppHarness::waitFor([&] { return !control().isReading(); }));
    EXPECT_TRUE(feeds.hasTempReader());
    QTest::mouseClick(window().getRSSButton(), Qt::LeftButton);
    // Checked before the read is over: the click itself drops the temporary list, so the read it
    // starts already works on the full one.
    EXPECT_FALSE(feeds.hasTempReader());
    // Lets the read come to its end before TearDown() takes the application away.
    EXPECT_TRUE(AppHarness::waitFor([&] { return !control().isReading(); }));
}

TEST_F(DesktopApplicationTest, WhileAReadRunsTheWindowAnswersItsButtonIsOffAndQuitCutsTheReadShort) {
    settings(false, true);
    build();
    app->launch();
    // A first complete read provides the three rows and the stored messages that the interrupted
    // read must leave as they are.
    QTest::mouseClick(window().getRSSButton(), Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitFor([&] { return !control().isReading(); }));
    ASSERT_EQ(window().msgListView()->model()->rowCount(), 3);
    // A snapshot of what the first read saved, compared at the end.
    const QVariant stored = h.store->object(MessageList::LastRSSMessagesKey);

    // A feed that trickles in: the read goes on while the event loop turns.
    h.server.setTrickle("/a.xml");
    QTest::mouseClick(window().getRSSButton(), Qt::LeftButton);
    EXPECT_TRUE(control().isReading());
    EXPECT_FALSE(window().getRSSButton()->isEnabled());
    QTest::mouseClick(window().getRSSButton(), Qt::LeftButton);  // refused
    // The hits are a running total: the first read made 1, the trickling one makes 2. A 3 would
    // show that the refused click had started another read.
    EXPECT_TRUE(AppHarness::waitFor([&] { return h.server.hits("/a.xml") == 2; }));
    // Gives a wrongly queued third read the chance to run before the count is taken again.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.server.hits("/a.xml"), 2);

    QSignalSpy quit(&control(), &MarquoRSS::quitRequested);
    control().actQuit();
    // Nothing is waited for from here on. When actQuit() returns, the quit must have been
    // requested, the read ended and the button given back.
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FALSE(control().isReading());
    EXPECT_TRUE(window().getRSSButton()->isEnabled());
    // The interrupted read must not replace anything: the old rows stay in the table and the old
    // messages in the store, with no half-read list in either.
    EXPECT_EQ(window().msgListView()->model()->rowCount(), 3);
    EXPECT_EQ(h.store->object(MessageList::LastRSSMessagesKey), stored);
}

// Option + double click with no row selected starts past the end: the feeds are read again
// before the first message shows.
TEST_F(DesktopApplicationTest, AltDoubleClickWithNoRowSelectedReadsBeforeTheFirstMessage) {
    settings(false, true);
    build();
    app->launch();
    QTest::mouseClick(window().getRSSButton(), Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitFor([&] { return !control().isReading(); }));
    ASSERT_EQ(window().msgListView()->model()->rowCount(), 3);
    // Taken after the first read, as the base for the one additional fetch expected below.
    const int reads = h.server.hits("/a.xml");
    std::atomic<int> readsAtFirstText{-1};
    // Direct, so the lambda runs inside the emit, on the emitting thread. A queued call would look
    // at the hit count later, when it could have changed.
    QObject::connect(
        &app->objects().messageList(), &MessageList::showTextStarted, &app->objects().messageList(),
        [&] {
            // compare_exchange_strong() writes the hit count if the value is still -1, so just the
            // first text is recorded. On failure it overwrites unset with the value it found,
            // which is why unset is a fresh local in each call.
            int unset = -1;
            readsAtFirstText.compare_exchange_strong(unset, h.server.hits("/a.xml"));
        },
        Qt::DirectConnection);
    window().msgListView()->clearSelection();
    // With three rows, 2 is the index of the last one, so the next line would be 3 and no such row
    // exists.
    control().setLastDispLine(2);

    // The flag is passed directly as true, because the altHeld option set in build() answers
    // false.
    app->messageView().actDoubleClickListView(true);
    EXPECT_TRUE(AppHarness::waitFor([&] { return readsAtFirstText.load() >= 0; }));
    // Exactly one fetch more than before. An unchanged count would mean that an old message was
    // shown before the feeds were read again.
    EXPECT_EQ(readsAtFirstText.load(), reads + 1);
}

TEST_F(DesktopApplicationTest, AboutIsAnInformationWithVersionLicenceAndFontCredits) {
    settings(false, false);
    build();
    app->launch();
    window().menuAction("actAbout")->trigger();
    // Stops the test when no alert was recorded, since first() on an empty list is not allowed.
    ASSERT_EQ(dialogs.alerts.size(), 1);
    const Dialogs::Alert& about = dialogs.alerts.first();
    EXPECT_EQ(about.kind, Dialogs::Kind::Information);
    EXPECT_EQ(about.messageText, "OrvantaRSS");
    for (const QString& part :
         {QStringLiteral(ORVANTA_VERSION), Localization::localizedString("AboutDescription"),
          QStringLiteral("MIT"), QStringLiteral("Shinonome"), QStringLiteral("IPA")})
        EXPECT_TRUE(about.informativeText.contains(part)) << qPrintable(part);
}

TEST_F(DesktopApplicationTest, TheVirtualLEDSwitchMovesARunningDisplayBetweenBoardAndWindow) {
    h.startBoard();
    settings(true, true);
    build();
    app->launch();
    ASSERT_TRUE(control().isOutputLED());
    ASSERT_TRUE(AppHarness::waitFor([&] { return running(); }));

    QTest::mouseClick(window().drawerButton(), Qt::LeftButton);
    EXPECT_TRUE(app->ledWindow().isVisible());
    EXPECT_TRUE(window().drawerButton()->isChecked());
    EXPECT_FALSE(control().isOutputLED());
    // Asserted without a wait: the click has to return with the display running again on its new
    // output.
    EXPECT_TRUE(running());  // stopped for the switch and started again
    EXPECT_TRUE(AppHarness::waitFor([&] { return ledPainted(); }));
    // The choice is stored at the moment of the switch, 1 for the window here and 0 for the board
    // after the close below.
    EXPECT_EQ(h.store->integerForKey(MessageList::LEDButtonStateKey), 1);

    // The window's own close button switches back as the button does.
    app->ledWindow().close();
    EXPECT_FALSE(app->ledWindow().isVisible());
    EXPECT_FALSE(window().drawerButton()->isChecked());
    EXPECT_TRUE(control().isOutputLED());
    EXPECT_TRUE(running());
    EXPECT_EQ(h.store->integerForKey(MessageList::LEDButtonStateKey), 0);
    EXPECT_TRUE(window().isVisible());  // the main window is still there: no quit
}

TEST_F(DesktopApplicationTest, ASecondInstanceRaisesTheFirst) {
    settings(false, false);
    build();
    // Claimed before launch(), so the socket is already listening when the second instance looks
    // for it.
    ASSERT_TRUE(app->claimInstance());
    app->launch();
    // Hidden on purpose: if the window is visible at the end, the second instance's call must have
    // brought it back.
    window().hide();

    // A second launch against the same socket is told to end; the first comes forward.
    DesktopApplication::Options options;
    options.instanceName = h.home.path() + "/instance";
    options.watchSleep = false;
    {
        // Shares the first one's store and lives just for this block. Its claim fails because the
        // first instance answers on the socket.
        DesktopApplication second(*h.store, options);
        EXPECT_FALSE(second.claimInstance());
    }
    // The request arrives through the event loop of the first instance, so it needs time to be
    // handled.
    EXPECT_TRUE(AppHarness::waitFor([&] { return window().isVisible(); }));
}

TEST_F(DesktopApplicationTest, ASocketLeftBehindByACrashDoesNotBlockTheNextStart) {
    settings(false, false);
    const QString name = h.home.path() + "/instance";
    {
        // A file where the socket was, with nobody listening.
        QFile stale(name);
        // Opening for writing creates the file, and the end of the block closes it. A Unix socket
        // cannot be bound to a path that already exists, so claiming has to get past this
        // leftover.
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    build();
    EXPECT_TRUE(app->claimInstance());
    // A connection that is answered proves that somebody really listens under the name now, which
    // the true from claimInstance() alone would not show.
    EXPECT_TRUE(DesktopApplication::raiseRunningInstance(name));
}

TEST_F(DesktopApplicationTest, WindowPlacesSurviveARestart) {
    settings(false, false);
    build();
    app->launch();
    window().setGeometry(120, 90, 820, 610);
    app->ledWindow().move(300, 700);
    // The places are read back instead of comparing with the numbers above, because a window may
    // adjust a requested size or position.
    const QRect mainPlace = window().geometry();
    const QPoint ledPlace = app->ledWindow().pos();
    // Dropping both is the end of the first run. The second build() makes a new store, so the
    // places can come just from what was saved.
    app.reset();
    h.store.reset();

    build();
    app->launch();
    EXPECT_EQ(window().geometry(), mainPlace);
    EXPECT_EQ(app->ledWindow().pos(), ledPlace);
}

TEST_F(DesktopApplicationTest, StoredGeometryThatIsNotOneLeavesTheWindowsTheirOwn) {
    settings(false, false);
    {
        // Written and flushed before build(), so the start-up finds this value where it expects a
        // saved geometry.
        DefaultsStore file(h.home.defaultsPath());
        file.setObject(DesktopApplication::MainWindowGeometryKey, QStringLiteral("bm90IGEgZ2VvbWV0cnk="));
        file.flush();
    }
    build();
    app->launch();
    EXPECT_TRUE(window().isVisible());
    // A loose lower bound: the window must have kept a usable size, whatever its own default is.
    EXPECT_GT(window().width(), 100);
}

TEST(DesktopLauncherTest, ADisplayIsThereWhenOneIsNamedAndThePlatformDrawsOnScreen) {
    // One row per combination: the platform, the named display, the force switch and the answer
    // expected for them.
    struct Case {
        const char* platform;
        const char* display;
        const char* force;
        bool available;
    };
    // The force switch wins even on offscreen with no display. Without it a display must be named
    // and the platform must draw on screen: ":5" counts with "xcb" or with no platform given, but
    // not with "offscreen" or "minimal".
    const Case cases[] = {
        {"offscreen", ":5", "", false}, {"offscreen", "", "1", true}, {"", "", "", false},
        {"", ":5", "", true},           {"xcb", ":5", "", true},      {"minimal", ":5", "", false},
    };
    // The environment belongs to the whole process, so the values are kept and put back for the
    // tests that run afterwards.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("ORVANTA_FORCE_WINDOW")};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + "|" + c.display + "|" + c.force);
        // An empty entry sets the variable to an empty string and does not remove it, so the row
        // of empty strings also checks that an empty DISPLAY counts as none.
        qputenv("QT_QPA_PLATFORM", c.platform);
        qputenv("DISPLAY", c.display);
        // Removed in each pass, so that a Wayland session on the machine cannot turn an expected
        // false into true.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("ORVANTA_FORCE_WINDOW", c.force);
        EXPECT_EQ(isDisplayAvailable(), c.available);
    }
    qputenv("QT_QPA_PLATFORM", saved[0]);
    qputenv("DISPLAY", saved[1]);
    qputenv("WAYLAND_DISPLAY", saved[2]);
    qputenv("ORVANTA_FORCE_WINDOW", saved[3]);
}

// The program itself: with windows asked for, a second launch ends at once with 0 and the first
// ends cleanly on SIGTERM with the closing log line.
TEST(DesktopProgramTest, ASecondLaunchEndsAndTheFirstQuitsOnSigterm) {
    TempHome home;
    QTemporaryDir runtime;
    {
        // Turns the log on and places it in the temporary home. The block ends this store before
        // the program opens the same file.
        DefaultsStore file(home.defaultsPath());
        file.setBool(SetupKeys::LogSystem, true);
        file.setObject(SetupKeys::LogFilePath, home.path() + "/Logbook.txt");
        file.flush();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVANTA_FORCE_WINDOW", "1");
    // The instance socket is created in this directory, so a private one keeps a copy the user has
    // running out of the test.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // Names a port that does not exist, so no real device is tested.
    env.insert("ORVANTA_SERIAL_PORTS", home.path() + "/no-board");
    const QString program = QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {"--no-auto"});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = runtime.path() + "/orvanta-rss.instance";
    // The socket's file is the sign that the first launch has claimed the instance. Starting the
    // second earlier would leave open which of the two wins, as the next test does on purpose.
    ASSERT_TRUE(AppHarness::waitFor([&] { return QFile::exists(socket); }, std::chrono::seconds(30)));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {"--no-auto"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));
    // The first must have survived the second's call.
    EXPECT_EQ(first.state(), QProcess::Running);

    // On Unix terminate() sends SIGTERM, and the normal exit with code 0 below shows that the
    // program handles the signal instead of being killed by it.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    QFile log(home.path() + "/Logbook.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The logbook is written in Shift JIS, so it has to be decoded before the Japanese text can be
    // found.
    EXPECT_TRUE(ShiftJis::decode(log.readAll()).contains(QStringLiteral("OrvantaRSS終了")));
}

// Launches at the same moment: of each pair exactly one stays, whichever it is.
TEST(DesktopProgramTest, TwoLaunchesAtOnceLeaveExactlyOne) {
    // 20 pairs in groups of 5 make 4 batches with 10 processes at a time: enough tries to meet the
    // race without flooding the machine.
    constexpr int pairs = 20;
    constexpr int pairsAtOnce = 5;
    const QString program = QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss");
    // The members are destroyed in reverse order, so the processes go before the directories they
    // work in. That also holds when an ASSERT leaves the test early.
    struct Pair {
        std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
        std::unique_ptr<QTemporaryDir> runtime = std::make_unique<QTemporaryDir>();
        std::unique_ptr<QProcess> launches[2] = {std::make_unique<QProcess>(), std::make_unique<QProcess>()};
    };
    for (int batch = 0; batch < pairs / pairsAtOnce; ++batch) {
        std::vector<Pair> running(pairsAtOnce);
        for (Pair& pair : running) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("ORVANTA_FORCE_WINDOW", "1");
            // Home and runtime directory belong to one pair, so its two launches compete with each
            // other and not with the other pairs.
            env.insert("HOME", pair.home->path());
            env.insert("XDG_CONFIG_HOME", pair.home->path() + "/.config");
            env.insert("XDG_RUNTIME_DIR", pair.runtime->path());
            env.insert("ORVANTA_SERIAL_PORTS", pair.home->path() + "/no-board");
            for (auto& launch : pair.launches) {
                launch->setProcessEnvironment(env);
                // start() does not wait for the process, so the second launch follows at once and
                // the two really race for the socket.
                launch->start(program, {"--no-auto"});
            }
        }
        for (Pair& pair : running) {
            const QString socket = pair.runtime->path() + "/orvanta-rss.instance";
            // One of the two ends, saying why; the other answers on the socket.
            ASSERT_TRUE(AppHarness::waitFor(
                [&] {
                    return pair.launches[0]->state() == QProcess::NotRunning ||
                           pair.launches[1]->state() == QProcess::NotRunning;
                },
                std::chrono::seconds(60)));
            // If launch 0 is still running, ended is 1 and the winner is launches[0]. If both had
            // ended, ended is 0 and the winner's Running check below fails.
            const int ended = pair.launches[0]->state() == QProcess::NotRunning ? 0 : 1;
            QProcess& loser = *pair.launches[ended];
            QProcess& winner = *pair.launches[1 - ended];
            EXPECT_EQ(loser.exitCode(), 0);
            EXPECT_TRUE(loser.readAllStandardError().contains("already running"));
            // Repeated for up to 30 s, because the winner may not be answering yet at the moment
            // the loser has gone.
            EXPECT_TRUE(AppHarness::waitFor([&] { return DesktopApplication::raiseRunningInstance(socket); },
                                            std::chrono::seconds(30)));
            EXPECT_EQ(winner.state(), QProcess::Running);
            winner.terminate();
            ASSERT_TRUE(winner.waitForFinished(30000));
            EXPECT_EQ(winner.exitCode(), 0);
        }
    }
}

}  // namespace
