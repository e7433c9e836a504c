#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <thread>

#include "boardsim/BoardSimulator.h"
#include "platform/ShiftJis.h"
#include "platform/UniqueFd.h"
#include "support/FakeClock.h"

namespace {

using namespace std::chrono_literals;
// The host's patience is in the machine's time.
using Machine = std::chrono::steady_clock;

const QString kProgram = QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-board-sim/orvanta-board-sim");
constexpr auto kLong = 10s;  // waits that end as soon as the board is there; only a fault runs them out

// The host's end of the line, as a serial port program opens it: raw, non-blocking.
class HostEnd {
public:
    // Opens the link without making it the controlling terminal of the test. Non-blocking, so a
    // read with nothing to fetch returns EAGAIN instead of holding the test up.
    bool open(const QString& path) {
        m_fd.reset(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!m_fd)
            return false;
        termios attributes{};
        if (tcgetattr(m_fd.get(), &attributes) != 0)
            return false;
        // Without raw mode the terminal layer would echo input, turn '\r' into '\n' and hold bytes
        // back until a line is complete, and the byte-exact comparisons below would fail.
        cfmakeraw(&attributes);
        cfsetspeed(&attributes, B19200);
        // TCSAFLUSH also drops input that came before the settings were in place.
        return tcsetattr(m_fd.get(), TCSAFLUSH, &attributes) == 0;
    }

    // Adds the '\r' that ends a command. The assertion leaves only this method, so a failed write
    // is recorded but the calling test goes on.
    void send(const QByteArray& line) {
        const QByteArray bytes = line + '\r';
        ASSERT_EQ(::write(m_fd.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())),
                  bytes.size());
    }

    // Reads until done(received) holds or the time is up; also ends at a hang-up.
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done,
                         std::chrono::milliseconds timeout) {
        QByteArray received;
        const auto end = Machine::now() + timeout;
        while (!done(received) && Machine::now() < end) {
            pollfd watch{m_fd.get(), POLLIN, 0};
            if (poll(&watch, 1, 10) <= 0)
                continue;
            char buffer[512];
            const ssize_t count = ::read(m_fd.get(), buffer, sizeof buffer);
            if (count > 0)
                received.append(buffer, count);
            else if (count == 0 || errno != EAGAIN)
                break;
        }
        return received;
    }

    // Reads up to and including the end mark. After a hang-up or a time-out it returns the
    // incomplete text, which then fails the caller's comparison.
    QByteArray answer() {
        return readUntil([](const QByteArray& text) { return text.endsWith("Ok.\r\n"); }, kLong);
    }

    // Returns the whole answer: the echoed line, the result lines and the end mark. Waiting for
    // the mark keeps commands in step, so one answer does not run into the next.
    QByteArray command(const QByteArray& line) {
        send(line);
        return answer();
    }

    // The first result line's text, as the host reads it.
    QByteArray result(const QByteArray& line) {
        // Splitting at '\n' leaves a '\r' at the end of each piece. "V 512\r" loses its
        // two-character prefix and that last byte and becomes "512". An answer without a result
        // line gives an empty array.
        const QByteArray text = command(line);
        for (const QByteArray& piece : text.split('\n')) {
            if (piece.startsWith("V ") || piece.startsWith("D ") || piece.startsWith("E "))
                return piece.mid(2).chopped(1);
        }
        return {};
    }

    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

// The link lies in the test's own temporary folder, so tests that run side by side do not meet.
BoardSimulator::Options quickOptions(const QTemporaryDir& dir) {
    BoardSimulator::Options options;
    options.linkPath = dir.filePath(QStringLiteral("tty.orvanta-sim"));
    options.paced = false;
    return options;
}

// Writes each column as four hex digits and a blank: 0x0001 becomes "0001 ". The zeros in front
// matter because the board takes a last word of two digits as one byte, not as a column.
QByteArray columnWords(const std::vector<std::uint16_t>& columns) {
    QByteArray words;
    for (const std::uint16_t column : columns)
        words += QByteArray::number(column, 16).rightJustified(4, '0') + ' ';
    return words;
}

