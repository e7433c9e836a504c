/*
 * Checks which bytes the board driver puts on its serial line and what it makes of the replies.
 * The fixture opens the driver on a pseudo-terminal whose far end is a scripted peer. A test
 * stores replies or silences lines, calls the driver, then compares the received bytes, the
 * returned value or the logbook. The scripts are shared between the test and the peer's thread, so
 * a mutex guards them. The later tests need no peer: they check the text and bitmap conversions
 * directly, and a driver whose port failed to open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "board/BoardFakes.h"
#include "board/BoardText.h"
#include "board/ColumnPattern.h"
#include "board/MarquoSystem.h"
#include "board/PtyPeer.h"
#include "board/RotationSource.h"
#include "platform/Clock.h"
#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"
#include "support/FakeClock.h"
#include "support/FakeLogbookWriter.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one. Inside the unnamed namespace below it would not be found for failure
// messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr auto kLong = 10s;  // waits that end as soon as the board acts; only a fault runs them out

// Takes ints so that values above 0x7f, such as 0x80, can stand in a braced list without a
// narrowing error; each is cut to one byte.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Each byte equals its index, so a lost, doubled or swapped byte shows in the expected hex. The
// lengths used here stay below 256, where the values would start to repeat.
QByteArray counting(int length) {
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out.append(static_cast<char>(i));
    return out;
}

// Adds the long default timeout. The leading :: in the body picks the shared helper; without it
// the call would find this function again and recurse.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kLong) {
    return ::waitUntil(condition, timeout);
}

// The driver against a peer that answers like the board's shell: echo, results, "Ok.".
class ProtocolTest : public ::testing::Test {
protected:
    // The responder captures this and can run on the peer's thread, so it relies on the mutex and
    // both tables being built already. The checks are EXPECT because GoogleTest's ASSERT macros
    // return from the function, which a constructor does not allow.
    ProtocolTest()
        : peer([this](const QByteArray& line) { return respond(line); }), env(peer.slavePathBytes()) {
        board.setHost(&host);
        BoardTiming timing;
        timing.receiveWatch = 0.4s;  // only silent-board cases run it out
        board.setTiming(timing);
        EXPECT_TRUE(board.openSerialPortWithNumber(0));
        EXPECT_TRUE(peer.waitForLines(1));
        EXPECT_EQ(peer.received(), QByteArray("x\r"));  // the first line after the open
        peer.forget();
    }

    // A silenced line gets no bytes back, not even its echo. A line without a stored result still
    // gets echo and "Ok.", since value() gives an empty array for an unknown key.
    QByteArray respond(const QByteArray& line) {
        std::lock_guard lock(mutex);
        if (silent.contains(line))
            return {};
        return PtyPeer::answer(line, results.value(line));
    }
    // The key is the whole line without its carriage return, trailing space included: "sc_data" is
    // the question for room, "sc_data 8000 4000 " a data line. A reply stays until it is replaced,
    // so one entry serves repeated questions.
    void answer(const QByteArray& line, const QByteArray& resultLines) {
        std::lock_guard lock(mutex);
        results[line] = resultLines;
    }
    // The peer thread reads the silent lines while it answers.
    void silence(QSet<QByteArray> lines) {
        std::lock_guard lock(mutex);
        silent = std::move(lines);
    }

    // Runs an operation and answers every byte it put on the line, up to a marker line sent after it.
    QByteArray sentBy(const std::function<void()>& operation) {
        // The marker travels the same line after the operation's bytes, so once it has arrived
        // they have too. This also proves that an operation sent nothing: only "mark\r" is there,
        // and chopping those 5 bytes leaves an empty array.
        peer.forget();
        operation();
        board.voidFarmCommand(QStringLiteral("mark"));
        EXPECT_TRUE(waitUntil([&] { return peer.lines().contains("mark"); }));
        QByteArray sent = peer.received();
        sent.chop(5);
        return sent;
    }

    // Members are built in this order and destroyed in reverse. The log and the host come before
    // the board that holds pointers to them.
    FakeLogbookWriter log;
    FakeBoardHost host;
    MarquoSystem board{&log};
    // These three stand before the peer, so they outlive the responder that reads them. The
    // environment comes after the peer because it needs the peer's path.
    std::mutex mutex;
    QHash<QByteArray, QByteArray> results;
    QSet<QByteArray> silent;
    PtyPeer peer;
    SerialPortsEnv env;
};

}  // namespace

// Covers the edges of each format. An integer of -1 or a negative x leaves the arguments out, and
// points are cut toward zero, 3.7 to 3. Data lines hold 32 bytes, so 33 bytes make a second line
// with the single byte 20. rw holds 16 bytes a line and moves the address on, 1f0 to 200.
// rom_dread asks for an inclusive range of 8 bytes: 1A + 7 = 21. Out-of-range brightness and text
// that Shift-JIS cannot hold send nothing.
TEST_F(ProtocolTest, OpeningSendsAnXLineAndEveryCommandHasItsLineFormat) {
    const struct {
        const char* what;
        std::function<void(MarquoSystem&)> operation;
        QByteArray line;
    } cases[] = {
        {"integer 0", [](MarquoSystem& b) { b.voidFarmCommand(QStringLiteral("sc_clear"), 0); },
         "sc_clear 0\r"},
        {"integer -1", [](MarquoSystem& b) { b.voidFarmCommand(QStringLiteral("sc_clear"), -1); },
         "sc_clear\r"},
        {"point truncated", [](MarquoSystem& b) { b.lm_pset(QPointF(3.7, 2.2)); }, "lm_pset 3 2\r"},
        {"point x < 0", [](MarquoSystem& b) { b.lm_pset(QPointF(-1, 5)); }, "lm_pset\r"},
        {"sc_data 33 bytes", [](MarquoSystem& b) { b.sc_data(counting(33)); },
         "sc_data 0001 0203 0405 0607 0809 0a0b 0c0d 0e0f 1011 1213 1415 1617 1819 1a1b 1c1d 1e1f \r"
         "sc_data 20 \r"},
        {"sc_data no bytes", [](MarquoSystem& b) { EXPECT_EQ(b.sc_data(QByteArray()), -1); }, ""},
        {"word hex of 5 bytes",
         [](MarquoSystem& b) {
             // Two bytes make one word without leading zeros, so 01 02 becomes 102. The fifth byte
             // has no partner and is dropped.
             b.voidFarmCommand(QStringLiteral("rom_dwrite"), bytes({1, 2, 3, 4, 5}));
         },
         "rom_dwrite 102 304 \r"},
        {"rw no bytes", [](MarquoSystem& b) { b.rw(0x100, QByteArray()); }, "rw 100 \r"},
        {"rw 17 bytes", [](MarquoSystem& b) { b.rw(0x1f0, counting(17)); },
         "rw 1f0 0 1 2 3 4 5 6 7 8 9 a b c d e f \rrw 200 10 \r"},
        {"rom_dread", [](MarquoSystem& b) { b.rom_dread(0x1a); }, "rom_dread 1A 21\r"},
        {"rr", [](MarquoSystem& b) { b.rr(); }, "rr 0 10\r"},
        {"lm_bright 10", [](MarquoSystem& b) { b.lm_bright(10); }, "lm_bright 10\r"},
        {"lm_bright 11", [](MarquoSystem& b) { b.lm_bright(11); }, ""},
        {"lm_bright -1", [](MarquoSystem& b) { b.lm_bright(-1); }, ""},
        {"lm_bright0 256", [](MarquoSystem& b) { b.lm_bright0(256); }, ""},
        {"rom_scroll", [](MarquoSystem& b) { b.rom_scroll(); }, "rom_scroll 1\r"},
        {"variable write", [](MarquoSystem& b) { b.setReverse(true); }, "set led_reverse 1\r"},
        {"module count", [](MarquoSystem& b) { b.setModuleCount(4); }, "set cmodule 4\r"},
        {"setBright", [](MarquoSystem& b) { b.setBright(7); }, "lm_bright 7\r"},
        // Outside text cannot end the line early and slip in a command of its own.
        {"text with line ends", [](MarquoSystem& b) { b.lm_puts(QStringLiteral("a\rsc_clear\nb\x1b\x7f")); },
         "lm_puts a sc_clear b  \r"},
        {"txir text", [](MarquoSystem& b) { b.txir(QStringLiteral("on\r\n")); }, "txir on  \r"},
        {"rom_cwrite text", [](MarquoSystem& b) { b.rom_cwrite(QStringLiteral("表示\u2028x")); },
         "rom_cwrite " + *ShiftJis::encode(QStringLiteral("表示 x")) + "\r"},
        {"text without Shift-JIS form", [](MarquoSystem& b) { b.lm_puts(QStringLiteral("\U0001F600")); }, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentBy([&] { c.operation(board); }), c.line) << c.what;
}

TEST_F(ProtocolTest, ReadsKeyedIntegersResultTextsWordsAndDumps) {
    answer("set cmodule", "V cmodule 4\r\n");
    answer("rom_format", "V romsize = 2048\r\n");
    answer("echo 5", "V echo 5\r\n");
    answer("rcir", "V run: 3 ok\r\n");
    answer("ver", "V orvanta 1.2\r\n");
    answer("rom_dread 0 7", "D 8000 1  ff\r\n");
    answer("rr 0 10", "D rom data 0000: 1 2 ff \r\nD rom data 0010: 7\nE x\r\n");
    answer("lm_pget 1 2", "V 1\r\n");
    EXPECT_EQ(board.cmodule(), 4);
    EXPECT_EQ(board.moduleCount(), 4);
    EXPECT_EQ(board.rom_format(), 2048);
    EXPECT_EQ(board.echo(5), 5);
    EXPECT_EQ(board.rcir(), 3);
    EXPECT_EQ(board.ver(), QStringLiteral("orvanta 1.2"));
    // Four pieces split at single spaces give four words, high byte first. The double space leaves
    // an empty piece, which reads as the word 0000.
    EXPECT_EQ(board.rom_dread(), bytes({0x80, 0, 0, 1, 0, 0, 0, 0xff}));
    // The space before the first line's carriage return leaves an empty last piece, hence the
    // fourth byte 0.
    EXPECT_EQ(board.rr(), bytes({1, 2, 0xff, 0}));  // the line without a carriage return is left out
    EXPECT_EQ(board.lm_pget(QPointF(1, 2)), 1);
    // No result line: an empty text, 0 as a plain integer, -1 for a keyed one.
    EXPECT_EQ(board.sync(), QString(QLatin1String("")));
    EXPECT_EQ(board.sc_mode(), 0);
    EXPECT_EQ(board.scmode_div(), -1);
}

TEST_F(ProtocolTest, HelpKeepsTheTextOfItsLinesAndTwoPiecesGiveNothing) {
    answer("help", "V sc_clear\r\nV sc_data [w ...]\r\n");
    // The text after "V " stays as the board sent it, carriage returns included.
    EXPECT_EQ(board.help(), QStringLiteral("help\r\nsc_clear\r\nsc_data [w ...]\r"));
    EXPECT_EQ(BoardText::helpTextWithAnswer(QStringLiteral("Ok.\r\nrest")), QString(QLatin1String("")));
}

// A count or time outside its range reads as -1, the same as no answer, and leaves one line in the
// system log. The limits are tried from both sides where it matters: 313 passes and 314 does not.
// A flag is not refused: a number too big for an int stops at 2147483647, which still means true.
TEST_F(ProtocolTest, NumbersNoBoardCanMeanReadAsNoAnswer) {
    const struct {
        QByteArray variable;
        QByteArray answered;
        int read;  // what the driver answers
    } cases[] = {
        {"cmodule", "99999999999999999999", -1},
        {"cmodule", "-5", -1},
        {"cmodule", "313", 313},
        {"cmodule", "314", -1},
        {"scmode_div", "2147483647", -1},
        {"scmode_div", "65535", 65535},
        {"scmode_wait1", "70000", -1},
        {"scmode_wait2", "-2147483648", -1},
        {"led_reverse", "99999999999", 2147483647},  // a flag: any number is "not 0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.toStdString() + " " + c.answered.toStdString());
        SystemLog::Capture systemLog;
        answer("set " + c.variable, "V " + c.variable + " " + c.answered + "\r\n");
        // Ties each board variable to the driver call that asks for it; speed(), waitBefore() and
        // waitAfter() go by other names than their variables.
        const std::map<QByteArray, std::function<int()>> reads = {
            {"cmodule", [&] { return board.cmodule(); }},
            {"scmode_div", [&] { return board.speed(); }},
            {"scmode_wait1", [&] { return board.waitBefore(); }},
            {"scmode_wait2", [&] { return board.waitAfter(); }},
            {"led_reverse", [&] { return board.led_reverse(); }},
        };
        EXPECT_EQ(reads.at(c.variable)(), c.read);
        EXPECT_EQ(systemLog.lines().size(), c.read == -1 ? 1 : 0)
            << systemLog.lines().join(u'|').toStdString();
    }
}

// The failed flag read gives -1, which is not 0 and so counts as true. Only the first of the two
// silent reads is logged at once; the second is held as a count and written, as 1, when sc_mode
// gets an answer.
TEST_F(ProtocolTest, SilentBoardReadsAsMinusOneAndItsFlagsAsTrue) {
    silence({"set led_reverse", "set cmodule"});
    EXPECT_TRUE(board.reverse());
    EXPECT_EQ(board.cmodule(), -1);
    // A silent board writes its first break, then the count once it answers again.
    const QString breakLine =
        QStringLiteral("writeWatchTimeBreakLog(CocoaSerialPort:receiveStringUntilEOSWithSkip)");
    EXPECT_EQ(log.lines(), QStringList{breakLine});
    EXPECT_EQ(board.sc_mode(), 0);
    EXPECT_EQ(log.lines(),
              QStringList({breakLine, QStringLiteral("writeWatchTimeBreakLog(CocoaSerialPort:"
                                                     "receiveStringUntilEOSWithSkip 以後1回)")}));
    EXPECT_TRUE(host.alerts().isEmpty());  // the line came back each time
}

// sc_clear and sc_scroll do not wait for their replies, so these are still coming in when sc_data
// is asked. The read has to pass over them to reach its own 300.
TEST_F(ProtocolTest, AReadAfterVoidCommandsIsNotAnsweredWithTheirReplies) {
    answer("sc_data", "V 300\r\n");
    peer.setResponder([this](const QByteArray& line) {
        std::this_thread::sleep_for(30ms);  // a slow line: the void answers come after the next line went out
        return respond(line);
    });
    board.sc_clear();
    board.sc_scroll();
    EXPECT_EQ(board.sc_data(), 300);
}

// The peer returns each line as its own result, so echo(1003) must read 1003. The threads use 1000
// to 1014 and 2000 to 2014, which never overlap: a swapped answer is sure to be a wrong number.
// The counter is atomic because both threads may raise it.
TEST_F(ProtocolTest, CommandsFromTwoThreadsNeverTakeEachOthersAnswers) {
    peer.setResponder([](const QByteArray& line) {
        std::this_thread::sleep_for(1ms);
        return PtyPeer::answer(line, "V " + line + "\r\n");
    });
    std::atomic<int> wrong{0};
    auto run = [&](int base) {
        for (int i = 0; i < 15; ++i) {
            if (board.echo(base + i) != base + i)
                ++wrong;
        }
    };
    std::thread other(run, 1000);
    run(2000);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The first reply to "ver" holds no result line, only echo and "Ok.", and that is enough.
TEST_F(ProtocolTest, ComTestCountsAnyAnswerWithinItsWait) {
    EXPECT_TRUE(board.comTest());
    silence({"ver"});
    EXPECT_FALSE(board.comTest());
}

// Forty columns are 80 bytes, sent as 32, 32 and 16. The peer always reports room for 10, so
// waiting for a whole piece's room runs into roomWatch, and the silenced sc_mode makes the wait
// for the end run into endOfScrollWatch. The transfer must still go through all its pieces and
// finish.
TEST_F(ProtocolTest, RoomAndEndOfScrollWaitsGiveUpAfterTheirWatchTimes) {
    BoardTiming timing = board.timing();
    timing.roomWatch = 0.3s;
    timing.endOfScrollWatch = 0.5s;
    board.setTiming(timing);
    ASSERT_TRUE(board.openSerialPortWithNumber(0));
    answer("sc_data", "V 10\r\n");  // never room for a whole piece
    silence({"sc_mode"});
    board.setScroll(true);
    board.showBitmap(columns(40));
    // The end of the scroll was awaited from a silent board: its break is counted until the board
    // answers again.
    EXPECT_EQ(board.sc_data(), 10);
    const QStringList logged = log.lines();
    EXPECT_EQ(logged.count(QStringLiteral("writeWatchTimeBreakLog(MarquoSystem:showThread 1)")), 2);
    EXPECT_TRUE(logged.contains(QStringLiteral("writeWatchTimeBreakLog(MarquoSystem:showThread 3 以後1回)")))
        << logged.join('\n').toStdString();
    // Giving up on the end of the scroll makes the driver stop it with this line.
    EXPECT_TRUE(waitUntil([&] { return peer.lines().contains("sc_end 0"); }));
    // Every piece went once: the board took it (room 10 is not negative).
    qsizetype pieces = 0;
    // The space in the prefix matters: it leaves out the bare "sc_data" questions for room.
    for (const QByteArray& line : peer.lines())
        pieces += line.startsWith("sc_data ") ? 1 : 0;
    EXPECT_EQ(pieces, 3);
}

// Both passes leave the module count at -1, so no centring gap can be worked out and only the
// text's own columns may be sent.
TEST_F(ProtocolTest, TheDateOnABoardThatDoesNotTellItsWidthHasNoGap) {
    answer("sc_data", "V 400\r\n");
    // A module count far beyond an int once went into the gap's width unchecked.
    for (const bool absurd : {false, true}) {
        SCOPED_TRACE(absurd ? "absurd module count" : "silent");
        peer.forget();
        if (absurd)
            answer("set cmodule", "V cmodule 99999999999999999999\r\n");
        else
            silence({"set cmodule"});
        // The clock is fixed so that the date the driver shows is the very text measured on the
        // next line.
        Clock::setFixed(QDateTime(QDate(2023, 3, 5), QTime(9, 5), Qt::LocalTime));
        const int width = board.bitmapWithString(QStringLiteral("3/5(日) 09:05")).width();
        board.showPresentDate(0.05);
        Clock::reset();
        // Silence wins over a stored reply, so it has to be lifted here or the second pass would
        // never see the absurd count.
        silence({});
        // Every word is followed by a space and one more stands after the command: "sc_data 8000
        // 4000 " has 3 spaces, so 2 words. One word is one column.
        int words = 0;
        for (const QByteArray& line : peer.lines()) {
            if (line.startsWith("sc_data "))
                words += static_cast<int>(line.count(' ')) - 1;
        }
        // Static pictures go out in pairs of columns, so an odd last one is dropped: a width of 75
        // would give 74 words.
        EXPECT_EQ(words, width / 2 * 2);
    }
}

TEST_F(ProtocolTest, LoadingABufferSendsOnlyTheDataAndGivesUpAfterItsWatchTime) {
    answer("sc_data 8000 4000 ", "V 100\r\n");
    // Three columns give two words, as the odd third is left out. No clear, stop or show line may
    // surround them.
    EXPECT_EQ(sentBy([&] { board.sendBufferBitmap(*columns(3)); }), QByteArray("sc_data 8000 4000 \r"));

    BoardTiming timing = board.timing();
    timing.staticLoadWatch = 0.2s;
    board.setTiming(timing);
    // A negative answer means the board did not take the piece. It stays the same here, so the
    // load can only end by its watch time.
    answer("sc_data 8000 4000 ", "V -1\r\n");  // full
    SystemLog::Capture systemLog;
    board.sendBufferBitmap(*columns(2));
    EXPECT_TRUE(systemLog.contains(QStringLiteral("sendBufferBitmap:sc_data: error")));
    EXPECT_EQ(log.lines().last(), QStringLiteral("writeWatchTimeBreakLog(MarquoSystem:sendBufferBitmap)"));
    EXPECT_EQ(board.status(), 0);
}

// Each character shifts the value by four bits and adds its digit, and whatever is not 0-9 or a-f
// adds 0. So "1f " gives 0x1f0, "FF" gives 0 and "-1" gives 1. With nine digits the first is
// shifted out.
TEST(MarquoSystemText, HexadecimalFormsAndTheirReading) {
    const struct {
        const char* text;
        int value;
    } hex[] = {{"ff", 255},      {"FF", 0}, {"1f ", 0x1f0},           {"", 0},
               {"8000", 0x8000}, {"-1", 1}, {"123456789", 0x23456789}};
    for (const auto& c : hex)
        EXPECT_EQ(BoardText::intValueWithHexString(QString::fromLatin1(c.text)), c.value) << c.text;

    // Here an odd last byte is kept as two digits, unlike in hexStringWithData, which drops it.
    EXPECT_EQ(BoardText::wordStringsWithData(bytes({1, 2, 3})), QStringList({"0102 03 "}));
    EXPECT_EQ(BoardText::wordStringsWithData(counting(64)).size(), 2);
    EXPECT_TRUE(BoardText::wordStringsWithData(QByteArray()).isEmpty());
    EXPECT_EQ(BoardText::hexStringWithData(bytes({0, 0x0a, 0xff, 1, 5})), QStringLiteral("a ff01 "));
    // No bytes still give one empty string, which is why rw without data sends its address line,
    // while wordStringsWithData gives no string and sc_data sends nothing.
    EXPECT_EQ(BoardText::byteStringsWithData(QByteArray()), QStringList({""}));
    EXPECT_EQ(BoardText::byteStringsWithData(counting(16)).size(), 1);
    EXPECT_EQ(BoardText::wordDataWithResultText(QString()), bytes({0, 0}));
}

// The result is the text behind a "V ", "D " or "E " mark, so an error's text comes back like a
// value. Echo and "Ok." carry no mark and are skipped, and the last line needs no line end.
TEST(MarquoSystemText, ResultLinesAndKeyedIntegers) {
    const struct {
        const char* answer;
        const char* result;
    } results[] = {
        {"set cmodule\r\nV cmodule 4\r\nOk.\r\n", "cmodule 4"},
        {"x\r\nE unknown command: x\r\nOk.\r\n", "unknown command: x"},
        {"D 8000 0001", "8000 0001"},
        {"sc_mode\r\nOk.\r\n", ""},
        {"", ""},
        {"a\r\nb\r\nV last", "last"},
    };
    for (const auto& c : results)
        EXPECT_EQ(BoardText::resultTextWithAnswer(QString::fromLatin1(c.answer)), QLatin1String(c.result))
            << c.answer;
    const QString key = QStringLiteral("romsize = ");
    EXPECT_EQ(BoardText::keyedValue(QStringLiteral("romsize = 2048"), key), 2048);
    EXPECT_EQ(BoardText::keyedValue(QStringLiteral("size romsize = "), key), -1);
    EXPECT_EQ(BoardText::keyedValue(QStringLiteral("other 5"), key), -1);
    // A key followed by something that is no number reads as 0, not as the -1 of a missing key.
    EXPECT_EQ(BoardText::keyedValue(QStringLiteral("romsize = x"), key), 0);
    EXPECT_EQ(BoardText::decimalValue(QStringLiteral("  -12x")), -12);
    EXPECT_EQ(BoardText::decimalValue(QStringLiteral("+7")), 7);
    EXPECT_EQ(BoardText::decimalValue(QStringLiteral("abc")), 0);
}

// Row r lands in bit 15 - r: row 0 gives 80 00 and row 15 gives 00 01. Rows 7 and 8 lie on either
// side of the byte border, bits 8 and 7, and give 01 80.
TEST(MarquoSystemText, ColumnWordsPutTheTopRowInBit15HighByteFirst) {
    MarquoSystem board;
    MarquoBitmap bitmap(3);
    bitmap.setBit(0, 0);
    bitmap.setBit(1, 15);
    bitmap.setBit(2, 8);
    bitmap.setBit(2, 7);
    EXPECT_EQ(board.dataWithBitmap(bitmap), bytes({0x80, 0x00, 0x00, 0x01, 0x01, 0x80}));
    // Rows at or below the height are 0 even where stale dots remain.
    bitmap.setHeight(8);
    EXPECT_EQ(board.dataWithBitmap(bitmap), bytes({0x80, 0x00, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(board.intel(), std::endian::native == std::endian::little);
}

// The driver keeps a pointer to the source and asks it at each rendering, so switching the flag
// affects the next text. The source is declared first to outlive the driver. One 16-column
// character makes 32 bytes either way, so only the contents can differ.
TEST(MarquoSystemText, TextsRenderWithTheRotationOfThePreferences) {
    struct Rotation : RotationSource {
        bool on = false;
        bool rotation() const override { return on; }
    } rotation;
    MarquoSystem board(nullptr, &rotation);
    board.setBitmapWithString(QStringLiteral("漢"));
    const QByteArray upright = board.dataWithBitmap(*board.bitmapData());
    rotation.on = true;
    board.setBitmapWithString(QStringLiteral("漢"));
    const QByteArray turned = board.dataWithBitmap(*board.bitmapData());
    EXPECT_EQ(upright.size(), 32);
    EXPECT_EQ(turned.size(), 32);
    EXPECT_NE(upright, turned);
}

// Days count from 0 for Sunday to 6 for Saturday. Qt numbers Sunday 7, which would give an empty
// text here, so the date string has to convert it first.
TEST(MarquoSystemText, DatesAndWeekdays) {
    const char16_t* const names[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(MarquoSystem::stringWithDayOfWeek(day), QString::fromUtf16(names[day]));
    EXPECT_EQ(MarquoSystem::stringWithDayOfWeek(7), QString(QLatin1String("")));
    EXPECT_EQ(MarquoSystem::stringWithDayOfWeek(-1), QString(QLatin1String("")));

    Clock::setFixed(QDateTime(QDate(2023, 3, 5), QTime(9, 5), Qt::LocalTime));
    MarquoSystem board;
    // Month and day have no leading zero, hour and minute always two digits.
    EXPECT_EQ(board.presentDateString(), QStringLiteral("3/5(日) 09:05"));
    Clock::reset();
}

// The jumping clock adds up the pauses instead of sleeping through them, so the last check bounds
// all the waiting asked for after the failed open to 100 ms. A loop that waited for an answer
// would exceed it.
TEST(MarquoSystemNoBoard, AFailedOpenLeavesNothingThatWaitsForEver) {
    SerialPortsEnv env("/nonexistent/tty.none");
    MarquoSystem board;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board.openSerialPortWithNumber(0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No such file or directory"), std::string::npos);
    // Every pause moves the clock: without a port only the link test's listening remains.
    const FakeClock clock(FakeClock::Mode::Jump);
    EXPECT_FALSE(board.comTest());
    EXPECT_FALSE(board.ver());
    EXPECT_EQ(board.moduleCount(), -1);
    board.setScroll(true);
    board.showBitmap(columns(40));  // on the caller's thread: it must come back
    EXPECT_FALSE(board.isRunning());
    board.clear();
    EXPECT_LE(clock.elapsed().count(), 100);
}
