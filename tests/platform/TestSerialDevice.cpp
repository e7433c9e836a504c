#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/SerialDevice.h"

using namespace std::chrono_literals;

namespace {

// A pseudo-terminal whose far end never reads.
struct Line {
    Line() {
        master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        grantpt(master.get());
        // The terminal end cannot be opened until the master has been unlocked, so this precedes
        // any use of path.
        unlockpt(master.get());
        path = ptsname(master.get());
    }
    UniqueFd master;
    QByteArray path;
};

}  // namespace

TEST(SerialDevice, AWriteThatTheDeviceStopsTakingEndsAfterItsPatience) {
    Line line;
    UniqueFd fd;
    ASSERT_EQ(SerialDevice::openDevice(line.path, fd), 0);
    termios attributes{};
    ASSERT_EQ(SerialDevice::getAttributes(fd.get(), attributes), 0);
    SerialDevice::makeBoardLine(attributes);
    ASSERT_EQ(SerialDevice::setAttributes(fd.get(), attributes, true), 0);
    // 1 MiB is far more than a pseudo-terminal buffers while nobody reads the master, so the write
    // must stall part way.
    const QByteArray lots(1 << 20, 'x');
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        SerialDevice::writeAll(fd.get(), lots.constData(), static_cast<std::size_t>(lots.size()), 100ms),
        ETIMEDOUT);
    // The time-out is poll's on a real pseudo-terminal, kept by the kernel: the bound is fifty
    // times it.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(SerialDevice, AHungUpLineIsReportedAndNotReadableForEver) {
    Line line;
    UniqueFd fd;
    ASSERT_EQ(SerialDevice::openDevice(line.path, fd), 0);
    EXPECT_EQ(SerialDevice::waitReadable(fd.get(), 10ms), SerialDevice::Wait::TimedOut);
    std::uint8_t buffer[16];
    EXPECT_EQ(SerialDevice::readAvailable(fd.get(), buffer, sizeof buffer), 0);
    // This closes the master end, which hangs up the line. Before it an idle read gave 0;
    // afterwards a read must give -1, so a caller can tell silence from loss.
    line.master.reset();
    const SerialDevice::Wait wait = SerialDevice::waitReadable(fd.get(), 1000ms);
    // Linux reports the lost peer as a hang-up, with or without a readable end of file.
    if (wait == SerialDevice::Wait::Readable)
        EXPECT_EQ(SerialDevice::readAvailable(fd.get(), buffer, sizeof buffer), -1);
    else
        EXPECT_EQ(wait, SerialDevice::Wait::HungUp);
}

TEST(SerialDevice, ALockedDeviceIsBusyForASecondOpener) {
    Line line;
    UniqueFd first;
    UniqueFd second;
    ASSERT_EQ(SerialDevice::openDevice(line.path, first), 0);
    ASSERT_EQ(SerialDevice::lockExclusive(first.get()), 0);
    const int error = SerialDevice::openDevice(line.path, second);
    if (error == 0)  // root passes the kernel's exclusive mode; the lock still holds
        EXPECT_EQ(SerialDevice::lockExclusive(second.get()), EBUSY);
    else
        EXPECT_EQ(error, EBUSY);
}

TEST(SerialDevice, TheListLeavesOutLegacyPortsWithoutAUartBehindThem) {
    // A PC's 8250 driver registers ttyS0..ttyS3 whether or not a UART is there; only a type other
    // than 0 means one. Other kinds count whenever a device backs them.
    QTemporaryDir root;
    SerialDevice::Folders folders;
    folders.sysClassTty = root.filePath("sys/class/tty");
    folders.byId = root.filePath("dev/serial/by-id");
    folders.dev = root.filePath("dev");
    const struct {
        const char* name;
        bool device;
        const char* type;  // null: no type file
    } ttys[] = {
        {"ttyS0", true, "0"},    {"ttyS1", true, "4\n"},     {"ttyS2", true, nullptr},
        {"ttyS3", false, "4"},   {"ttyUSB0", true, nullptr}, {"ttyACM0", true, nullptr},
        {"tty1", true, nullptr},
    };
    for (const auto& tty : ttys) {
        const QString folder = folders.sysClassTty + '/' + tty.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        if (tty.device) {
            ASSERT_TRUE(QDir().mkpath(folder + "/device"));
        }
        if (tty.type) {
            QFile type(folder + "/type");
            ASSERT_TRUE(type.open(QIODevice::WriteOnly));
            type.write(tty.type);
        }
    }
    qunsetenv("ORVANTA_SERIAL_PORTS");
    const QByteArray dev = QFile::encodeName(folders.dev);
    EXPECT_EQ(SerialDevice::listPorts(SerialDevice::Kind::RS232, folders),
              QList<QByteArray>({dev + "/ttyACM0", dev + "/ttyS1", dev + "/ttyUSB0"}));
    EXPECT_EQ(SerialDevice::listPorts(SerialDevice::Kind::Modem, folders),
              QList<QByteArray>{dev + "/ttyACM0"});
    // A port named by the user is listed whatever the system says of it.
    qputenv("ORVANTA_SERIAL_PORTS", dev + "/ttyS0");
    EXPECT_EQ(SerialDevice::listPorts(SerialDevice::Kind::RS232, folders).first(), dev + "/ttyS0");
    qunsetenv("ORVANTA_SERIAL_PORTS");
}