// A board in the test process with the host's end open on its link; unpaced unless a test asks.
class BoardSimulatorTest : public ::testing::Test {
protected:
    // Applies adjust to the quick options before the board is built. A failed assertion leaves
    // only start(), so the tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void start(const std::function<void(BoardSimulator::Options&)>& adjust = {}) {
        BoardSimulator::Options options = quickOptions(dir);
        if (adjust)
            adjust(options);
        board = std::make_unique<BoardSimulator>(options);
        ASSERT_TRUE(board->start()) << qPrintable(board->errorString());
        ASSERT_TRUE(host.open(board->linkPath()));
    }

    // Members are destroyed in reverse order: the host closes its end, then the board goes, and
    // last the folder that holds its link.
    QTemporaryDir dir;
    std::unique_ptr<BoardSimulator> board;
    HostEnd host;
};

// Sends the cases in order to one board, so later ones build on earlier ones: "set scmode_div"
// reads back the 3 that the line before it stored.
TEST_F(BoardSimulatorTest, AnswersEveryCommandInTheShellGrammar) {
    ASSERT_NO_FATAL_FAILURE(start());

    struct Case {
        QByteArray line;
        QByteArrayList results;  // the result lines between the echo and the end mark
    };
    const QList<Case> cases = {
        {"ver", {"V orvanta-board-sim " ORVANTA_VERSION}},
        {"sc_data", {"V 512"}},
        {"sc_mode", {"V 0"}},
        {"set cmodule", {"V cmodule 4"}},
        {"set scmode_div 3", {}},
        {"set scmode_div", {"V scmode_div 3"}},
        {"lm_bright 7", {}},
        {"lm_bright", {"V lm_bright 7"}},
        {"lm_bright 11", {"E lm_bright: 0 to 10"}},
        {"sc_clear", {}},
        {"lm_clear", {}},
        {"rom_state", {}},
        {"rr 0 10", {}},
        {"rcir_free all", {}},
        {"echo 5", {}},
        {"x", {"E unknown command: x"}},
        {"set nothing", {"E set: no variable nothing"}},
        {"set cmodule 0", {"E set cmodule: 1 to 32"}},
        {"", {}},
        {"lm_puts " + QByteArray(1100, 'a'), {"E line too long"}},
    };
    for (const Case& test : cases) {
        // The answer is the echo, the result lines and the end mark, each ended by "\r\n". For
        // "sc_data" that makes "sc_data\r\nV 512\r\nOk.\r\n"; a command without results has only
        // the echo and the mark.
        const QByteArray expected = test.line + "\r\n" +
                                    (test.results.isEmpty() ? "" : test.results.join("\r\n") + "\r\n") +
                                    "Ok.\r\n";
        EXPECT_EQ(host.command(test.line).toStdString(), expected.toStdString()) << test.line.toStdString();
    }
    // The refused "lm_bright 11" and "set cmodule 0" came after valid values, so 7 and 4 also show
    // that a refused value changes nothing.
    EXPECT_EQ(board->status().brightness, 7);
    EXPECT_EQ(board->status().variables.cmodule, 4);

    // help lists one command per "V " line, so the host's help text has every command.
    const QByteArrayList help = host.command("help").split('\n');
    ASSERT_GT(help.size(), 10);
    // Split at '\n', the answer starts with the echo and ends with the mark and an empty piece
    // after the last line break. The loop therefore runs from 1 and leaves out the last two.
    EXPECT_EQ(help.first(), "help\r");
    EXPECT_EQ(help.at(help.size() - 2), "Ok.\r");
    EXPECT_EQ(help.last(), "");
    for (qsizetype i = 1; i + 2 < help.size(); ++i)
        EXPECT_TRUE(help.at(i).startsWith("V ") && help.at(i).endsWith('\r')) << help.at(i).toStdString();
    EXPECT_TRUE(help.contains("V sc_data [word ...]  free room in bytes, or load column words\r"));

    // Text reaches the board as Shift-JIS and is echoed byte for byte.
    const QByteArray text = *ShiftJis::encode(QStringLiteral("lm_puts テスト"));
    EXPECT_EQ(host.command(text), text + "\r\nOk.\r\n");
    EXPECT_EQ(board->receivedLines().last(), QStringLiteral("lm_puts テスト"));
    // The two extra lines are help and the Japanese text. The empty line and the one that was too
    // long count as received too.
    EXPECT_EQ(board->receivedLines().size(), cases.size() + 2);
}

