/*
 * Runs the serial line to the board: opens and sets up the device, fills a byte queue from a
 * receive thread, and sends Shift-JIS text and reads answers on the caller's thread. The receive
 * calls take bytes from that queue under a time limit; when it runs out they log the place and
 * reopen the port. The receive thread only marks a hang-up, since reopening has to join that
 * thread. If reopening fails, the port counts as lost and the host is told once, until an open
 * succeeds again.
 */
#include "board/CocoaSerialPort.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/BoardHost.h"
#include "core/LogbookWriter.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"

namespace {

std::chrono::milliseconds millis(BoardTiming::Seconds seconds) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(seconds);
}

// Strictly more than the limit: a wait of exactly the limit is not over yet.
bool over(Clock::SteadyTime start, BoardTiming::Seconds limit) {
    return Clock::steadyNow() - start > limit;
}

// Ends an answer of the board; receiveStringUntilEOSWithSkip waits for it.
const char* const kEndMark = "Ok.";

}  // namespace

CocoaSerialPort::CocoaSerialPort() = default;

// The receive thread uses this object's members, so it has to be joined before they are destroyed.
CocoaSerialPort::~CocoaSerialPort() {
    close();
}

std::unique_ptr<CocoaSerialPort> CocoaSerialPort::initForRS232() {
    auto port = std::make_unique<CocoaSerialPort>();
    port->listPorts(SerialDevice::Kind::RS232);
    return port;
}

std::unique_ptr<CocoaSerialPort> CocoaSerialPort::initForModem() {
    auto port = std::make_unique<CocoaSerialPort>();
    port->listPorts(SerialDevice::Kind::Modem);
    return port;
}

std::unique_ptr<CocoaSerialPort> CocoaSerialPort::initSerialPort() {
    auto port = std::make_unique<CocoaSerialPort>();
    port->listPorts(SerialDevice::Kind::All);
    return port;
}

// Port numbers are indices into this list, and reopen uses the last one again, so a new listing
// can make that number mean another device.
void CocoaSerialPort::listPorts(SerialDevice::Kind kind) {
    ports = SerialDevice::listPorts(kind);
}

int CocoaSerialPort::portCount() const {
    return ports ? static_cast<int>(ports->size()) : 0;
}

std::optional<QString> CocoaSerialPort::deviceFilePathWithPortNumber(int index) const {
    if (index < 0 || index >= portCount())
        return std::nullopt;
    return QString::fromUtf8(ports->at(index));
}

// The part behind the last dot of the file name, or the whole name without one:
// "/dev/cu.usbserial" gives "usbserial", "/dev/ttyUSB0" gives "ttyUSB0".
QString CocoaSerialPort::portNameWithPath(const QString& path) {
    const QString file = QFileInfo(path).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.mid(dot + 1);
}

QStringList CocoaSerialPort::portNames() const {
    QStringList names;
    for (int i = 0; i < portCount(); ++i)
        names.append(portNameWithPath(QString::fromUtf8(ports->at(i))));
    return names;
}

// The format must take the path, the error text and the error number, in that order.
void CocoaSerialPort::printOpenError(const char* format, const QByteArray& path, int error) const {
    if (!m_printsOpenErrors)
        return;
    std::printf(format, path.constData(), std::strerror(error), error);
    if (error == EACCES)
        std::printf(" The user must be in the dialout group to use the port.");
    else if (error == EBUSY)
        std::printf(" Another program holds the port.");
    std::printf("\n");
    std::fflush(stdout);
}

bool CocoaSerialPort::openWithPortNumber(int index) {
    // One device and one receive thread at a time.
    if (isOpen() || m_receiver.joinable())
        close();
    const std::optional<QString> path = deviceFilePathWithPortNumber(index);
    if (!path) {
        printOpenError("Error opening serial port %s - %s(%d).",
                       QStringLiteral("number %1 (the system lists %2)").arg(index).arg(portCount()).toUtf8(),
                       ENODEV);
        return false;
    }
    const QByteArray device = path->toUtf8();
    // The descriptor stays local until all set-up steps have worked, so each early return closes
    // the device and leaves the port closed.
    UniqueFd fd;
    if (const int error = SerialDevice::openDevice(device, fd)) {
        printOpenError("Error opening serial port %s - %s(%d).", device, error);
        return false;
    }
    if (const int error = SerialDevice::lockExclusive(fd.get())) {
        printOpenError("Error setting TIOCEXCL on %s - %s(%d).", device, error);
        return false;
    }
    if (const int error = SerialDevice::getAttributes(fd.get(), attributes)) {
        printOpenError("Error getting tty attributes %s - %s(%d).", device, error);
        return false;
    }
    termios line = attributes;
    SerialDevice::makeBoardLine(line);
    if (const int error = SerialDevice::setAttributes(fd.get(), line, true)) {
        printOpenError("Error setting tty attributes %s - %s(%d).", device, error);
        return false;
    }
    attributes = line;

    // The descriptor and the flags are set before the thread starts: a hang-up mark left from the
    // last line would make the new thread stop reading at once.
    m_device = std::move(fd);
    m_fileDescriptor.store(m_device.get());
    m_hungUp.store(false);
    m_lost.store(false);
    // The queue is the port's; clearing it here, not in the thread, means nothing sent right after
    // this call can race with the thread's start.
    que.clear();
    // A stop request cannot be taken back, so each thread gets a source of its own.
    m_receiverStop = std::stop_source();
    m_receiver = std::thread(&CocoaSerialPort::receiveThread, this, m_receiverStop.get_token());
    // Kept only after success, so a failed open leaves reopen with the last port that worked.
    m_portNumber = index;
    return true;
}

