#include "BoardLine.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

// The host's writes are not paced, so more than this much waiting input stops the reading and
// lets the pty's own buffer hold the rest, as a full receive buffer does on a real board.
constexpr std::size_t maxQueued = 4096;

QString systemError(const char* what, const QString& path) {
    return QStringLiteral("BoardLine: %1 %2: %3")
        .arg(QLatin1String(what), path, QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

BoardLine::BoardLine(QString linkPath, bool paced) : m_linkPath(std::move(linkPath)), m_paced(paced) {}

BoardLine::~BoardLine() {
    close();
}

bool BoardLine::open() {
    {
        std::lock_guard lock(m_mutex);
        if (!openPty())
            return false;
    }
    if (!makeLink()) {
        std::lock_guard lock(m_mutex);
        closePty();
        return false;
    }
    m_stop = false;
    m_readerStop = std::stop_source();
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void BoardLine::close() {
    m_stop = true;
    m_readerStop.request_stop();
    m_arrived.notify();
    if (m_reader.joinable())
        m_reader.join();
    removeLink();
    std::lock_guard lock(m_mutex);
    closePty();
}

QString BoardLine::errorString() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

QString BoardLine::slavePath() const {
    std::lock_guard lock(m_mutex);
    return m_slavePath;
}

bool BoardLine::isUp() const {
    std::lock_guard lock(m_mutex);
    return m_master >= 0;
}

bool BoardLine::openPty() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) {
        m_error = systemError("posix_openpt", QString());
        return false;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        m_error = systemError("unlockpt", QString());
        ::close(master);
        return false;
    }
    // Raw from the start: an echoing slave would send the board's own answers back to it.
    termios attributes{};
    if (tcgetattr(master, &attributes) == 0) {
        cfmakeraw(&attributes);
        cfsetispeed(&attributes, B19200);
        cfsetospeed(&attributes, B19200);
        attributes.c_cflag |= CLOCAL | CREAD;
        tcsetattr(master, TCSANOW, &attributes);
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) {
        m_error = systemError("open", QString::fromLocal8Bit(name));
        ::close(master);
        return false;
    }
    // A real port forgets TIOCEXCL at its last close; a pty keeps it as long as its master lives,
    // so a program that ends without TIOCNXCL would lock every later program of its user out.
    // The board hears the host's closes and forgets it as a real port does.
    m_closes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_closes >= 0 && inotify_add_watch(m_closes, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(m_closes);
        m_closes = -1;
    }
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    m_input.clear();
    return true;
}

void BoardLine::closePty() {
    if (m_closes >= 0)
        ::close(m_closes);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_closes = m_slave = m_master = -1;
    m_input.clear();
}

bool BoardLine::makeLink() {
    if (m_linkPath.isEmpty())
        return true;
    const QByteArray link = QFile::encodeName(m_linkPath);
    struct stat info {};
    if (lstat(link.constData(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        std::lock_guard lock(m_mutex);
        m_error = QStringLiteral("BoardLine: %1 exists and is not a symbolic link; it is left alone")
                      .arg(m_linkPath);
        return false;
    }
    // A new link beside the old one, renamed over it: the path never points nowhere.
    static std::atomic<int> serial{0};
    const QByteArray temporary =
        link + ".new-" + QByteArray::number(getpid()) + '-' + QByteArray::number(++serial);
    const QByteArray target = QFile::encodeName(slavePath());
    ::unlink(temporary.constData());
    if (symlink(target.constData(), temporary.constData()) != 0 ||
        rename(temporary.constData(), link.constData()) != 0) {
        std::lock_guard lock(m_mutex);
        m_error = systemError("cannot link", m_linkPath);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void BoardLine::removeLink() {
    if (m_linkPath.isEmpty())
        return;
    const QByteArray link = QFile::encodeName(m_linkPath);
    char target[512] = {};
    const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
    // Another board may have taken the path over since; its link stays.
    if (length > 0 && QFile::decodeName(QByteArray(target, static_cast<int>(length))) == slavePath())
        ::unlink(link.constData());
}

void BoardLine::drain(std::chrono::milliseconds limit, const std::atomic<bool>& stop) {
    // The host reads, and the kernel moves the bytes, in the machine's time, not in the clock's:
    // a jumping clock would give up at once.
    const auto end = std::chrono::steady_clock::now() + limit;
    // Twice empty, 5 ms apart: a byte may still be on its way from the master into the queue.
    int emptyLooks = 0;
    while (!stop && emptyLooks < 2 && std::chrono::steady_clock::now() < end) {
        int unread = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_slave < 0 || ::ioctl(m_slave, TIOCINQ, &unread) != 0)
                return;
        }
        emptyLooks = unread == 0 ? emptyLooks + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void BoardLine::hangUp() {
    // The link goes too, as an unplugged adapter's device does: left behind, it would point to a
    // pty number the system hands to the next program that asks for one.
    removeLink();
    std::lock_guard lock(m_mutex);
    closePty();
}

bool BoardLine::comeBack() {
    {
        std::lock_guard lock(m_mutex);
        if (m_master >= 0)
            return true;
        if (!openPty())
            return false;
    }
    m_roomOrLine.notify();
    return makeLink();
}

void BoardLine::readLoop() {
    const std::stop_token stop = m_readerStop.get_token();
    while (!m_stop) {
        int master;
        int closes;
        bool full;
        const std::stop_token roomOrLine = m_roomOrLine.ticket();
        {
            std::lock_guard lock(m_mutex);
            master = m_master;
            closes = m_closes;
            full = m_input.size() >= maxQueued;
        }
        if (master < 0 || full) {
            // Line down, or the shell has a backlog: nothing is lost meanwhile, and the line's
            // return or the shell's next take wakes this.
            Clock::sleepUntilWoken(stop, roomOrLine);
            continue;
        }
        pollfd watch[2] = {{master, POLLIN, 0}, {closes, POLLIN, 0}};
        if (poll(watch, closes >= 0 ? 2 : 1, 20) <= 0)
            continue;
        std::unique_lock lock(m_mutex);
        if (m_master != master)
            continue;  // hung up while we polled
        if (closes >= 0 && (watch[1].revents & POLLIN)) {
            alignas(inotify_event) char events[4096];
            while (::read(closes, events, sizeof events) > 0) {
            }
            ::ioctl(m_slave, TIOCNXCL);
        }
        if (!(watch[0].revents & POLLIN))
            continue;
        char bytes[256];
        const std::size_t room = maxQueued - m_input.size();
        const ssize_t count = ::read(master, bytes, std::min(room, sizeof bytes));
        if (count <= 0) {
            // Readable but nothing to read is an error on the master; never spin on it.
            lock.unlock();
            if (count < 0 && errno != EAGAIN && errno != EINTR)
                Clock::sleepFor(std::chrono::milliseconds(5), stop);
            continue;
        }
        const auto now = Clock::steadyNow();
        for (ssize_t i = 0; i < count; ++i) {
            // A byte is in once its own 10 bit times have passed after the one before it.
            Clock::SteadyTime due = now;
            if (m_paced) {
                due = std::max(now, m_lastIn) + byteTime;
                m_lastIn = due;
            }
            m_input.push_back({static_cast<std::uint8_t>(bytes[i]), due});
        }
        m_bytesReceived += count;
        lock.unlock();
        m_arrived.notify();
    }
}

std::optional<std::uint8_t> BoardLine::nextByte(std::optional<Clock::SteadyTime> giveUp,
                                                std::stop_token stop) {
    while (!m_stop && !stop.stop_requested()) {
        const std::stop_token arrived = m_arrived.ticket();
        std::optional<Clock::SteadyTime> wakeAt = giveUp;
        {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::steadyNow();
            if (!m_input.empty()) {
                const Arrival first = m_input.front();
                if (now >= first.due) {
                    const bool wasFull = m_input.size() >= maxQueued;
                    m_input.pop_front();
                    if (wasFull)
                        m_roomOrLine.notify();
                    return first.byte;
                }
                wakeAt = giveUp ? std::min(first.due, *giveUp) : first.due;
            }
            if (giveUp && now >= *giveUp && (m_input.empty() || m_input.front().due > *giveUp))
                return std::nullopt;
        }
        if (wakeAt)
            Clock::sleepUntil(*wakeAt, stop, arrived);
        else
            Clock::sleepUntilWoken(stop, arrived);
    }
    return std::nullopt;
}

void BoardLine::send(const QByteArray& bytes, const std::atomic<bool>& stop) {
    if (!m_paced) {
        std::lock_guard lock(m_mutex);
        if (m_master >= 0) {
            const ssize_t written =
                ::write(m_master, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            if (written > 0)
                m_bytesSent += written;
        }
        return;
    }
    for (const char byte : bytes) {
        if (stop || m_stop)
            return;
        const auto due = std::max(Clock::steadyNow(), m_lastOut) + byteTime;
        m_lastOut = due;
        Clock::sleepUntil(due, m_readerStop.get_token());
        std::lock_guard lock(m_mutex);
        if (m_master < 0)
            return;
        if (::write(m_master, &byte, 1) == 1)
            ++m_bytesSent;
    }
}