TEST_F(BoardSimulatorTest, KeepsTheNineVariablesAndTheBoardWidth) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QByteArrayList names = {"cmodule",        "led_reverse",  "rom_verbose",
                                  "scmode_div",     "scmode_wait1", "scmode_wait2",
                                  "scmode_verbose", "sw_enable",    "dump_ir"};
    // Gives each variable its own value, 1 to 9, and reads back only after all are set, so a name
    // that stored into another variable would show.
    for (qsizetype i = 0; i < names.size(); ++i)
        host.command("set " + names.at(i) + ' ' + QByteArray::number(i + 1));
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(host.result("set " + names.at(i)), names.at(i) + ' ' + QByteArray::number(i + 1));
    const BoardSimulator::Variables variables = board->status().variables;
    EXPECT_EQ(variables.cmodule, 1);
    EXPECT_EQ(variables.dump_ir, 9);
    // A module is 32 columns wide: cmodule is 1 here, and 3 gives 96. The width follows the
    // variable at once, without a restart.
    EXPECT_EQ(board->shownRows().first().size(), 32);
    host.command("set cmodule 3");
    EXPECT_EQ(board->shownRows().first().size(), 96);
    EXPECT_EQ(board->shownColumns().size(), 96u);
}

TEST_F(BoardSimulatorTest, ScrollBufferAnswersItsRoomAndRefusesWhatDoesNotFit) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) { options.scrollBufferBytes = 64; }));
    // Sixteen words of two bytes each, half of the 64-byte buffer.
    const QByteArray piece = "sc_data " + columnWords(std::vector<std::uint16_t>(16, 0x8001));  // 32 bytes

    EXPECT_EQ(host.result("sc_data"), "64");
    // sc_data answers the room left after loading: 64 - 32 = 32, then 0. The third piece does not
    // fit and gets -1, and the 0 asked for next shows that the refusal left the buffer as it was.
    EXPECT_EQ(host.result(piece), "32");
    EXPECT_EQ(host.result(piece), "0");
    EXPECT_EQ(host.result(piece), "-1");
    EXPECT_EQ(host.result("sc_data"), "0");
    host.command("sc_clear");
    // A lone last byte is written with two digits and takes one byte.
    EXPECT_EQ(host.result("sc_data 8000 ff "), "61");
    EXPECT_EQ(host.result("sc_data 12g4"), "sc_data: not a column word: 12g4");
    EXPECT_EQ(host.result("sc_data 12345"), "sc_data: not a column word: 12345");
    // "8000" took two bytes and "ff" one, so 64 - 3 = 61 were left. The count is still 3 because
    // the two refused words loaded nothing.
    EXPECT_EQ(board->status().bufferUsed, 3);
}