void CocoaSerialPort::receiveThread(std::stop_token stop) {
    std::uint8_t buffer[512];
    const auto step = millis(m_timing.pollStep);
    while (!stop.stop_requested()) {
        if (m_hungUp.load()) {
            // A lost peer keeps the tty readable for ever: nothing more to read until the port
            // reopens, which starts a new thread.
            Clock::sleepUntilWoken(stop);
            break;
        }
        // Only this thread puts bytes, so the room can only grow until putChars below. Reading no
        // more than this room means no byte is lost.
        const int space = que.space();
        if (space == 0) {
            // The bytes wait in the system's buffer until the reader takes some out.
            que.waitForSpace(stop);
            continue;
        }
        const int fd = m_fileDescriptor.load();
        // The wait is cut into poll steps so that a stop request is seen within about one step,
        // 0.1 s by default.
        switch (SerialDevice::waitReadable(fd, step)) {
            case SerialDevice::Wait::Readable: {
                const long n =
                    SerialDevice::readAvailable(fd, buffer, std::min<std::size_t>(sizeof buffer, space));
                // A failed read counts as a hang-up, and the next round parks the thread. A read
                // of 0 bytes just goes round again.
                if (n < 0)
                    m_hungUp.store(true);
                else if (n > 0)
                    que.putChars(buffer, static_cast<int>(n));
                break;
            }
            case SerialDevice::Wait::TimedOut:
                break;
            case SerialDevice::Wait::HungUp:
            case SerialDevice::Wait::Failed:
                m_hungUp.store(true);
                break;
        }
    }
}

// Must not be called on the receive thread, which cannot join itself. Without a running thread it
// does nothing, so it can be called repeatedly.
void CocoaSerialPort::stopReceiveThread() {
    if (!m_receiver.joinable())
        return;
    m_receiverStop.request_stop();
    m_receiver.join();
}

void CocoaSerialPort::closeDevice(bool restoreSettings) {
    if (!m_device)
        return;
    // Bytes still on their way out leave before the settings in attributes are written. After a
    // hang-up both steps are skipped, as there is no peer left to take the bytes.
    if (restoreSettings && !m_hungUp.load()) {
        SerialDevice::drain(m_device.get());
        SerialDevice::setAttributes(m_device.get(), attributes, false);
    }
    SerialDevice::releaseExclusive(m_device.get());
    // The shared number is withdrawn before the descriptor closes, because the system may give the
    // same number to another file at once.
    m_fileDescriptor.store(-1);
    m_device.reset();
}

void CocoaSerialPort::close() {
    // The thread goes first, since it waits on the descriptor that closeDevice closes.
    stopReceiveThread();
    closeDevice(true);
}

// Called on the thread that was receiving. It closes without draining, because a line that no
// longer answers could hold the drain up, then opens the same port number; success empties the
// queue and starts a new receive thread. A port already lost answers false without another try.
bool CocoaSerialPort::reopen() {
    if (m_lost.load())
        return false;
    stopReceiveThread();
    closeDevice(false);
    if (openWithPortNumber(m_portNumber))
        return true;
    // Shut for good: every later receive answers at once, and the host hears of it only once.
    m_lost.store(true);
    const QString message = Localization::localizedString("BoardLostError");
    const QString text = Localization::localizedString("BoardLostInfo");
    if (m_host) {
        m_host->reopenFailed(message, text, Localization::localizedString("Understand"));
        // The display notices at its next poll instead of driving a dead line until the alert is
        // dismissed.
        m_host->setDispRSSStateStopped();
    } else
        SystemLog::write(message + QLatin1Char(' ') + text);
    return false;
}

bool CocoaSerialPort::sendChar(std::uint8_t byte) {
    if (!isOpen())
        return false;
    const char c = static_cast<char>(byte);
    return SerialDevice::writeAll(m_fileDescriptor.load(), &c, 1, millis(m_timing.receiveWatch)) == 0;
}

