/*
 * Lists serial ports and wraps the system calls for using one. Listing gathers paths from an
 * environment variable, the by-id links and sysfs, in that order, and drops repeats of the same
 * device. The other methods keep no state and work on a descriptor from openDevice, which is
 * non-blocking, so waiting is done with poll. Those that return int answer 0 or an errno value;
 * readAvailable instead returns -1 and leaves the code in errno.
 */
#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdlib>

namespace {

// A path that cannot be resolved stands for itself, so it is still compared by its text.
QByteArray resolved(const QByteArray& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.constData(), buffer) ? QByteArray(buffer) : path;
}

bool isModemName(const QString& name) {
    return name.startsWith(QLatin1String("ttyACM")) || name.startsWith(QLatin1String("rfcomm"));
}

bool isCandidateName(const QString& name) {
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")) ||
           name.startsWith(QLatin1String("ttyAMA")) || name.startsWith(QLatin1String("rfcomm")) ||
           name.startsWith(QLatin1String("ttyS"));
}

// The 8250 driver registers a ttyS for every possible legacy port; only those with a UART behind
// them report a type other than PORT_UNKNOWN. The serial core's sysfs attribute tells what
// TIOCGSERIAL would without opening the device (an open raises DTR, which resets some boards).
bool isRealUart(const QString& name, const SerialDevice::Folders& folders) {
    QFile type(QStringLiteral("%1/%2/type").arg(folders.sysClassTty, name));
    if (type.open(QIODevice::ReadOnly))
        return type.readAll().trimmed().toInt() != PORT_UNKNOWN;
    // Reached only when sysfs has no readable type. O_NONBLOCK keeps the open from waiting for a
    // carrier.
    UniqueFd fd(::open(QFile::encodeName(folders.dev + u'/' + name).constData(),
                       O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    serial_struct info{};
    return fd && ::ioctl(fd.get(), TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
}

}  // namespace

QList<QByteArray> SerialDevice::listPorts(Kind kind) {
    return listPorts(kind, Folders{});
}

QList<QByteArray> SerialDevice::listPorts(Kind kind, const Folders& folders) {
    QList<QByteArray> ports;
    QSet<QByteArray> seen;
    // The first path to a device wins: a by-id link to ttyUSB0 is added before the sysfs walk and
    // keeps the plain name out.
    auto add = [&](const QByteArray& path) {
        const QByteArray real = resolved(path);
        if (seen.contains(real))
            return;
        seen.insert(real);
        ports.append(path);
    };

    // Paths named here are listed whatever kind is asked for, and without a check that they exist.
    const QByteArray named = qgetenv("ORVANTA_SERIAL_PORTS");
    for (const QByteArray& path : named.split(':')) {
        if (!path.isEmpty())
            add(path);
    }

    const QDir byId(folders.byId);
    for (const QString& link : byId.entryList(QDir::Files | QDir::System, QDir::Name)) {
        // The link's own name does not tell the driver, so the name of its target decides.
        const QString target = QFileInfo(byId.filePath(link)).canonicalFilePath();
        if (kind == Kind::Modem && !isModemName(QFileInfo(target).fileName()))
            continue;
        add(byId.filePath(link).toLocal8Bit());
    }

    const QDir ttys(folders.sysClassTty);
    for (const QString& name : ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (!isCandidateName(name) || (kind == Kind::Modem && !isModemName(name)))
            continue;
        // Leaves out ttys with no device behind them, before isRealUart might have to open one.
        if (!QFileInfo::exists(ttys.filePath(name) + QStringLiteral("/device")))
            continue;
        if (name.startsWith(QLatin1String("ttyS")) && !isRealUart(name, folders))
            continue;
        add(QFile::encodeName(folders.dev + u'/' + name));
    }
    return ports;
}

int SerialDevice::openDevice(const QByteArray& path, UniqueFd& fd) {
    fd.reset(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return fd ? 0 : errno;
}

// flock only holds off programs that also use flock; TIOCEXCL makes later opens fail, except
// privileged ones. releaseExclusive undoes only the second; the flock lasts until the descriptor
// is closed.
int SerialDevice::lockExclusive(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? EBUSY : errno;
    if (::ioctl(fd, TIOCEXCL) != 0)
        return errno;
    return 0;
}

void SerialDevice::releaseExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
}

int SerialDevice::getAttributes(int fd, termios& attributes) {
    return ::tcgetattr(fd, &attributes) == 0 ? 0 : errno;
}

void SerialDevice::makeBoardLine(termios& attributes) {
    ::cfmakeraw(&attributes);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 10;
    ::cfsetispeed(&attributes, B19200);
    ::cfsetospeed(&attributes, B19200);
    // CSIZE covers several bits and must be cleared before CS8 is set. The result is 8 data bits,
    // no parity, one stop bit, no hardware flow control.
    attributes.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    attributes.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
}

// TCSAFLUSH also waits for pending output to be sent before it discards unread input.
int SerialDevice::setAttributes(int fd, const termios& attributes, bool flushInput) {
    return ::tcsetattr(fd, flushInput ? TCSAFLUSH : TCSANOW, &attributes) == 0 ? 0 : errno;
}

SerialDevice::Wait SerialDevice::waitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    const int rc = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    // A signal counts as a timeout, so the wait may end early.
    if (rc < 0)
        return errno == EINTR ? Wait::TimedOut : Wait::Failed;
    if (rc == 0)
        return Wait::TimedOut;
    if (entry.revents & POLLIN)
        return Wait::Readable;  // bytes before a hang-up are still taken
    if (entry.revents & POLLHUP)
        return Wait::HungUp;
    return Wait::Failed;
}

long SerialDevice::readAvailable(int fd, std::uint8_t* buffer, std::size_t size) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0)
        return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // End of file becomes an error, because 0 already means that nothing has arrived yet. Size
    // must therefore not be 0.
    if (n == 0)
        errno = EIO;
    return -1;
}

// Patience limits each wait, not the whole call, and starts afresh whenever some bytes go out.
// After a failure part of the data may already have been sent.
int SerialDevice::writeAll(int fd, const char* data, std::size_t size, std::chrono::milliseconds patience) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return errno;
        pollfd entry{fd, POLLOUT, 0};
        const int rc = ::poll(&entry, 1, static_cast<int>(patience.count()));
        if (rc == 0)
            return ETIMEDOUT;
        if (rc < 0 && errno != EINTR)
            return errno;
        if (rc > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(entry.revents & POLLOUT))
            return EIO;
    }
    return 0;
}

// writeAll returns once the driver has taken the bytes; this waits until they have been
// transmitted, with no time limit.
int SerialDevice::drain(int fd) {
    return ::tcdrain(fd) == 0 ? 0 : errno;
}