// Follows one scroll through its modes: 2 while it runs, 1 a single time after its end, then 0.
// Each column has one dot, in a different row for each, so a shifted or mirrored picture would
// show.
TEST_F(BoardSimulatorTest, ScrollModeRunsTwoThenOneOnceThenZero) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) {
        options.modules = 1;
        options.scmodeDiv = 1;
        options.stepUnit = 1ms;
    }));
    const std::vector<std::uint16_t> text = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0001};

    host.command("sc_clear");
    host.command("sc_scroll");
    // Eight columns take 16 bytes, and 512 - 16 = 496.
    EXPECT_EQ(host.result("sc_data " + columnWords(text)), "496");
    // Until sc_end the scroll cannot end: it runs the data in and stands waiting for more.
    ASSERT_TRUE(board->waitFor([&] { return board->status().underruns >= 3; }, kLong));
    EXPECT_EQ(host.result("sc_mode"), "2");
    const std::vector<std::uint16_t> shown = board->shownColumns();
    // Columns come in at the right edge, so after eight steps the whole text stands in the last
    // eight columns.
    EXPECT_EQ(std::vector<std::uint16_t>(shown.end() - 8, shown.end()), text);
    // Waiting for data moves nothing: despite at least three underruns the board has made only the
    // eight steps that brought a column in.
    EXPECT_EQ(board->status().columnSteps, 8);
    // The highest bit of a word is the top row. 0x8000 lights row 0 in the first of the eight
    // columns, 0x0001 row 15 in the last.
    EXPECT_EQ(board->shownRows().at(0).right(8).toStdString(), "#.......");
    EXPECT_EQ(board->shownRows().at(15).right(8).toStdString(), ".......#");

    host.command("sc_end 1");
    QByteArray mode = "2";
    // Asks until the answer changes. The bound on column steps ends the loop if the scroll runs on
    // without an end.
    while (mode == "2" && board->status().columnSteps < 1000)
        mode = host.result("sc_mode");
    EXPECT_EQ(mode, "1");
    // The previous answer used the 1 up, so asking again gives 0.
    EXPECT_EQ(host.result("sc_mode"), "0");
    // The last column has left the board: 8 data columns and 32 dark ones moved in.
    EXPECT_EQ(board->status().columnSteps, 8 + 32);
    EXPECT_EQ(board->shownColumns(), std::vector<std::uint16_t>(32, 0));

    // No data at all ends at once; sc_end 0 ends without the 1.
    host.command("sc_scroll");
    host.command("sc_end");
    // Waits through status() instead of asking sc_mode, since a question from the host would use
    // up the 1 that the next line expects.
    ASSERT_TRUE(board->waitFor([&] { return board->status().scrollMode != 2; }, kLong));
    EXPECT_EQ(host.result("sc_mode"), "1");
    host.command("sc_scroll");
    host.command("sc_data 8000");
    host.command("sc_end 0");
    EXPECT_EQ(host.result("sc_mode"), "0");
    EXPECT_EQ(board->status().bufferUsed, 0);
}

TEST_F(BoardSimulatorTest, ScrollStepsTakeScmodeDivTimesTheUnitAndThePauses) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) {
        options.modules = 1;
        options.scmodeDiv = 2;
        options.scmodeWait1 = 5;
        options.scmodeWait2 = 5;
        options.stepUnit = 2ms;
    }));
    // The board's clock stands: it steps only as the test moves the clock on, 4 ms at a time.
    const FakeClock clock;
    host.command("sc_scroll");
    host.command("sc_data 8000 8000 8000 8000 8000 8000 8000 8000");
    host.command("sc_end");
    int steps = 0;
    while (board->status().scrollMode != 1 && steps < 1000) {
        const std::uint64_t slept = Clock::sleepsBegun();
        clock.advance(4ms);
        ++steps;
        // The step is made once the engine sleeps again, or the scroll is over.
        ASSERT_TRUE(board->waitFor(
            [&] { return Clock::sleepsBegun() > slept || board->status().scrollMode == 1; }, kLong));
    }
    // 5 + 8 + 32 + 5 steps of 4 ms, not one fewer or more.
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(board->status().scrollMode, 1);
}

// Loads the buffer while scrolling is stopped and shows it with sc_show. The frame counter proves
// that one command gives one new picture and that loading alone gives none.
TEST_F(BoardSimulatorTest, StaticModeShowsTheBufferFromTheLeftEdge) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) { options.modules = 1; }));
    host.command("sc_clear");
    host.command("sc_stop");
    host.command("sc_data ffff 8001 ");
    const std::int64_t before = board->status().framesShown;
    host.command("sc_show");
    std::vector<std::uint16_t> expected(32, 0);
    expected[0] = 0xffff;
    expected[1] = 0x8001;
    EXPECT_EQ(board->shownColumns(), expected);
    EXPECT_EQ(board->status().framesShown, before + 1);
    EXPECT_EQ(host.result("sc_data"), "512");  // shown, and so out of the buffer
    // 0xffff lights all 16 rows of the first column, 0x8001 only rows 0 and 15 of the second. Row
    // 0 therefore begins "##." and row 7 "#..".
    EXPECT_EQ(board->shownRows().at(0).left(3).toStdString(), "##.");
    EXPECT_EQ(board->shownRows().at(7).left(3).toStdString(), "#..");
    // led_reverse turns the picture by 180 degrees.
    host.command("set led_reverse 1");
    // Setting the variable redraws the picture by itself, without another sc_show.
    EXPECT_EQ(board->status().framesShown, before + 2);
    // After the turn, row 0 is row 15 and the left edge is the right one, so "##." reads ".##".
    // Row 7 has become row 8 in the same way.
    EXPECT_EQ(board->shownRows().at(15).right(3).toStdString(), ".##");
    EXPECT_EQ(board->shownRows().at(8).right(3).toStdString(), "..#");
    host.command("lm_clear");
    EXPECT_EQ(board->shownColumns(), std::vector<std::uint16_t>(32, 0));
}