bool CocoaSerialPort::sendString(const QString& text) {
    // Sending a stand-in for what cannot be encoded would show something else than asked.
    const std::optional<QByteArray> bytes = ShiftJis::encode(text);
    if (!bytes || !isOpen())
        return false;
    // Success means that all bytes were written within the watch time; only then is the string
    // counted.
    if (SerialDevice::writeAll(m_fileDescriptor.load(), bytes->constData(),
                               static_cast<std::size_t>(bytes->size()), millis(m_timing.receiveWatch)) != 0)
        return false;
    ++m_proveCount;
    return true;
}

bool CocoaSerialPort::sendEffectiveString(const QString& text) {
    // Clearing comes before sending, because afterwards it could drop the beginning of the new
    // answer.
    bufferClear();
    return sendString(text);
}

// The result of reopen is not passed on: the receive that called this has failed in either case,
// since a reopened port starts with an empty queue.
void CocoaSerialPort::watchBroken(const char* place) {
    if (msgList)
        msgList->writeWatchTimeBreakLog(QString::fromLatin1(place));
    reopen();
}

bool CocoaSerialPort::takeBreak() {
    // The exchange reads and resets in one step, so one request ends one receive and is not seen
    // by the next.
    return m_receiveBreak.exchange(false);
}

// No value means the bytes are not Shift-JIS; no bytes at all are an empty text.
std::optional<QString> CocoaSerialPort::decodeAnswer(const QByteArray& bytes) const {
    const QString text = ShiftJis::decode(bytes);
    // No Shift-JIS text decodes to the replacement character: it marks bytes that are not one.
    if (text.contains(QChar(QChar::ReplacementCharacter)))
        return std::nullopt;
    return text;
}

// Answers 0 for a closed port, a break and a time-out as well as for a zero byte, so the value
// alone does not tell them apart.
std::uint8_t CocoaSerialPort::receiveChar() {
    if (!isOpen())
        return 0;
    const auto start = Clock::steadyNow();
    while (que.count() == 0) {
        if (takeBreak())
            return 0;
        if (over(start, m_timing.receiveWatch)) {
            watchBroken("CocoaSerialPort:receiveChar");
            return 0;
        }
        que.waitForBytes(m_timing.pollStep);
    }
    // A break that came together with a byte wins, and the byte stays in the queue.
    if (takeBreak())
        return 0;
    return que.getChar();
}

// An empty queue gives an empty array; no value is answered only for a break.
std::optional<QByteArray> CocoaSerialPort::receiveBuffer() {
    if (takeBreak())
        return std::nullopt;
    return que.getChars(1023);
}

// Takes what is queued now and does not wait for more, so an empty queue gives an empty text at
// once. 3000 queued bytes come out in pieces of 1023, 1023 and 954.
std::optional<QString> CocoaSerialPort::receiveString() {
    const auto start = Clock::steadyNow();
    QByteArray gathered;
    while (que.count() > 0) {
        // Bytes may arrive as fast as they are taken, so the drain has a time limit; what was
        // gathered by then is dropped.
        if (over(start, m_timing.drainWatch)) {
            watchBroken("CocoaSerialPort:receiveString");
            return std::nullopt;
        }
        const std::optional<QByteArray> piece = receiveBuffer();
        if (!piece)
            return std::nullopt;
        gathered += *piece;
    }
    return decodeAnswer(gathered);
}

std::optional<QString> CocoaSerialPort::receiveStringWhilein(float seconds) {
    // A negative time counts as 0.
    Clock::sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(0.0f, seconds))));
    return receiveString();
}

std::optional<QString> CocoaSerialPort::receiveStringMorethan(int count) {
    return receiveStringMorethan(count, m_timing.moreThanLimit.count());
}

std::optional<QString> CocoaSerialPort::receiveStringMorethan(int count, double within) {
    if (!isOpen())
        return std::nullopt;
    const auto start = Clock::steadyNow();
    // count is in bytes, so a two-byte character counts twice. The queue is looked at once a poll
    // step, and receiveString then takes everything there, which may be more than count.
    while (que.count() < count) {
        if (over(start, m_timing.receiveWatch)) {
            watchBroken("CocoaSerialPort:receiveStringMorethan");
            return std::nullopt;
        }
        Clock::sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(m_timing.pollStep));
        if (takeBreak())
            return std::nullopt;
        if (over(start, BoardTiming::Seconds(within))) {
            if (msgList)
                msgList->writeStringLog(QStringLiteral("CocoaSerialPort: Receive string is time up."));
            break;
        }
    }
    return receiveString();
}

int CocoaSerialPort::countEOSWithString(const QString& text) {
    int count = 0;
    const QLatin1String mark(kEndMark);
    // The search goes on behind each mark found, so "a Ok. b Ok." counts 2.
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + mark.size()))
        ++count;
    return count;
}

