/*
 * Runs the preferences against simulated boards on port paths in a temporary directory, to check
 * how a board is found, tested, configured, exchanged for another and given up. ports() sets the
 * list of paths that a port number indexes, startBoard() puts a simulator on one of them, and
 * started() wires a Prefs and starts it. What the code did is then read from the lines the
 * simulator received, from the stored settings and from the driver. Display and search work
 * alongside the test, so the tests wait for a condition instead of sleeping for a guessed time,
 * and the pauses of the search run on a fake clock. A board found by the search arrives through
 * the event loop, so the program has its own main.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>

#include "board/BoardFakes.h"
#include "board/MarquoSystem.h"
#include "boardsim/BoardSimulator.h"
#include "platform/DefaultsStore.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/DisplayControl.h"
#include "settings/Setup.h"
#include "support/FakeClock.h"
#include "support/FakeLogbookWriter.h"
#include "support/FastBoardOptions.h"
#include "support/QtTestMain.h"
#include "support/TempHome.h"

// gtest's Test has a member named Setup; the class is named in full below.
using Prefs = ::Setup;
using namespace std::chrono_literals;

// gtest finds this function by argument-dependent lookup, so it has to be in the namespace of
// QString, the global one. Inside the anonymous namespace below it would not be found, and
// failures would not show the text in readable form.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr auto kLong = 10s;  // waits that end as soon as the board acts; only a fault runs them out

// The two lines tell apart how a search for a board ends: this one when the port does not open,
// the next one when it opens but nothing answers the link test.
const QString noPortLine = QStringLiteral("writeStringLog(シリアルポートのオープンに失敗)");
const QString noBoardLine = QStringLiteral("writeStringLog(LED電光掲示板がないのでモニター画面に出力)");

// A display thread as the controller runs it: commands on the preferences' driver until stopped.
class FakeDisplay : public DisplayControl {
public:
    // Keeps a reference, so the Prefs must outlive the display. The tests declare the display
    // after it, which makes the display go first.
    explicit FakeDisplay(Prefs& setup) : m_setup(setup) {}
    // Destroying a std::thread that is still joinable ends the program, so the thread is stopped
    // and joined here in case a test leaves early.
    ~FakeDisplay() override { stopDispRSS(); }

    int dispRSSState() const override { return m_state.load(); }
    // State 1 means running, 2 stopping and 0 idle. Setting 2 ends the loop, and the join waits
    // for a command still under way. Only then does onStop run, so it sees a board that gets
    // nothing more from this display. Stopping an idle display does nothing and records no event.
    void stopDispRSS() override {
        if (m_state.load() == 0)
            return;
        m_state.store(2);
        if (m_thread.joinable())
            m_thread.join();
        m_state.store(0);
        if (onStop)
            onStop();
        events.push_back("stop");
    }
    void startDispRSS() override {
        // The callback runs before the thread exists, so it sees what the board received before
        // the first command of the display.
        if (onStart)
            onStart();
        events.push_back("start");
        m_state.store(1);
        m_thread = std::thread([this] {
            while (m_state.load() == 1) {
                // The driver is fetched anew in each round and held for one command only. A driver
                // that was exchanged or dropped is thus noticed, and it cannot be destroyed in the
                // middle of a command.
                if (const std::shared_ptr<MarquoSystem> driver = m_setup.ledSystem())
                    driver->sc_mode();
                std::this_thread::sleep_for(1ms);
            }
        });
    }

    // Records whether the preferences reported that the display was running when the board was
    // lost.
    void boardDropped(bool displayed) override {
        events.push_back(displayed ? "dropped while displaying" : "dropped while idle");
    }

    // Written by the callers of the methods above and not by the display thread, so it needs no
    // lock.
    std::vector<std::string> events;
    std::function<void()> onStop;
    std::function<void()> onStart;

private:
    Prefs& m_setup;
    // Read by the display thread while another thread changes it, hence atomic.
    std::atomic<int> m_state{0};
    std::thread m_thread;
};

// The order of the members matters: the store is built from a path in home. The store, the writer
// and the host are members, so they outlive the Prefs that a test creates locally and that refers
// to them.
class SetupBoardTest : public ::testing::Test {
protected:
    static BoardSimulator::Options options(const QString& link) { return fastBoardOptions(link); }

    QString link(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString missing() const { return dir.filePath(QStringLiteral("no-such-port")); }

    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. The
    // simulator is returned even when its start failed, and the error text is shown.
    std::unique_ptr<BoardSimulator> startBoard(const BoardSimulator::Options& o) {
        auto board = std::make_unique<BoardSimulator>(o);
        EXPECT_TRUE(board->start()) << board->errorString().toStdString();
        return board;
    }

    // The old setting goes back before the new one is made.
    void ports(const QStringList& paths) {
        // make_unique would run before the assignment destroys the old object, whose destructor
        // would then put the earlier value back over the new one.
        env.reset();
        // The paths are joined by colons, and their position is the port number: with two paths,
        // port 1 is the second.
        env = std::make_unique<SerialPortsEnv>(paths.join(':').toLocal8Bit());
    }

    // The link test listens longer than on a real line: a busy machine may answer late.
    static BoardTiming timing() {
        BoardTiming t;
        t.comTestWait = 0.5s;
        return t;
    }

    // Preferences wired as the application wires them, started on the stored values.
    std::unique_ptr<Prefs> started() {
        // awakeFromNibx comes last, because it already opens the port, tests the link and reports
        // the result. A writer, host or timing set after it would miss all of that.
        auto setup = std::make_unique<Prefs>(store);
        setup->setMsgList(&log);
        setup->setBoardHost(&host);
        setup->setBoardTiming(timing());
        setup->awakeFromNibx();
        return setup;
    }

    // What the board received once its last line is `last`: void lines may still be on the way.
    static QStringList linesEndingWith(const BoardSimulator& board, const QString& last) {
        // The result of the wait is not checked: after a timeout the lines that did arrive are
        // returned, and the comparison in the caller shows the difference. The wait needs `last`
        // to be the final line, so a running display that keeps sending can hold it up to the full
        // limit.
        board.waitFor(
            [&] {
                const QStringList lines = board.receivedLines();
                return !lines.isEmpty() && lines.last() == last;
            },
            kLong);
        return board.receivedLines();
    }

    TempHome home;
    QTemporaryDir dir;
    DefaultsStore store{home.defaultsPath()};
    FakeLogbookWriter log;
    FakeBoardHost host;
    std::unique_ptr<SerialPortsEnv> env;
};

}  // namespace

TEST_F(SetupBoardTest, ABoardThatAnswersIsOpenedTestedAndConfiguredInOrder) {
    auto board = startBoard(options(link("tty.sim")));
    ports({link("tty.sim")});
    // All six values differ from the defaults, for example speed 5 instead of 3, so the lines
    // below can only come from the stored settings.
    store.setObject(SetupKeys::ScrollSpeed, qint64(5));
    store.setObject(SetupKeys::LEDModuleCount, qint64(3));
    store.setObject(SetupKeys::LEDBrightness, qint64(7));
    store.setObject(SetupKeys::Reverse180, true);
    store.setObject(SetupKeys::UseBitmapFont, false);
    store.setObject(SetupKeys::RotationLeft90, true);

    const auto setup = started();
    const std::shared_ptr<MarquoSystem> driver = setup->ledSystem();
    ASSERT_NE(driver, nullptr);
    // The whole list is compared, so order and number of lines both count: first x and ver for the
    // link test, then speed, modules, brightness and direction. Font and rotation do not appear,
    // as they are kept in the driver and not sent.
    EXPECT_EQ(
        linesEndingWith(*board, "set led_reverse 1"),
        QStringList({"x", "ver", "set scmode_div 5", "set cmodule 3", "lm_bright 7", "set led_reverse 1"}));
    EXPECT_TRUE(driver->scroll());
    EXPECT_FALSE(driver->async());
    EXPECT_FALSE(driver->useFontx());
    EXPECT_TRUE(driver->rotation());
    EXPECT_EQ(driver->bright(), 7);
    // The simulator's own state is checked too, which shows that the board accepted the lines and
    // did not merely receive them.
    const BoardSimulator::Variables v = board->status().variables;
    EXPECT_EQ(v.scmode_div, 5);
    EXPECT_EQ(v.cmodule, 3);
    EXPECT_EQ(v.led_reverse, 1);
    EXPECT_EQ(board->status().brightness, 7);
    // Success writes no line; the logbook hears of the board only when something is missing.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(setup->comPortTest());
    const Prefs::ComTestAlert alert = setup->comTestAlert();
    EXPECT_TRUE(alert.succeeded);
    EXPECT_EQ(alert.message, Localization::localizedString("Communication test to LED board is succeed."));
    EXPECT_EQ(alert.informativeText, "");
    EXPECT_EQ(alert.button, Localization::localizedString("Understand"));
}

TEST_F(SetupBoardTest, WithoutABoardTheDriverIsDroppedWithItsLine) {
    // Two ways to have no board, which differ in the line written but must lead to the same null
    // driver and the same alert.
    struct Case {
        const char* name;
        int silentAfter;  // -1: no board on the line at all
        QString line;
    };
    for (const Case& c : {Case{"no port", -1, noPortLine}, Case{"silent board", 0, noBoardLine}}) {
        SCOPED_TRACE(c.name);
        // Declared before the Prefs of this round, so the simulator is still there while the Prefs
        // is being destroyed.
        std::unique_ptr<BoardSimulator> board;
        if (c.silentAfter >= 0) {
            BoardSimulator::Options o = options(link("tty.silent"));
            // With 0 the simulator is silent from the start: the port opens, but the link test
            // gets no answer.
            o.silentAfter = c.silentAfter;
            board = startBoard(o);
            ports({link("tty.silent")});
        } else {
            ports({missing()});
        }
        // A writer for this round alone, so the expected list holds exactly one line and nothing
        // from the round before.
        FakeLogbookWriter lines;
        Prefs setup(store);
        setup.setMsgList(&lines);
        setup.setBoardTiming(timing());
        setup.awakeFromNibx();
        EXPECT_EQ(setup.ledSystem(), nullptr);
        EXPECT_EQ(lines.lines(), QStringList{c.line});
        // The alert can be asked for without a driver and then reports failure.
        const Prefs::ComTestAlert alert = setup.comTestAlert();
        EXPECT_FALSE(alert.succeeded);
        EXPECT_EQ(alert.message, Localization::localizedString("Communication test to LED board is failed."));
        EXPECT_EQ(alert.informativeText,
                  Localization::localizedString(
                      "Confirm LED board power and connection, port setting and farmware version."));
        if (board) {
            // The dropped driver let the port go: it opens again.
            MarquoSystem other;
            EXPECT_TRUE(other.openSerialPortWithNumber(0));
        }
    }
}

TEST_F(SetupBoardTest, TheBoardSettersWithoutADriverStoreTheValueAndSendNothing) {
    auto board = startBoard(options(link("tty.sim")));
    // A working board waits on port 1. If any setter went looking for a driver there, the board
    // would receive lines and the last check would fail.
    ports({missing(), link("tty.sim")});  // the stored port 0 is wrong
    const auto setup = started();
    ASSERT_EQ(setup->ledSystem(), nullptr);

    setup->setScrollSpeed(6);
    setup->setModuleCount(2);
    setup->setBrightness(4);
    setup->setReverse180(true);
    setup->setUseBitmapFont(false);
    setup->setRotation(true);
    setup->setUseNarrowFont(true);

    // The first store is still alive, so its values are written out explicitly before a second
    // store reads the file.
    store.flush();
    DefaultsStore reread(home.defaultsPath());
    EXPECT_EQ(reread.integerForKey(SetupKeys::ScrollSpeed), 6);
    EXPECT_EQ(reread.integerForKey(SetupKeys::LEDModuleCount), 2);
    EXPECT_EQ(reread.integerForKey(SetupKeys::LEDBrightness), 4);
    EXPECT_TRUE(reread.boolForKey(SetupKeys::Reverse180));
    EXPECT_FALSE(reread.boolForKey(SetupKeys::UseBitmapFont));
    EXPECT_TRUE(reread.boolForKey(SetupKeys::RotationLeft90));
    EXPECT_TRUE(reread.boolForKey(SetupKeys::UseNarrowFont));
    EXPECT_TRUE(board->receivedLines().isEmpty());
}

TEST_F(SetupBoardTest, TheBoardSettersReachTheDriverAtOnce) {
    auto board = startBoard(options(link("tty.sim")));
    ports({link("tty.sim")});
    const auto setup = started();
    const std::shared_ptr<MarquoSystem> driver = setup->ledSystem();
    ASSERT_NE(driver, nullptr);
    // A row checks what the board receives, what the driver holds, or both. An empty function
    // means there is nothing to ask the driver, and it must be tested before the call, since
    // calling an empty std::function throws.
    struct Case {
        const char* name;
        std::function<void()> set;
        QString line;  // what the board receives; empty: nothing
        std::function<bool()> driverHolds;
    };
    // The lambdas refer to setup and driver by reference; both live until the end of the test.
    const Case cases[] = {
        {"speed", [&] { setup->setScrollSpeed(6); }, "set scmode_div 6", {}},
        {"modules", [&] { setup->setModuleCount(2); }, "set cmodule 2", {}},
        {"brightness", [&] { setup->setBrightness(4); }, "lm_bright 4",
         [&] { return driver->bright() == 4; }},
        {"reverse", [&] { setup->setReverse180(true); }, "set led_reverse 1", {}},
        {"bitmap font", [&] { setup->setUseBitmapFont(false); }, "", [&] { return !driver->useFontx(); }},
        {"rotation", [&] { setup->setRotation(true); }, "", [&] { return driver->rotation(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        if (!c.line.isEmpty()) {
            EXPECT_EQ(linesEndingWith(*board, c.line).last(), c.line);
        }
        if (c.driverHolds) {
            EXPECT_TRUE(c.driverHolds());
        }
    }
    // Above 10 the brightness is stored but the board is not told.
    const int before = int(board->receivedLines().size());
    // 10 is the highest brightness that is sent. With 11 the setting is stored, and the list from
    // `before` on must hold just the sc_mode sent afterwards, with no lm_bright line in front of
    // it.
    setup->setBrightness(11);
    store.flush();
    EXPECT_EQ(DefaultsStore(home.defaultsPath()).integerForKey(SetupKeys::LEDBrightness), 11);
    driver->sc_mode();  // answered, so every line before it has arrived
    EXPECT_EQ(board->receivedLines().mid(before), QStringList{"sc_mode"});
}

// The list of ports does not depend on a driver, so a user whose stored port is wrong can still
// choose another one.
TEST_F(SetupBoardTest, PortsAreListedWithoutADriver) {
    ports({missing(), link("tty.sim")});
    const auto setup = started();
    ASSERT_EQ(setup->ledSystem(), nullptr);
    const QStringList names = setup->portNames();
    ASSERT_GE(names.size(), 2);
    // The name shown is the file name without a leading "tty.": tty.sim becomes sim, and
    // no-such-port stays as it is. A path is listed even if nothing exists there. Only the first
    // two names are compared, as more may follow.
    EXPECT_EQ(names.mid(0, 2), QStringList({"no-such-port", "sim"}));
}

TEST_F(SetupBoardTest, AWrongStoredPortIsCorrectedByChoosingTheRightOne) {
    auto board = startBoard(options(link("tty.sim")));
    ports({missing(), link("tty.sim")});
    store.setObject(SetupKeys::ScrollSpeed, qint64(2));
    auto setup = started();
    ASSERT_EQ(setup->ledSystem(), nullptr);
    // Connected after start-up, so it counts only what choosing the port brings about.
    QSignalSpy found(setup.get(), &Prefs::ledSystemChanged);

    // True means that the port was opened and a board answered. The driver exists as soon as the
    // call returns, with no event loop needed in between.
    EXPECT_TRUE(setup->setPortNumber(1));
    std::shared_ptr<MarquoSystem> driver = setup->ledSystem();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(setup->portNumber(), 1);
    store.flush();
    EXPECT_EQ(DefaultsStore(home.defaultsPath()).integerForKey(SetupKeys::ComPortNumber), 1);
    // Configured like a board found at start-up.
    EXPECT_EQ(
        linesEndingWith(*board, "set led_reverse 0"),
        QStringList({"x", "ver", "set scmode_div 2", "set cmodule 4", "lm_bright 10", "set led_reverse 0"}));
    EXPECT_TRUE(driver->scroll());
    EXPECT_FALSE(driver->async());
    EXPECT_TRUE(setup->comPortTest());

    // The next start finds it at once.
    driver.reset();
    setup->applicationWillTerminate();
    // The old Prefs is destroyed before the new one is built, so only one of them uses the port at
    // a time.
    setup.reset();
    EXPECT_NE(started()->ledSystem(), nullptr);
}

TEST_F(SetupBoardTest, AChoiceWithoutADriverIsStoredEvenWhenNoBoardAnswersThere) {
    BoardSimulator::Options o = options(link("tty.silent"));
    o.silentAfter = 0;
    auto silent = startBoard(o);
    ports({missing(), link("tty.silent")});
    const auto setup = started();
    QSignalSpy found(setup.get(), &Prefs::ledSystemChanged);
    struct Case {
        int port;
        const char* what;
    };
    // Without a driver there is nothing to lose, so the choice is stored although each of the
    // three attempts fails. With a working driver a port that does not open is not stored; a later
    // test covers that.
    for (const Case& c :
         {Case{1, "silent board"}, Case{7, "no such port"}, Case{0, "port that does not open"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(setup->setPortNumber(c.port));
        EXPECT_EQ(setup->ledSystem(), nullptr);
        EXPECT_EQ(setup->portNumber(), c.port);
        store.flush();
        EXPECT_EQ(DefaultsStore(home.defaultsPath()).integerForKey(SetupKeys::ComPortNumber), c.port);
    }
    EXPECT_EQ(found.count(), 0);
    // A negative index is no port at all: nothing is stored.
    EXPECT_FALSE(setup->setPortNumber(-1));
    // Still the 0 from the last row: the negative number changed neither the field nor the store.
    EXPECT_EQ(setup->portNumber(), 0);
}

TEST_F(SetupBoardTest, TheSearchForAMissingBoardSaysOnceWhatItLooksFor) {
    ports({missing()});
    // The pauses of the search follow this clock, so they end when the test advances it and not
    // with real time.
    const FakeClock clock;
    auto setup = std::make_unique<Prefs>(store);
    setup->setBoardTiming(timing());
    setup->setSearchesForBoard(true);
    // Capturing begins before start-up, so the first failed opening is included in the count.
    testing::internal::CaptureStdout();
    setup->awakeFromNibx();
    EXPECT_TRUE(setup->isSearchingForBoard());
    // Many tries, each of them quiet: every pause ends, the port fails to open, the next begins.
    for (int i = 0; i < 8; ++i) {
        // Advancing the clock helps only if the search is already in a pause. The number of pauses
        // begun is read before the advance, so the next pause is noticed even if it starts at
        // once.
        ASSERT_TRUE(Clock::waitForSleepers(1, kLong));
        const std::uint64_t begun = Clock::sleepsBegun();
        clock.advance(BoardSearch::longestPause);
        ASSERT_TRUE(Clock::waitForSleepAfter(begun, kLong));
    }
    // The search is stopped before the output is collected, so it cannot print any more while the
    // text is being taken.
    setup->setSearchesForBoard(false);
    const std::string out = testing::internal::GetCapturedStdout();
    // The port failed to open at start-up and again in the tries after it, yet the message may
    // appear just once.
    EXPECT_EQ(QString::fromStdString(out).count(QStringLiteral("Error opening serial port")), 1) << out;
    EXPECT_EQ(setup->ledSystem(), nullptr);
}

TEST_F(SetupBoardTest, TheSearchPausesOneSecondThenTwiceAsLongUpToThirty) {
    ports({missing()});
    const FakeClock clock;
    auto setup = std::make_unique<Prefs>(store);
    setup->setBoardTiming(timing());
    setup->setSearchesForBoard(true);
    setup->awakeFromNibx();
    ASSERT_TRUE(Clock::waitForSleepers(1, kLong));
    // Each pause is twice the one before, until 16 seconds would become 32 and the limit of 30
    // applies. The second 30 shows that the limit holds.
    for (const auto pause : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        SCOPED_TRACE(pause.count());
        const std::uint64_t begun = Clock::sleepsBegun();
        // Stops one millisecond short of the end of the pause, so a pause that is too short shows
        // up as a new one already begun.
        clock.advance(pause - 1ms);
        // A try before the pause is over would begin the next pause; a slow machine can only
        // miss that, never fail here.
        EXPECT_FALSE(Clock::waitForSleepAfter(begun, 20ms));
        clock.advance(1ms);
        ASSERT_TRUE(Clock::waitForSleepAfter(begun, kLong));
        EXPECT_EQ(Clock::sleepsBegun(), begun + 1);  // one try, then the next pause
    }
    setup->setSearchesForBoard(false);
    EXPECT_FALSE(setup->isSearchingForBoard());
}

TEST_F(SetupBoardTest, ChangingThePortStopsTheDisplayClearsTheBoardSwapsAndRestarts) {
    // Both rounds must exchange the board in the same way; they differ only in whether the display
    // is stopped and started again.
    for (const bool displaying : {true, false}) {
        SCOPED_TRACE(displaying ? "while displaying" : "while idle");
        QTemporaryDir links;
        const QString first = links.filePath("tty.first");
        const QString second = links.filePath("tty.second");
        auto boardA = startBoard(options(first));
        auto boardB = startBoard(options(second));
        ports({first, second});
        // The store belongs to the fixture and is shared by both rounds, so the port is set back
        // before start-up reads it.
        store.setObject(SetupKeys::ComPortNumber, qint64(0));  // the last round moved it
        const auto setup = started();
        const std::shared_ptr<MarquoSystem> driver = setup->ledSystem();
        ASSERT_NE(driver, nullptr);
        FakeDisplay display(*setup);
        setup->setDisplayControl(&display);

        qsizetype aAtStop = -1;
        qsizetype bAtStop = -1;
        QStringList bAtStart;
        // Called once the display thread has ended, so the counts separate its commands from those
        // the exchange sends afterwards.
        display.onStop = [&] {
            aAtStop = boardA->receivedLines().size();
            bAtStop = boardB->receivedLines().size();
        };
        if (displaying) {
            display.startDispRSS();
            // Waits for the first command, so the port is changed while the display is really at
            // work.
            ASSERT_TRUE(boardA->waitFor([&] { return boardA->receivedLines().contains("sc_mode"); }, kLong));
        }
        // Nothing else can reach the new board before the display starts again.
        display.onStart = [&] { bAtStart = linesEndingWith(*boardB, "set led_reverse 0"); };
        // Removes the "start" of the preparation; what is recorded from here on comes from
        // setPortNumber.
        display.events.clear();

        EXPECT_TRUE(setup->setPortNumber(1));
        // Code holding this driver may go on using it: the port changes inside the object, which
        // is not replaced.
        EXPECT_EQ(setup->ledSystem(), driver);  // the same driver, on the new port
        EXPECT_EQ(setup->portNumber(), 1);
        EXPECT_EQ(driver->comPort(), 1);

        // The old board is blanked after the display stopped, and hears nothing more.
        const QStringList a = linesEndingWith(*boardA, "lm_clear");
        if (displaying) {
            EXPECT_EQ(display.events, (std::vector<std::string>{"stop", "start"}));
            // The new board must not have heard anything before the display stopped.
            EXPECT_EQ(bAtStop, 0);
            // After the stop the old board gets exactly these two lines, so nothing from the
            // display slips in between.
            EXPECT_EQ(a.mid(aAtStop), QStringList({"sc_clear", "lm_clear"}));
            // The display starts again once the new board is tested and configured as at start-up,
            // and goes on there.
            EXPECT_EQ(bAtStart, QStringList({"x", "ver", "set scmode_div 3", "set cmodule 4", "lm_bright 10",
                                             "set led_reverse 0"}));
            EXPECT_TRUE(boardB->waitFor([&] { return boardB->receivedLines().contains("sc_mode"); }, kLong));
            // The checks below need a quiet line: with the display still sending, the lines could
            // not be told from the single command sent next.
            display.stopDispRSS();
        } else {
            EXPECT_TRUE(display.events.empty());
            EXPECT_EQ(a.mid(a.size() - 2), QStringList({"sc_clear", "lm_clear"}));
            EXPECT_EQ(linesEndingWith(*boardB, "set led_reverse 0"),
                      QStringList({"x", "ver", "set scmode_div 3", "set cmodule 4", "lm_bright 10",
                                   "set led_reverse 0"}));
        }
        // One more command through the same driver must reach only the new board; the list of the
        // old one stays as it was.
        driver->sc_mode();
        EXPECT_EQ(boardA->receivedLines(), a);
        EXPECT_EQ(linesEndingWith(*boardB, "sc_mode").first(), "x");
    }
}

TEST_F(SetupBoardTest, APortThatDoesNotOpenDropsTheDriverAndTheBoardIsLookedForThere) {
    for (const bool displaying : {true, false}) {
        SCOPED_TRACE(displaying ? "while displaying" : "while idle");
        QTemporaryDir links;
        const QString first = links.filePath("tty.first");
        const QString second = links.filePath("tty.second");  // nothing there yet
        auto boardA = startBoard(options(first));
        ports({first, second});
        const FakeClock clock(FakeClock::Mode::Run);
        auto setup = std::make_unique<Prefs>(store);
        setup->setMsgList(&log);
        setup->setBoardHost(&host);
        setup->setBoardTiming(timing());
        setup->setSearchesForBoard(true);
        setup->awakeFromNibx();
        // A weak pointer, because a shared one would itself keep the driver alive and the later
        // check that it has been released could not succeed.
        std::weak_ptr<MarquoSystem> old = setup->ledSystem();
        ASSERT_NE(old.lock(), nullptr);
        EXPECT_FALSE(setup->isSearchingForBoard());
        FakeDisplay display(*setup);
        setup->setDisplayControl(&display);
        if (displaying)
            display.startDispRSS();
        display.events.clear();

        SystemLog::Capture lines;
        EXPECT_FALSE(setup->setPortNumber(1));
        EXPECT_TRUE(lines.contains("Setup::setPortNumber: port 1 did not open"))
            << lines.lines().join('\n').toStdString();
        // No driver is left without a line, and the display is not started on none.
        EXPECT_EQ(setup->ledSystem(), nullptr);
        EXPECT_TRUE(old.expired());
        // The driver is gone, so "stop" is not followed by "start". The report that the board was
        // dropped comes after the stop, but still says that the display had been running.
        const std::vector<std::string> events =
            displaying ? std::vector<std::string>{"stop", "dropped while displaying"}
                       : std::vector<std::string>{"dropped while idle"};
        EXPECT_EQ(display.events, events);
        // The field and the store keep the old port: the failed choice is followed by the search
        // but is not yet a setting.
        EXPECT_EQ(setup->portNumber(), 0);
        store.flush();
        EXPECT_EQ(DefaultsStore(home.defaultsPath()).integerForKey(SetupKeys::ComPortNumber), 0);
        // The old board was blanked and then let go.
        EXPECT_EQ(linesEndingWith(*boardA, "lm_clear").mid(boardA->receivedLines().size() - 2),
                  QStringList({"sc_clear", "lm_clear"}));

        // The search looks at the chosen port: the board plugged in there later is taken up.
        EXPECT_TRUE(setup->isSearchingForBoard());
        EXPECT_TRUE(lines.contains("Setup: looking for the board on port 1"));
        // Created before the board appears, so the signal cannot be sent before anyone is
        // listening.
        QSignalSpy found(setup.get(), &Prefs::ledSystemChanged);
        auto boardB = startBoard(options(second));
        clock.advance(BoardSearch::longestPause);  // whatever pause the search is in ends now
        // Waiting runs the event loop, through which the found board reaches the main thread. A
        // plain sleep would block that delivery and the driver would stay null.
        ASSERT_TRUE(found.wait(int(std::chrono::milliseconds(kLong).count())));
        const std::shared_ptr<MarquoSystem> driver = setup->ledSystem();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->comPort(), 1);
        // Only now that a board has answered does port 1 become the setting, in the field and in
        // the file.
        EXPECT_EQ(setup->portNumber(), 1);
        EXPECT_FALSE(setup->isSearchingForBoard());
        EXPECT_EQ(linesEndingWith(*boardB, "set led_reverse 0"),
                  QStringList({"x", "ver", "set scmode_div 3", "set cmodule 4", "lm_bright 10",
                               "set led_reverse 0"}));
        store.flush();
        EXPECT_EQ(DefaultsStore(home.defaultsPath()).integerForKey(SetupKeys::ComPortNumber), 1);
        // The display was declared after setup and is destroyed first; without this step setup
        // would be left with a pointer to a display that is gone.
        setup->setDisplayControl(nullptr);
        store.setObject(SetupKeys::ComPortNumber, qint64(0));  // for the next round
    }
}

// A board the search finds becomes the driver through the main thread's event loop.
int main(int argc, char** argv) {
    return runQtTests<QCoreApplication>(argc, argv);
}