TEST_F(BoardSimulatorTest, PacesBothDirectionsAt19200Baud) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) { options.paced = true; }));
    const double byteSeconds = 10.0 / 19200;
    // Every byte time is a sleep on the clock, which jumps to its end: the line's pace is added
    // up there, whatever the machine's speed. The upper bounds leave room for the pieces in
    // which the host's bytes reach the board.
    const FakeClock clock(FakeClock::Mode::Jump);
    const auto seconds = [&] { return std::chrono::duration<double>(clock.elapsed()).count(); };

    // In: a long line cannot be echoed faster than it comes in.
    const QByteArray line = "lm_puts " + QByteArray(300, 'a');
    auto begin = seconds();
    const QByteArray echoed = host.command(line);
    double took = seconds() - begin;
    ASSERT_EQ(echoed, line + "\r\nOk.\r\n");
    EXPECT_GE(took, 0.95 * static_cast<double>(line.size() + 7) * byteSeconds);
    EXPECT_LT(took, 10 * static_cast<double>(line.size() + 8) * byteSeconds);

    // Out: help is a long answer to a short line.
    begin = seconds();
    const QByteArray help = host.command("help");
    took = seconds() - begin;
    ASSERT_GT(help.size(), 500);
    EXPECT_GE(took, 0.95 * static_cast<double>(help.size()) * byteSeconds);
    EXPECT_LT(took, 10 * static_cast<double>(help.size() + 5) * byteSeconds);
    // The count follows the write the host has already read from.
    EXPECT_TRUE(
        board->waitFor([&] { return board->status().bytesSent == echoed.size() + help.size(); }, kLong));
}

// The first two commands are answered and the third is not, but the changed variable shows that
// the board still carried it out.
TEST_F(BoardSimulatorTest, FallsSilentAfterNCommandsButStillActs) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) { options.silentAfter = 2; }));
    EXPECT_EQ(host.result("ver").left(17), "orvanta-board-sim");
    EXPECT_EQ(host.result("sc_data"), "512");
    // Uses send() because command() would wait the full 10 s for an end mark that does not come.
    host.send("set cmodule 2");
    ASSERT_TRUE(board->waitFor([&] { return board->status().variables.cmodule == 2; }, kLong));
    // The condition cannot hold, so this listens for the whole 200 ms. Not even the echo may
    // arrive.
    EXPECT_EQ(host.readUntil([](const QByteArray&) { return false; }, 200ms), QByteArray());
}

TEST_F(BoardSimulatorTest, AnswersNoiseAfterNCommands) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) { options.garbageAfter = 1; }));
    EXPECT_EQ(host.command("sc_mode"), "sc_mode\r\nV 0\r\nOk.\r\n");
    // The same number of bytes as the right answer, none of it readable.
    host.send("sc_mode");
    // The right answer would be "sc_mode\r\n", "V 0\r\n" and "Ok.\r\n", 9 + 5 + 5 = 19 bytes. The
    // wait goes by length because the noise has no end mark to look for.
    const QByteArray noise = host.readUntil([](const QByteArray& text) { return text.size() >= 19; }, kLong);
    ASSERT_EQ(noise.size(), 19);
    EXPECT_FALSE(noise.contains("Ok."));
    EXPECT_FALSE(noise.contains('\n'));
    EXPECT_TRUE(noise.contains('\xff'));
    // The command answered with noise still counts as a received line.
    EXPECT_EQ(board->status().lines, 2);
}

