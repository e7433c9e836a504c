/*
 * Runs the real orvanta-board program as a child process against a BoardSimulator living in the
 * test process. The two meet at a link in the fixture's temporary folder: start() gives its path
 * to the simulator, and run() passes the same path to the tool through the environment. Tests
 * judge the tool by exit code and output, and by the lines the simulator received. A test that
 * needs a board has to call start() before run() or lines().
 */
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "board/CocoaSerialPort.h"
#include "boardsim/BoardSimulator.h"
#include "support/ProgramRun.h"

namespace {

using namespace std::chrono_literals;

const QString kProgram = QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-board/orvanta-board");

class OrvantaBoardTest : public ::testing::Test {
protected:
    // Takes the options by value and replaces only the link path, so whatever else a test has set
    // is kept. It returns void because ASSERT_TRUE needs that.
    void start(BoardSimulator::Options o = fast()) {
        o.linkPath = link();
        sim = std::make_unique<BoardSimulator>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
    }
    // A base that tests can copy and alter in a single option, as the hang-up test does. The step
    // unit of 1000us is one millisecond.
    static BoardSimulator::Options fast() {
        BoardSimulator::Options o;
        o.paced = false;
        o.stepUnit = 1000us;
        return o;
    }
    QString link() const { return dir.filePath(QStringLiteral("tty.sim")); }

    // Points the runtime folder at the temporary one, so the tool does not touch that of the
    // logged-in user. The port variable names just the simulator's link, which is why tests can
    // address it as port 0. Both are set for the child only.
    ProgramRun run(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.insert(QStringLiteral("ORVANTA_SERIAL_PORTS"), link());
        return runProgram(kProgram, arguments, environment, 30000);
    }
    // Drops each line that is exactly "x", leaving the commands the tests look for. Needs start()
    // first, since sim is null until then.
    QStringList lines() const {
        QStringList all = sim->receivedLines();
        all.removeAll(QStringLiteral("x"));
        return all;
    }

    // Declared before sim and so destroyed after it: the folder holding the link still exists
    // while the simulator shuts down.
    QTemporaryDir dir;
    std::unique_ptr<BoardSimulator> sim;
};

}  // namespace

TEST_F(OrvantaBoardTest, ListsThePortsWithTheirNames) {
    start();
    const ProgramRun ports = run({"ports"});
    EXPECT_EQ(ports.exitCode, 0);
    ASSERT_FALSE(ports.lines().isEmpty());
    // The fields are index, name and path, separated by tabs.
    EXPECT_EQ(ports.lines().first(), QStringLiteral("0\tsim\t%1").arg(link()));
}

TEST_F(OrvantaBoardTest, TestsSendsAndClears) {
    start();
    // The calls in this test choose the port in three ways: by path, by index, and by leaving it
    // out.
    const ProgramRun test = run({"--port", link(), "test"});
    EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
    EXPECT_TRUE(test.out.contains(QLatin1String("answers")));

    const ProgramRun send = run({"--port-index", "0", "send", "set cmodule"});
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
    EXPECT_TRUE(send.lines().contains(QStringLiteral("V cmodule 4"))) << send.out.toStdString();

    // A character the board cannot show has to fail the whole line with status 1 instead of
    // sending part of it.
    const ProgramRun emoji = run({"send", QStringLiteral("lm_puts \U0001F600")});
    EXPECT_EQ(emoji.exitCode, 1);
    EXPECT_TRUE(emoji.err.contains(QLatin1String("nothing was sent")));

    EXPECT_EQ(run({"clear"}).exitCode, 0);
    // The tool may have ended before the simulator has taken in its last line, so this waits, for
    // 10 seconds at most, instead of checking once.
    EXPECT_TRUE(sim->waitFor([&] { return lines().contains(QStringLiteral("lm_clear")); }, 10s));
}

TEST_F(OrvantaBoardTest, ShowsATextUntilItHasScrolledThrough) {
    start();
    const ProgramRun show = run({"show", QStringLiteral("テスト")});
    EXPECT_EQ(show.exitCode, 0) << show.err.toStdString();
    // Read without waiting, because show is expected to return only after the text has scrolled
    // through.
    const QStringList sent = lines();
    EXPECT_TRUE(sent.contains(QStringLiteral("sc_scroll")));
    EXPECT_TRUE(sent.contains(QStringLiteral("sc_end 1")));
    // Three full-width characters: 48 columns in pieces of 16 columns.
    EXPECT_EQ(sent.filter(QStringLiteral("sc_data ")).size(), 3);
    // The 3 pieces of 16 columns need 48 steps to pass. More are allowed, since the text may also
    // be scrolled out.
    EXPECT_GE(sim->status().columnSteps, 48);
}

TEST_F(OrvantaBoardTest, ShowsTheDateStill) {
    start();
    const ProgramRun date = run({"date", "0.2"});
    EXPECT_EQ(date.exitCode, 0) << date.err.toStdString();
    EXPECT_TRUE(sim->waitFor([&] { return lines().contains(QStringLiteral("sc_show")); }, 10s));
    EXPECT_TRUE(lines().contains(QStringLiteral("sc_stop")));
}

TEST_F(OrvantaBoardTest, SaysWhyNoPortOpens) {
    // No simulator is running yet, so both of these failures come from the port choice alone.
    const ProgramRun missing = run({"--port", "/nonexistent/tty.none", "test"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.contains(
        QLatin1String("Error opening serial port /nonexistent/tty.none - No such file or directory(2).")));
    EXPECT_TRUE(missing.err.contains(QLatin1String("cannot open the board on /nonexistent/tty.none")));

    const ProgramRun index = run({"--port-index", "99", "test"});
    EXPECT_EQ(index.exitCode, 1);
    EXPECT_TRUE(index.err.contains(QLatin1String("there is no port 99"))) << index.err.toStdString();

    start();
    // The holder opens the port inside the test process, so the variable has to be set here too;
    // run() sets it for the child only.
    qputenv("ORVANTA_SERIAL_PORTS", link().toLocal8Bit());
    auto holder = CocoaSerialPort::initForRS232();
    ASSERT_TRUE(holder->openWithPortNumber(0));
    // The holder is still alive here and keeps the port open, which is what makes the tool find it
    // busy.
    const ProgramRun busy = run({"test"});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.out.contains(QLatin1String("Another program holds the port.")))
        << busy.out.toStdString();
    // Later tests in the same process would otherwise inherit the variable.
    qunsetenv("ORVANTA_SERIAL_PORTS");

    // A missing or unknown command is a usage error with status 2, apart from the 1 of a port that
    // fails.
    EXPECT_EQ(run({}).exitCode, 2);
    EXPECT_EQ(run({"fly"}).exitCode, 2);
}

TEST_F(OrvantaBoardTest, ALineThatCannotComeBackEndsTheToolWithTheAlertText) {
    BoardSimulator::Options o = fast();
    // The option survives start(), which overwrites only the link path.
    o.hangUpAfter = 4;
    start(o);
    const ProgramRun show = run({"show", QStringLiteral("テスト")});
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_TRUE(show.err.contains(QStringLiteral("the port could not be opened again")))
        << show.err.toStdString();
}
