/*
 * Drives CocoaSerialPort over a real pseudo-terminal, with PtyPeer answering as the board from a
 * thread of its own. SerialPortsEnv makes the peer's path port 0, and bytes that arrive collect in
 * the port's queue, from which the receive calls take them. Tests of time limits mostly put
 * FakeClock in place, but bytes and hang-ups still travel in real time, so those are awaited
 * before a jumping clock takes over. Failures are seen through the log, the host's alerts and the
 * captured standard output.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include <atomic>
#include <optional>
#include <thread>

#include "board/BoardFakes.h"
#include "board/CocoaSerialPort.h"
#include "board/PtyPeer.h"
#include "platform/Localization.h"
#include "platform/ShiftJis.h"
#include "support/FakeClock.h"
#include "support/FakeLogbookWriter.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

namespace {

// A port made in a test body is destroyed before the fixture's members, so `log` and `host`
// outlive the port that was given their addresses.
class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest() : env(peer.slavePathBytes()) {}

    // Opens the peer's line as port 0.
    std::unique_ptr<CocoaSerialPort> openPort(const BoardTiming& timing = {}) {
        // Log, host and timing are set before the open, so they already apply to whatever it
        // starts. The check is an EXPECT because ASSERT cannot be used in a function that returns
        // a value.
        auto port = CocoaSerialPort::initForRS232();
        port->setMessageList(&log);
        port->setHost(&host);
        port->setTiming(timing);
        EXPECT_TRUE(port->openWithPortNumber(0));
        return port;
    }

    // `peer` must stay declared before `env`: members are built in this order, and the constructor
    // passes the peer's path to `env`.
    PtyPeer peer;
    SerialPortsEnv env;
    FakeLogbookWriter log;
    FakeBoardHost host;
};

}  // namespace

TEST(CocoaSerialPortNames, NameIsTheFileNameAfterItsLastFullStop) {
    // Only full stops in the file name count. "/some.dir/ttyS0" keeps its whole name, while
    // "cu.usb.serial-A1" loses everything up to its second full stop.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/tmp/tty.orvanta-sim", "orvanta-sim"},
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/cu.usb.serial-A1", "serial-A1"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "usb-FTDI_FT232R_A1-if00-port0"},
        {"/some.dir/ttyS0", "ttyS0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CocoaSerialPort::portNameWithPath(QString::fromLatin1(c.path)), QLatin1String(c.name))
            << c.path;
}

TEST(CocoaSerialPortNames, NamedPortsComeFirstInTheirOrderAndAnIndexOutsideAnswersNone) {
    // The list is separated by colons. The empty entry between the two colons is skipped, and the
    // repeated path keeps its first position.
    SerialPortsEnv env("/tmp/first.alpha:/tmp/second.beta::/tmp/first.alpha");
    const auto port = CocoaSerialPort::initForRS232();
    // At least two and not exactly two, as the machine's own ports may follow the named ones.
    ASSERT_GE(port->portCount(), 2);
    EXPECT_EQ(port->deviceFilePathWithPortNumber(0), QStringLiteral("/tmp/first.alpha"));
    EXPECT_EQ(port->deviceFilePathWithPortNumber(1), QStringLiteral("/tmp/second.beta"));
    EXPECT_EQ(port->portNames().mid(0, 2), QStringList({"alpha", "beta"}));
    // A path named twice is listed once.
    EXPECT_EQ(port->portNames().count(QStringLiteral("alpha")), 1);
    // portCount() is the first index past the end, so this and -1 test both edges.
    EXPECT_FALSE(port->deviceFilePathWithPortNumber(port->portCount()));
    EXPECT_FALSE(port->deviceFilePathWithPortNumber(-1));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(port->openWithPortNumber(port->portCount()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error opening serial port"), std::string::npos) << out;
    EXPECT_FALSE(port->isOpen());
}

TEST(CocoaSerialPortNames, MissingDeviceIsReportedWithThePathAndTheSystemsReason) {
    SerialPortsEnv env("/nonexistent/tty.none");
    const auto port = CocoaSerialPort::initForRS232();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(port->openWithPortNumber(0));
    // The number in brackets is errno, here ENOENT, next to its text from the system.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error opening serial port /nonexistent/tty.none - No such file or directory(2).\n");
}

TEST_F(SerialPortTest, OpensRawExclusiveNonBlockingAtTheBoardsLineSettings) {
    const auto port = openPort();
    const int fd = port->fileDescriptor();
    // Close-on-exec keeps the descriptor from being inherited by programs started later, which
    // would hold the line open after the port has closed it.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);

    termios line{};
    // Line settings belong to the terminal and not to a descriptor, so the peer's own slave
    // descriptor shows what the port has set.
    ASSERT_EQ(tcgetattr(peer.slaveFd(), &line), 0);
    EXPECT_EQ(cfgetispeed(&line), B19200);
    EXPECT_EQ(cfgetospeed(&line), B19200);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_TRUE(line.c_cflag & CLOCAL);
    EXPECT_TRUE(line.c_cflag & HUPCL);
    EXPECT_TRUE(line.c_cflag & CREAD);
    // Any of these would alter the traffic. ECHO would send the board's bytes back to it, and
    // ICANON would hold them until a line is complete. ICRNL would turn the carriage returns of
    // the answers into line feeds, and ISTRIP would cut the top bit off Shift-JIS bytes.
    EXPECT_FALSE(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(line.c_iflag & (ICRNL | INLCR | ISTRIP | IXON));
    EXPECT_FALSE(line.c_oflag & OPOST);
    EXPECT_EQ(port->baudRate(), 19200);
    EXPECT_EQ(port->characterSize(), 8);
}

TEST_F(SerialPortTest, ASecondOpenOfTheSamePortIsRefused) {
    const auto first = openPort();
    const auto second = CocoaSerialPort::initForRS232();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(second->openWithPortNumber(0));
    const std::string out = testing::internal::GetCapturedStdout();
    // Without privileges the kernel's exclusive mode refuses the open itself; as root only the
    // lock does, which names the program that holds the port.
    EXPECT_NE(out.find("Another program holds the port."), std::string::npos) << out;
    EXPECT_FALSE(second->isOpen());
    // The refused open must leave the first port as it was.
    EXPECT_TRUE(first->isOpen());
}

TEST_F(SerialPortTest, SendsExactlyTheShiftJisBytesAndCountsCompleteStrings) {
    const auto port = openPort();
    EXPECT_TRUE(port->sendString(QStringLiteral("lm_puts テスト\r")));
    ASSERT_TRUE(peer.waitForLines(1));
    EXPECT_EQ(peer.received(), *ShiftJis::encode(QStringLiteral("lm_puts テスト\r")));
    // The count goes up by one for a string sent whole; the refused text below must leave it at 1.
    EXPECT_EQ(port->proveCount(), 1);

    // A text without a Shift-JIS form is a failure, not a success: nothing goes out.
    EXPECT_FALSE(port->sendString(QStringLiteral("x \U0001F600\r")));
    EXPECT_EQ(port->proveCount(), 1);
    EXPECT_TRUE(port->sendChar('A'));
    // This ends the line begun by sendChar. If any part of the refused text had gone out, the
    // peer's second line would hold more than "A".
    EXPECT_TRUE(port->sendString(QStringLiteral("\r")));
    ASSERT_TRUE(peer.waitForLines(2));
    EXPECT_EQ(peer.lines().at(1), QByteArray("A"));
}

TEST_F(SerialPortTest, UntilEndMarkAnswersAtTheFirstMarkWithSkipZeroAndWaitsForASecondWithOne) {
    const auto port = openPort();
    // The first answer carries text after its mark, which must not keep a receive with skip 0
    // waiting. The second is held back by 50 ms, so a receive with skip 1 that stopped at the
    // first mark would return without it.
    peer.setResponder([](const QByteArray& line) {
        if (line == "one")
            return QByteArray("one\r\nV 1\r\nOk.\r\ntail");
        std::this_thread::sleep_for(50ms);
        return QByteArray("two\r\nOk.\r\n");
    });
    port->sendEffectiveString(QStringLiteral("one\r"));
    const std::optional<QString> first = port->receiveStringUntilEOSWithSkip(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->startsWith(QLatin1String("one\r\nV 1\r\nOk.")));

    port->sendEffectiveString(QStringLiteral("one\r"));
    port->sendString(QStringLiteral("two\r"));
    const std::optional<QString> both = port->receiveStringUntilEOSWithSkip(1);
    ASSERT_TRUE(both);
    EXPECT_EQ(port->countEOSWithString(*both), 2);
    EXPECT_TRUE(both->endsWith(QLatin1String("two\r\nOk.\r\n"))) << both->toStdString();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SerialPortTest, AReplyCutInsideATwoByteCharacterIsReadWhole) {
    const auto port = openPort();
    // The first character takes two bytes, so cutting after three leaves "V " and half a
    // character. Decoding each arrival by itself would fail there; the pause makes it likely that
    // the halves arrive apart.
    const QByteArray answer = "V " + *ShiftJis::encode(QStringLiteral("表示")) + "\r\nOk.\r\n";
    // A copy: the peer thread may still answer after this test's locals are gone.
    peer.setResponder([this, answer](const QByteArray&) {
        // The responder may call send() because PtyPeer runs it with neither of its mutexes held.
        peer.send(answer.left(3));  // "V " and the lead byte of the first character
        std::this_thread::sleep_for(60ms);
        return answer.mid(3);
    });
    port->sendEffectiveString(QStringLiteral("ver\r"));
    EXPECT_EQ(port->receiveStringUntilEOSWithSkip(0), QStringLiteral("V 表示\r\nOk.\r\n"));
}

TEST_F(SerialPortTest, EndMarksAreCountedWithoutOverlap) {
    // The port is never opened: counting needs nothing but the text.
    const auto port = CocoaSerialPort::initForRS232();
    // A mark is the exact text "Ok." with its capital and full stop. "OkOk." therefore has one and
    // "ok." has none.
    const struct {
        const char* text;
        int marks;
    } cases[] = {{"", 0},      {"Ok.", 1}, {"Ok.Ok.", 2},          {"OkOk.", 1},
                 {"Ok.k.", 1}, {"ok.", 0}, {"V Ok.\r\nOk.\r\n", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(port->countEOSWithString(QString::fromLatin1(c.text)), c.marks) << c.text;
}

TEST_F(SerialPortTest, ReceiveStringTakesWhatIsQueuedAtOnceAndRefusesBytesThatAreNotShiftJis) {
    const auto port = openPort();
    {
        const FakeClock clock(FakeClock::Mode::Jump);
        // Nothing queued gives an empty string that is present. The missing value further down
        // means that the bytes could not be decoded, so callers must keep the two apart.
        EXPECT_EQ(port->receiveString(), QString(QLatin1String("")));
        EXPECT_EQ(clock.elapsed().count(), 0);  // nothing queued: no wait at all
    }

    peer.send(QByteArray("\x82", 1));  // a lead byte and nothing after it
    // receiveString() does not wait for bytes, so the test does; otherwise it could see an empty
    // queue and get an empty string.
    ASSERT_TRUE(port->queue().waitForBytes(5s));
    EXPECT_FALSE(port->receiveString());
}

TEST_F(SerialPortTest, SilentBoardEndsInAWatchTimeBreakAndAReopenAfterTheWatchTime) {
    const auto port = openPort();
    {
        const FakeClock clock;
        // 0.9 s into the watch time of 1 s an answer still counts.
        std::optional<QString> answer;
        std::thread early([&] { answer = port->receiveStringUntilEOSWithSkip(0); });
        clock.advance(900ms);
        peer.send("Ok.");
        early.join();
        EXPECT_EQ(answer, QStringLiteral("Ok."));
        EXPECT_TRUE(log.lines().isEmpty());

        // Silent on: the clock runs on until the watch time ends the wait.
        std::atomic<bool> returned{false};
        std::thread silent([&] {
            answer = port->receiveStringUntilEOSWithSkip(0);
            returned = true;
        });
        // The clock moves in small steps until the thread reports back, because its deadline
        // counts from when its wait began, which is not known here. A single jump made too early
        // would leave it waiting for ever.
        EXPECT_TRUE(waitUntil(
            [&] {
                clock.advance(100ms);
                return returned.load();
            },
            20s));
        // `answer` is a plain optional written by the thread, so it may be read only after the
        // join.
        silent.join();
        EXPECT_FALSE(answer);
    }
    EXPECT_EQ(log.lines(),
              QStringList({"writeWatchTimeBreakLog(CocoaSerialPort:receiveStringUntilEOSWithSkip)"}));
    // Reopened on the same line, and it works.
    EXPECT_TRUE(port->isOpen());
    // A reopen that succeeds is logged but does not trouble the user with an alert.
    EXPECT_TRUE(host.alerts().isEmpty());
    peer.send("Ok.");
    EXPECT_EQ(port->receiveStringUntilEOSWithSkip(0), QStringLiteral("Ok."));
}

TEST_F(SerialPortTest, MoreThanWithALongLimitBreaksAtTheWatchTimeAndAShortLimitLogsTimeUp) {
    BoardTiming timing;
    // 0.4 s lies between the two limits used below. The limit of 3 s is cut short by the watch
    // time, while the one of 0.15 s runs out first.
    timing.receiveWatch = 0.4s;
    const auto port = openPort(timing);
    EXPECT_FALSE(port->receiveStringMorethan(5, 3.0));
    EXPECT_EQ(log.lines(), QStringList({"writeWatchTimeBreakLog(CocoaSerialPort:receiveStringMorethan)"}));

    peer.send("ab");
    // Both bytes must be queued before the jumping clock is put in place, since it would use up
    // the limit long before real bytes could arrive.
    ASSERT_TRUE(waitUntil([&] { return port->bufferCount() == 2; }, 10s));
    const FakeClock clock(FakeClock::Mode::Jump);
    // When its own limit runs out the call gives what has come, two bytes of the five wanted. The
    // watch-time break above gives no value at all.
    EXPECT_EQ(port->receiveStringMorethan(5, 0.15), QStringLiteral("ab"));
    EXPECT_GE(clock.elapsed(), 150ms);
    EXPECT_LT(clock.elapsed(), 400ms);  // the limit, well before the watch time
    EXPECT_EQ(log.lines().last(),
              QStringLiteral("writeStringLog(CocoaSerialPort: Receive string is time up.)"));
}

TEST_F(SerialPortTest, ReceiveBreakEndsAWaitingReceiveCharAndIsClearedByIt) {
    const auto port = openPort();
    std::atomic<bool> returned{false};
    {
        // The clock stands: only the break can end the wait. Should it not, the watch time is
        // let run out after a long while, and the log shows the break that ended it instead.
        const FakeClock clock;
        // The receive runs on the test's own thread, and the helper needs its id to see when it
        // sleeps. A break sent earlier would not show that a wait already under way is ended.
        const std::thread::id reader = std::this_thread::get_id();
        std::thread breaker([&] {
            EXPECT_TRUE(Clock::waitUntilAsleep(reader, 20s));
            port->receiveBreak();
            if (!waitUntil([&] { return returned.load(); }, 20s))
                clock.advance(10s);
        });
        EXPECT_EQ(port->receiveChar(), 0);
        returned = true;
        breaker.join();
    }
    EXPECT_TRUE(log.lines().isEmpty());  // no watch-time break
    peer.send("Z");
    // A break still pending would make this receive answer 0 as well instead of 'Z'.
    EXPECT_EQ(port->receiveChar(), 'Z');
}

TEST_F(SerialPortTest, TheQueueIsThePortsAndIsClearedNotReplacedOnReopen) {
    const auto port = openPort();
    // Code may hold a reference to the queue across a reopen, so the address must stay the same
    // and only the contents go.
    CharacterQue* const queue = &port->queue();
    peer.send("stale");
    // Makes sure something old has arrived; with an empty queue the check after the reopen would
    // prove nothing.
    ASSERT_TRUE(queue->waitForBytes(5s));
    ASSERT_TRUE(port->reopen());
    EXPECT_EQ(&port->queue(), queue);
    EXPECT_EQ(port->bufferCount(), 0);
    peer.send("x");
    EXPECT_EQ(port->receiveChar(), 'x');
}

TEST_F(SerialPortTest, HangUpStopsTheReadingWithoutSpinningAndAFailedReopenTellsTheHostOnce) {
    BoardTiming timing;
    // This watch time passes in real time, as the fake clock comes in only after the failed
    // reopen, so it is kept short.
    timing.receiveWatch = 0.3s;
    const auto port = openPort(timing);
    // Closes the peer's own slave descriptor along with the master. The device is then gone, which
    // is why the reopen further down must fail.
    peer.hangUp();
    // The kernel reports the hang-up to poll in its own time.
    ASSERT_TRUE(waitUntil([&] { return port->isHungUp(); }, 10s));

    // The receive thread stops looking: it sleeps until the port closes, with no deadline to
    // wake it.
    EXPECT_TRUE(waitUntil([] { return Clock::sleepersUntilWoken() == 1; }, 10s));

    // The order of events is the point here: the hang-up alone does not mark the port as lost, the
    // failed reopen does, and that closes it and sends the alert.
    EXPECT_FALSE(port->receiveStringUntilEOSWithSkip(0));  // the watch time, then a reopen that fails
    EXPECT_TRUE(port->isLost());
    EXPECT_FALSE(port->isOpen());
    // The texts of the localisation table, which tell that the board is looked for again.
    EXPECT_EQ(host.alerts(), QStringList({Localization::localizedString("BoardLostError") + '|' +
                                          Localization::localizedString("BoardLostInfo") + '|' +
                                          Localization::localizedString("Understand")}));

    // A lost port answers at once, without one pause.
    const FakeClock clock(FakeClock::Mode::Jump);
    EXPECT_FALSE(port->receiveStringUntilEOSWithSkip(0));
    EXPECT_EQ(port->receiveChar(), 0);
    EXPECT_FALSE(port->sendString(QStringLiteral("ver\r")));
    EXPECT_EQ(clock.elapsed().count(), 0);
    // Still the one alert from the failed reopen: the three calls on the lost port must not repeat
    // it.
    EXPECT_EQ(host.alerts().size(), 1);
}

TEST(CocoaSerialPortSettings, LineSettingRecordReadsBackWhatWasSet) {
    // No device is opened, so the settings are kept in the port object itself and can be set
    // beforehand.
    CocoaSerialPort port;
    const struct {
        int set;
        int read;
    } sizes[] = {{5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 5}, {0, 5}};
    for (const auto& c : sizes) {
        // Sizes outside 5 to 8 read back as 5, so both 9 and 0 give 5. Parity outside 0 to 2 reads
        // back as 0, and 3 stop bits read back as 1. Nothing reports the replaced value, so a
        // caller has to read it back to find out.
        port.setCharacterSize(c.set);
        EXPECT_EQ(port.characterSize(), c.read) << c.set;
    }
    const struct {
        int set;
        int read;
    } parities[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& c : parities) {
        port.setParityBit(c.set);
        EXPECT_EQ(port.parityBit(), c.read) << c.set;
    }
    port.setStopBits(2);
    EXPECT_EQ(port.stopBits(), 2);
    port.setStopBits(3);
    EXPECT_EQ(port.stopBits(), 1);
    port.setRTSCTS(true);
    EXPECT_TRUE(port.RTSCTS());
    port.setRTSCTS(false);
    EXPECT_FALSE(port.RTSCTS());
    port.setBaudRate(9600);
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(port.tries(), 3);
}

TEST_F(SerialPortTest, ClosingGivesUpExclusiveUseSoTheLineCanBeOpenedAgain) {
    const auto port = openPort();
    int exclusive = 0;
    // The exclusive flag belongs to the terminal, so it can be read through the peer's descriptor
    // while the port holds the line.
    ASSERT_EQ(ioctl(peer.slaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    port->close();
    // The far end keeps the line open, so the kernel would keep the flag for the next opener.
    ASSERT_EQ(ioctl(peer.slaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_TRUE(port->openWithPortNumber(0));
    // The port has to let go of its own exclusive use first, or it would be refused like the
    // second port in the earlier test.
    EXPECT_TRUE(port->openWithPortNumber(0));  // opening an open port starts over on it
    peer.send("y");
    // Shows that reading works again after the repeated open, not just that the open answered
    // true.
    EXPECT_EQ(port->receiveChar(), 'y');
}