TEST_F(BoardSimulatorTest, ALongRunningBoardCountsItsLinesAndKeepsNone) {
    ASSERT_NO_FATAL_FAILURE(
        start([](BoardSimulator::Options& options) { options.keepReceivedLines = false; }));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(host.result("sc_mode"), "0");
    EXPECT_EQ(board->status().lines, 200);
    EXPECT_TRUE(board->receivedLines().isEmpty());
    EXPECT_TRUE(board->waitForLines(200, kLong));
}

TEST_F(BoardSimulatorTest, HangsUpAfterNCommandsAndStaysDown) {
    ASSERT_NO_FATAL_FAILURE(start([](BoardSimulator::Options& options) { options.hangUpAfter = 1; }));
    EXPECT_EQ(host.command("sc_clear"), "sc_clear\r\nOk.\r\n");
    // The host can have its answer before the board has dropped the line, so the hang-up is
    // awaited.
    ASSERT_TRUE(board->waitFor([&] { return !board->status().lineUp; }, kLong));
    EXPECT_EQ(board->status().hangUps, 1);

    // The host sees the hang-up: poll reports it and a read gives no bytes.
    pollfd watch{host.fd(), POLLIN, 0};
    // POLLHUP is reported without being asked for; POLLIN is only there to have something to
    // watch.
    ASSERT_EQ(poll(&watch, 1, 1000), 1);
    EXPECT_TRUE(watch.revents & POLLHUP);
    char byte;
    // After a hang-up a read gives either end of file or an error, and both count here.
    EXPECT_LE(::read(host.fd(), &byte, 1), 0);
    // The device has gone, as an unplugged adapter's does, so a reopen through the link fails.
    EXPECT_FALSE(QFileInfo(board->linkPath()).isSymLink());
    HostEnd again;
    EXPECT_FALSE(again.open(board->linkPath()));
}

// A real port forgets TIOCEXCL at its last close; so must the board's pty, or the next program
// of a user who is not root could not open it.
TEST_F(BoardSimulatorTest, ForgetsExclusiveUseWhenTheHostCloses) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Sets the flag and reads it back first, so the test cannot pass merely because the flag was
    // not set at all.
    ASSERT_EQ(ioctl(host.fd(), TIOCEXCL), 0);
    int exclusive = 0;
    ASSERT_EQ(ioctl(host.fd(), TIOCGEXCL, &exclusive), 0);
    ASSERT_EQ(exclusive, 1);
    // Assigning a fresh HostEnd closes the only descriptor the host had open.
    host = HostEnd();
    // The board notices the close a little later, so the check is repeated. Each try closes its
    // own descriptor again before the next one.
    ASSERT_TRUE(board->waitFor(
        [&] {
            UniqueFd again(
                ::open(QFile::encodeName(board->linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK));
            // Starts as 1, so only a value the system has written can pass. The flag itself is
            // read because root may open an exclusive terminal, so a successful open alone would
            // prove nothing.
            int flag = 1;
            return again && ioctl(again.get(), TIOCGEXCL, &flag) == 0 && flag == 0;
        },
        kLong));
}

TEST(BoardSimulator, ComesBackOnANewLineAfterAHangUp) {
    QTemporaryDir dir;
    BoardSimulator::Options options = quickOptions(dir);
    options.hangUpAfter = 1;
    options.backAfterHangUpMs = 100;
    BoardSimulator board(options);
    ASSERT_TRUE(board.start());
    {
        // The host of the first line closes at the end of this block, before the test looks for
        // the new line.
        HostEnd host;
        ASSERT_TRUE(host.open(board.linkPath()));
        host.command("sc_clear");
    }
    // Both conditions are needed: the line is also up before the hang-up, and right after it the
    // count is 1 while the line is still down.
    ASSERT_TRUE(board.waitFor([&] { return board.status().hangUps == 1 && board.status().lineUp; }, kLong));
    // The link has to lead to the terminal in use now, since a host that reopens knows only the
    // link.
    EXPECT_EQ(QFileInfo(board.linkPath()).symLinkTarget(), board.slavePath());
    HostEnd host;
    ASSERT_TRUE(host.open(board.linkPath()));
    EXPECT_EQ(host.result("sc_data"), "512");
    // This is the second command on the new line. With hangUpAfter at 1 it would go unanswered if
    // the count started again.
    EXPECT_EQ(host.result("set cmodule"), "cmodule 4");  // one hang-up per run
}