// skip is the number of end marks to pass over: 0 ends at the first mark, 1 at the second. The
// skipped answers stay in the returned text, as does anything that came in the same take as the
// last mark.
std::optional<QString> CocoaSerialPort::receiveStringUntilEOSWithSkip(int skip) {
    if (!isOpen())
        return std::nullopt;
    const auto start = Clock::steadyNow();
    // Bytes, not text, are gathered: a reply may be cut inside a two-byte character, and only the
    // whole answer is read as Shift-JIS.
    QByteArray gathered;
    for (;;) {
        // The time runs from the call, not from the last byte, so an answer that trickles in must
        // still be complete within the watch time.
        if (over(start, m_timing.receiveWatch)) {
            watchBroken("CocoaSerialPort:receiveStringUntilEOSWithSkip");
            return std::nullopt;
        }
        if (takeBreak())
            return std::nullopt;
        if (que.count() == 0) {
            // The shorter of the two keeps a watch time set below one poll step from being
            // overslept.
            que.waitForBytes(std::min(m_timing.pollStep, m_timing.receiveWatch));
            continue;
        }
        gathered += que.getChars(CharacterQue::kSize);
        // All bytes so far are decoded anew each round, since the last take may have ended inside
        // a character that the next one completes. This pass only looks for marks; decodeAnswer
        // then judges the whole.
        const QString text = ShiftJis::decode(gathered);
        if (countEOSWithString(text) >= skip + 1) {
            const std::optional<QString> answer = decodeAnswer(gathered);
            // A complete answer that is not Shift-JIS is treated like a broken line: the port is
            // reopened and the caller gets no value.
            if (!answer) {
                if (msgList)
                    msgList->writeStringLog(
                        QStringLiteral("CocoaSerialPort:receiveStringUntilEOSWithSkip:error2"));
                reopen();
            }
            return answer;
        }
    }
}

int CocoaSerialPort::characterSize() const {
    // The size is a field of two bits and not a flag, so it is masked out before it is compared.
    switch (attributes.c_cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

void CocoaSerialPort::setCharacterSize(int bits) {
    // The old size must be cleared first: on Linux, setting CS6 on top of CS7 would make CS8. This
    // changes the kept settings and does not write to the device, and any size other than 6, 7 or
    // 8 becomes 5.
    attributes.c_cflag &= ~CSIZE;
    attributes.c_cflag |= bits == 6 ? CS6 : bits == 7 ? CS7 : bits == 8 ? CS8 : CS5;
}

// 0 is none, 1 odd and 2 even. PARODD has a meaning only while PARENB is set, so PARENB is looked
// at first.
int CocoaSerialPort::parityBit() const {
    if (!(attributes.c_cflag & PARENB))
        return 0;
    return (attributes.c_cflag & PARODD) ? 1 : 2;
}

void CocoaSerialPort::setParityBit(int parity) {
    // Both flags are cleared first, so a change from odd to even leaves no PARODD behind. Values
    // other than 1 and 2 switch parity off.
    attributes.c_cflag &= ~(PARENB | PARODD);
    if (parity == 1)
        attributes.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        attributes.c_cflag |= PARENB;
}

int CocoaSerialPort::stopBits() const {
    return (attributes.c_cflag & CSTOPB) ? 2 : 1;
}

void CocoaSerialPort::setStopBits(int bits) {
    if (bits == 2)
        attributes.c_cflag |= CSTOPB;
    else
        attributes.c_cflag &= ~CSTOPB;
}

bool CocoaSerialPort::RTSCTS() const {
    return (attributes.c_cflag & CRTSCTS) != 0;
}

void CocoaSerialPort::setRTSCTS(bool on) {
    if (on)
        attributes.c_cflag |= CRTSCTS;
    else
        attributes.c_cflag &= ~CRTSCTS;
}

int CocoaSerialPort::baudRate() const {
    // Reads the input speed, which stands for both directions because setBaudRate sets them alike.
    // A speed outside this list gives 0.
    switch (::cfgetispeed(&attributes)) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

void CocoaSerialPort::setBaudRate(int rate) {
    // The value for 19200 and also for any rate not listed below, so an unknown rate is not
    // refused: 300 sets 19200.
    speed_t speed = B19200;
    switch (rate) {
        case 1200:
            speed = B1200;
            break;
        case 2400:
            speed = B2400;
            break;
        case 4800:
            speed = B4800;
            break;
        case 9600:
            speed = B9600;
            break;
        case 38400:
            speed = B38400;
            break;
        case 57600:
            speed = B57600;
            break;
        case 115200:
            speed = B115200;
            break;
        default:
            break;
    }
    ::cfsetispeed(&attributes, speed);
    ::cfsetospeed(&attributes, speed);
}