TEST(BoardSimulator, ReplacesAStaleLinkButNoOtherFile) {
    QTemporaryDir dir;
    BoardSimulator::Options options = quickOptions(dir);
    // Makes a link whose target does not exist, as a simulator that was killed would leave behind.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), options.linkPath));
    {
        // The block ends the board's life, and its destructor has to take the link away.
        BoardSimulator board(options);
        ASSERT_TRUE(board.start()) << qPrintable(board.errorString());
        EXPECT_EQ(QFileInfo(options.linkPath).symLinkTarget(), board.slavePath());
    }
    // exists() follows a link and is also false for a dangling one, so the link itself is asked
    // for in the next line.
    EXPECT_FALSE(QFileInfo::exists(options.linkPath));
    EXPECT_FALSE(QFileInfo(options.linkPath).isSymLink());

    QFile file(options.linkPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    BoardSimulator board(options);
    // A regular file at the link's place makes start() fail. The error names the path, and the
    // content read back below shows that the file was not touched.
    EXPECT_FALSE(board.start());
    EXPECT_TRUE(board.errorString().contains(options.linkPath)) << qPrintable(board.errorString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

// The program: --record writes lines and frames, SIGTERM ends it and removes the link.
TEST(BoardSimulatorProgram, RecordsLinesAndFramesAndEndsCleanlyOnSigterm) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("tty.orvanta-sim"));
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    QProcess program;
    program.start(kProgram, {QStringLiteral("--link"), link, QStringLiteral("--modules"), QStringLiteral("1"),
                             QStringLiteral("--record"), record, QStringLiteral("--unpaced")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto end = Machine::now() + kLong;
    while (!QFileInfo(link).isSymLink() && Machine::now() < end)
        std::this_thread::sleep_for(10ms);
    HostEnd host;
    ASSERT_TRUE(host.open(link));
    EXPECT_EQ(host.result("set cmodule"), "cmodule 1");
    host.command("sc_stop");
    host.command("sc_data c000 4000 ");
    host.command("sc_show");
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList received;
    int lastFrame = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList words = lines.at(i).split(QLatin1Char(' '));
        if (words.size() >= 3 && words.at(1) == QLatin1String("<"))
            received << lines.at(i).section(QLatin1Char(' '), 2);
        if (words.size() == 3 && words.at(1) == QLatin1String("frame"))
            lastFrame = i;
    }
    EXPECT_EQ(received, QStringList({QStringLiteral("set cmodule"), QStringLiteral("sc_stop"),
                                     QStringLiteral("sc_data c000 4000 "), QStringLiteral("sc_show")}));
    ASSERT_GE(lastFrame, 0);
    ASSERT_GE(lines.size(), lastFrame + 17);
    EXPECT_EQ(lines.at(lastFrame + 1).toStdString(), "#" + std::string(31, '.'));
    EXPECT_EQ(lines.at(lastFrame + 2).toStdString(), "##" + std::string(30, '.'));
    EXPECT_EQ(lines.at(lastFrame + 16).toStdString(), std::string(32, '.'));
}

// Asking for help is a success, with exit code 0 and the text on standard output. A bad value ends
// with code 2 and a message on standard error that names the option.
TEST(BoardSimulatorProgram, ExplainsItsOptionsAndRefusesBadOnes) {
    QProcess help;
    help.start(kProgram, {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"--link", "--modules", "--show", "--record", "--silent-after",
                               "--garbage-after", "--hang-up-after"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    QProcess bad;
    bad.start(kProgram, {QStringLiteral("--modules"), QStringLiteral("many")});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("--modules takes a number"));
}

}  // namespace
