/*
 * Drives the LED board over the serial port: commands become text lines ending in a carriage
 * return, and the board's answers, closed by "Ok.", are turned into numbers, text or bytes. A
 * command that wants its answer keeps the recursive command lock from the send to the end of the
 * read, so no other thread can take the answer; a void command returns after sending and its
 * answer is counted as owed. Pictures travel through a second layer: a bitmap is stored, show()
 * claims the atomic state and showThread() hands the column data to a BoardTransfer. Pausing,
 * cancelling and waiting for idle all work by moving or watching that state. The bitmap, the frame
 * tap and the transfer thread each have a mutex of their own, apart from the command lock.
 */
#include "board/MarquoSystem.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "board/BoardHost.h"
#include "board/BoardText.h"
#include "board/BoardTransfer.h"
#include "board/RotationSource.h"
#include "core/LogbookWriter.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "render/LEDFrameTap.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// The limit itself is still within time: the comparison is strict, so a wait of exactly the limit
// goes on.
bool MarquoSystem::over(Clock::SteadyTime start, BoardTiming::Seconds limit) {
    return Clock::steadyNow() - start > limit;
}

MarquoSystem::MarquoSystem(LogbookWriter* msgList, const RotationSource* setup)
    : msgList(msgList), setup(setup), m_intel(std::endian::native == std::endian::little) {
    m_watchLog.setSink(msgList);
}

// Ends the transfer before the port is closed, as the transfer still sends through it. With the
// state idle neither change succeeds and the wait falls through, but a finished thread must be
// joined all the same: destroying a joinable std::thread terminates the program.
MarquoSystem::~MarquoSystem() {
    // A paused transfer too: its thread must end before the driver goes.
    for (int state : {1, 2}) {
        if (changeStatus(state, 3))
            break;
    }
    waitWhileStatus(3);
    {
        std::lock_guard threadLock(m_threadMutex);
        if (m_transfer.joinable())
            m_transfer.join();
    }
    Lock lock(m_commandLock);
    if (m_serial)
        m_serial->close();
}

// The port logs to m_watchLog and not to the logbook itself, so a new logbook is reached by
// changing the sink, even while the port is in use.
void MarquoSystem::setMessageList(LogbookWriter* msgList) {
    this->msgList.store(msgList);
    m_watchLog.setSink(msgList);
    Lock lock(m_commandLock);
    if (m_serial)
        m_serial->setMessageList(&m_watchLog);
}

void MarquoSystem::setHost(BoardHost* host) {
    Lock lock(m_commandLock);
    m_host = host;
    if (m_serial)
        m_serial->setHost(host);
}

// A port that is already open keeps the timing it was given; the new one reaches a port at the
// next openSerialPortWithNumber. The waits in this class use it from now on.
void MarquoSystem::setTiming(const BoardTiming& timing) {
    Lock lock(m_commandLock);
    m_timing = timing;
}

void MarquoSystem::writeLog(const QString& text) {
    m_watchLog.writeStringLog(text);
}

void MarquoSystem::watchBreak(const char* place) {
    m_watchLog.writeWatchTimeBreakLog(QString::fromLatin1(place));
}

// Moves the transfer state in one atomic step, and only if it still is what the caller expects.
// The states are 0 idle, 1 running, 2 paused and 3 asked to stop. A false answer means that
// another thread was first or that the move does not apply; nothing changes then and no waiter is
// woken.
bool MarquoSystem::changeStatus(int from, int to) {
    if (!showStatus.compare_exchange_strong(from, to))
        return false;
    m_statusChanged.notify();
    return true;
}

void MarquoSystem::waitForStatusChange(int seen, std::stop_token stop) const {
    for (;;) {
        // The ticket is taken before the state is read. A change that falls between the read and
        // the sleep then has already fired this ticket and the sleep ends; in the opposite order
        // that wake-up would be lost.
        const std::stop_token changed = m_statusChanged.ticket();
        if (showStatus.load() != seen || stop.stop_requested())
            return;
        Clock::sleepUntilWoken(stop, changed);
    }
}

// The empty stop token never asks for a stop, so this returns only once another state has been
// seen.
void MarquoSystem::waitWhileStatus(int state) const {
    while (showStatus.load() == state)
        waitForStatusChange(state, {});
}

// Follows the state through changes such as 1 to 2 to 1 and returns when it reads 0. Another
// thread may start a transfer right afterwards, so a caller that needs the board must still claim
// it with changeStatus(0, 1), as show() does.
void MarquoSystem::waitUntilIdle() const {
    for (int state = showStatus.load(); state != 0; state = showStatus.load())
        waitForStatusChange(state, {});
}

void MarquoSystem::pause() const {
    Clock::sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(m_timing.pollStep));
}

bool MarquoSystem::linkUp() {
    Lock lock(m_commandLock);
    return m_serial && m_serial->isOpen();
}

// ---- Sending -------------------------------------------------------------------------------------

bool MarquoSystem::sendString(const QString& line) {
    return sendLine(line, true);
}

// Throws away the bytes received so far and takes the "Ok." marks among them off the count of
// answers owed. Needs an existing port and the command lock. The count stops at 0, so surplus
// marks do no harm to it.
void MarquoSystem::takeUnansweredMarks() {
    const QByteArray bytes = m_unansweredTail + m_serial->queue().getChars(CharacterQue::kSize);
    m_unanswered = std::max(0, m_unanswered - static_cast<int>(bytes.count("Ok.")));
    // A mark may be cut between two takes.
    m_unansweredTail = bytes.right(2);
}

// Common path of the text commands. With answered set, the caller must read the answer next under
// the same lock; without it, the answer is left to arrive and is removed by a later call. False
// means that there is no port or that the port did not send.
bool MarquoSystem::sendLine(const QString& line, bool answered) {
    Lock lock(m_commandLock);
    if (!m_serial)
        return false;
    if (answered) {
        // The answers of void commands may still be on the way: one taken for this command's
        // would give it a wrong result. Wait for their end marks, briefly, then start clean.
        const auto start = Clock::steadyNow();
        while (m_unanswered > 0 && m_serial->isOpen() && !over(start, m_timing.drainWatch)) {
            takeUnansweredMarks();
            if (m_unanswered > 0)
                m_serial->queue().waitForBytes(m_timing.pollStep);
        }
        // Also forgets answers that did not come within drainWatch, so a silent board costs one
        // such wait and not one for each later command.
        m_unanswered = 0;
        m_unansweredTail.clear();
        return m_serial->sendEffectiveString(line);
    }
    // A void command does not wait for earlier answers; it clears out what is already there, which
    // keeps a long run of void commands from filling the queue with old answers.
    takeUnansweredMarks();
    if (!m_serial->sendString(line))
        return false;
    // Counted only after a successful send, since a line that never left will bring no answer to
    // wait for.
    ++m_unanswered;
    return true;
}

// A negative argument means none: "echo" with -1 gives "echo\r", with 0 it gives "echo 0\r". A
// command that needs a negative number must carry it in its own text.
QString MarquoSystem::lineWithArgument(const QString& command, int argument) {
    return argument < 0 ? command + QLatin1Char('\r') : QStringLiteral("%1 %2\r").arg(command).arg(argument);
}

// A negative x stands for no point at all; y is not looked at for this. Fractions are cut off, so
// (3.7, 2.2) is sent as "3 2".
QString MarquoSystem::lineWithPoint(const QString& command, const QPointF& point) {
    if (point.x() < 0)
        return command + QLatin1Char('\r');
    return QStringLiteral("%1 %2 %3\r")
        .arg(command)
        .arg(static_cast<int>(point.x()))
        .arg(static_cast<int>(point.y()));
}

void MarquoSystem::subFarmCommand(const QString& command, int argument) {
    sendLine(lineWithArgument(command, argument), true);
}

void MarquoSystem::subFarmCommand(const QString& command, const QPointF& point) {
    sendLine(lineWithPoint(command, point), true);
}

void MarquoSystem::voidFarmCommand(const QString& command) {
    voidFarmCommand(command, -1);
}

void MarquoSystem::voidFarmCommand(const QString& command, int argument) {
    sendLine(lineWithArgument(command, argument), false);
}

void MarquoSystem::voidFarmCommand(const QString& command, const QPointF& point) {
    sendLine(lineWithPoint(command, point), false);
}

void MarquoSystem::voidFarmCommand(const QString& command, const QString& text) {
    // Both values go into one arg() call, so a "%1" or "%2" inside the text stays as it is and is
    // not filled in as a place marker.
    sendLine(QStringLiteral("%1 %2\r").arg(command, BoardText::cleanArgument(text)), false);
}

// Cuts the data into lines of at most 32 bytes, each repeating the command: 70 bytes go out as 32,
// 32 and 6. The lock is held over the whole loop so that no other command comes between the
// pieces. Empty data sends nothing.
void MarquoSystem::voidFarmCommand(const QString& command, const QByteArray& data) {
    Lock lock(m_commandLock);
    for (qsizetype at = 0; at < data.size(); at += 32)
        sendLine(QStringLiteral("%1 %2\r").arg(command, BoardText::hexStringWithData(data.mid(at, 32))),
                 false);
}

// ---- Reading ------------------------------------------------------------------------------------

std::optional<QString> MarquoSystem::receiveStringUntilOk(int skip) {
    Lock lock(m_commandLock);
    std::optional<QString> answer = m_serial ? m_serial->receiveStringUntilEOSWithSkip(skip) : std::nullopt;
    if (answer)
        m_watchLog.answered();
    return answer;
}

// None means that no complete answer came, which differs from an answer with an empty result; the
// integer and data readers below fold it into -1 or an empty array.
std::optional<QString> MarquoSystem::stringFarmResult(int skip) {
    Lock lock(m_commandLock);
    const std::optional<QString> answer = receiveStringUntilOk(skip);
    if (!answer)
        return std::nullopt;
    return BoardText::resultTextWithAnswer(*answer);
}

int MarquoSystem::intFarmResult() {
    const std::optional<QString> result = stringFarmResult(0);
    return result ? BoardText::decimalValue(*result) : -1;
}

// Looks for the number that belongs to the key in the answer instead of taking the result text as
// a whole.
int MarquoSystem::intFarmResult(const QString& key) {
    const std::optional<QString> result = stringFarmResult(0);
    return result ? BoardText::keyedValue(*result, key) : -1;
}

QByteArray MarquoSystem::dataFarmResult(int skip) {
    const std::optional<QString> result = stringFarmResult(skip);
    return result ? BoardText::wordDataWithResultText(*result) : QByteArray();
}

std::optional<QStringList> MarquoSystem::arrayFarmResult(int skip) {
    const std::optional<QString> answer = receiveStringUntilOk(skip);
    if (!answer)
        return std::nullopt;
    return BoardText::dumpLinesWithAnswer(*answer);
}

std::optional<QByteArray> MarquoSystem::dataRRFarmResult(int skip) {
    const std::optional<QStringList> lines = arrayFarmResult(skip);
    if (!lines)
        return std::nullopt;
    return BoardText::dumpDataWithLines(*lines);
}

std::optional<QString> MarquoSystem::receiveStringMorethan(int count) {
    Lock lock(m_commandLock);
    return m_serial ? m_serial->receiveStringMorethan(count) : std::nullopt;
}

// For answers read by length and not by end mark. The count passed on is the length of the command
// plus 4, so "help" asks with 8.
std::optional<QString> MarquoSystem::originalFarmResult(const QString& command) {
    return receiveStringMorethan(static_cast<int>(command.size()) + 4);
}

// ---- Send and read ------------------------------------------------------------------------------

std::optional<QString> MarquoSystem::stringFarmCommand(const QString& command, int skip) {
    Lock lock(m_commandLock);
    subFarmCommand(command, -1);
    return stringFarmResult(skip);
}

int MarquoSystem::intFarmCommand(const QString& command) {
    Lock lock(m_commandLock);
    subFarmCommand(command, -1);
    return intFarmResult();
}

// The command's own name serves as the key, so "echo" with a value looks for the number after
// "echo" in the answer.
int MarquoSystem::intFarmCommand(const QString& command, int argument) {
    return intFarmCommand(command, argument, command);
}

int MarquoSystem::intFarmCommand(const QString& command, int argument, const QString& key) {
    Lock lock(m_commandLock);
    subFarmCommand(command, argument);
    return intFarmResult(key);
}

// Sends no argument: the second text is the key to look for in the answer and does not go to the
// board.
int MarquoSystem::intFarmCommand(const QString& command, const QString& key) {
    return intFarmCommand(command, -1, key);
}

int MarquoSystem::intFarmCommand(const QString& command, const QPointF& point) {
    Lock lock(m_commandLock);
    subFarmCommand(command, point);
    return intFarmResult();
}

QByteArray MarquoSystem::dataFarmCommand(const QString& command, int skip) {
    Lock lock(m_commandLock);
    subFarmCommand(command, -1);
    return dataFarmResult(skip);
}

std::optional<QByteArray> MarquoSystem::dataRRFarmCommand(const QString& command, int skip) {
    Lock lock(m_commandLock);
    subFarmCommand(command, -1);
    return dataRRFarmResult(skip);
}

std::optional<QString> MarquoSystem::originalFarmCommand(const QString& command, int argument) {
    Lock lock(m_commandLock);
    subFarmCommand(command, argument);
    return originalFarmResult(command);
}

std::optional<QString> MarquoSystem::originalFarmCommand(const QString& command,
                                                         std::chrono::duration<double> during) {
    Lock lock(m_commandLock);
    subFarmCommand(command, -1);
    // The whole time is slept with the command lock held, so commands from other threads wait as
    // long.
    Clock::sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(during));
    return originalFarmResult(command);
}

// Sends a line as given by the caller after cleaning it, and adds the carriage return itself. The
// answer comes back with no result text cut out of it.
std::optional<QString> MarquoSystem::rawFarmCommand(const QString& line) {
    Lock lock(m_commandLock);
    if (!sendString(BoardText::cleanArgument(line) + QLatin1Char('\r')))
        return std::nullopt;
    return receiveStringUntilOk(0);
}

// ---- The command table --------------------------------------------------------------------------

int MarquoSystem::echo() {
    return intFarmCommand(QStringLiteral("echo"), -1);
}
int MarquoSystem::echo(int value) {
    return intFarmCommand(QStringLiteral("echo"), value);
}
QString MarquoSystem::help() {
    const std::optional<QString> answer =
        originalFarmCommand(QStringLiteral("help"), std::chrono::duration<double>(m_timing.receiveWatch));
    return answer ? BoardText::helpTextWithAnswer(*answer) : QString(QLatin1String(""));
}
void MarquoSystem::lm_bright(int brightness) {
    // The unsigned cast checks both ends at once: -1 becomes a huge number and fails like 11 does.
    // Values outside 0 to 10 are dropped without a message.
    if (static_cast<unsigned>(brightness) <= 10)
        voidFarmCommand(QStringLiteral("lm_bright"), brightness);
}
void MarquoSystem::lm_bright0(int value) {
    if (static_cast<unsigned>(value) <= 255)
        voidFarmCommand(QStringLiteral("lm_bright0"), value);
}
int MarquoSystem::rcir() {
    return rcir(-1);
}
int MarquoSystem::rcir(int value) {
    return intFarmCommand(QStringLiteral("rcir"), value, QStringLiteral("run:"));
}
QByteArray MarquoSystem::rom_dread(int start, int end) {
    // The addresses go out in hexadecimal without a prefix: 16 and 23 are sent as "10 17".
    return dataFarmCommand(QString::asprintf("rom_dread %X %X", start, end));
}
QByteArray MarquoSystem::rom_dread(int start) {
    return rom_dread(start, start + 7);
}
QByteArray MarquoSystem::rom_dread() {
    return rom_dread(0, 7);
}
int MarquoSystem::rom_format() {
    return rom_format(-1);
}
int MarquoSystem::rom_format(int value) {
    return intFarmCommand(QStringLiteral("rom_format"), value, QStringLiteral("romsize = "));
}
void MarquoSystem::rom_scroll(int value) {
    // The value is part of the command text here, so a negative one is sent too; given as an
    // argument it would be left out.
    voidFarmCommand(QStringLiteral("rom_scroll %1").arg(value));
}
void MarquoSystem::rom_set_bright(int value) {
    voidFarmCommand(QStringLiteral("rom_set bright %1").arg(value));
}
void MarquoSystem::rom_set_led_reverse(int value) {
    voidFarmCommand(QStringLiteral("rom_set led_reverse %1").arg(value));
}
void MarquoSystem::rom_set_speed(int value) {
    voidFarmCommand(QStringLiteral("rom_set speed %1").arg(value));
}
std::optional<QByteArray> MarquoSystem::rr(int start, int end) {
    return dataRRFarmCommand(QString::asprintf("rr %X %X", start, end));
}
std::optional<QByteArray> MarquoSystem::rr(int start) {
    return rr(start, start + 16);
}
std::optional<QByteArray> MarquoSystem::rr() {
    return rr(0, 16);
}
// Writes the data line by line, each line with its own hexadecimal address 16 above the last: from
// 0x100 the lines go to 100, 110 and 120. The lock keeps the lines together. No answer is read, so
// the caller does not learn whether a line arrived.
void MarquoSystem::rw(int address, const QByteArray& data) {
    Lock lock(m_commandLock);
    const QStringList lines = BoardText::byteStringsWithData(data);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const unsigned at = static_cast<unsigned>(address) + 16u * static_cast<unsigned>(i);
        voidFarmCommand(QStringLiteral("rw %1 %2").arg(QString::number(at, 16), lines.at(i)));
    }
}
// Sends the data as word lines and reads the board's number after each, returning the last one. A
// negative number ends the run, with the earlier lines already sent. Empty data sends nothing and
// also gives -1, so a caller that repeats on a negative result must watch the time.
int MarquoSystem::sc_data(const QByteArray& data) {
    if (data.isEmpty())
        return -1;
    Lock lock(m_commandLock);
    int room = -1;
    for (const QString& words : BoardText::wordStringsWithData(data)) {
        sendString(QStringLiteral("sc_data %1\r").arg(words));
        room = intFarmResult();
        if (room < 0)
            break;
    }
    return room;
}

void MarquoSystem::boardVariable(const char* name, int value) {
    voidFarmCommand(QStringLiteral("set %1 %2").arg(QLatin1String(name)).arg(value));
}

// The "set" command without a value asks for the variable, and its name is the key in the answer.
// The result is -1 for no answer as well as for one out of range; only the second is written to
// the system log.
int MarquoSystem::boardVariable(const char* name) {
    const int value =
        intFarmCommand(QStringLiteral("set %1").arg(QLatin1String(name)), QString::fromLatin1(name));
    // The answers go into widths and waits: one that no board can mean is taken as no answer.
    const QLatin1String variable(name);
    const int max = variable == QLatin1String("cmodule") ? maxModules
                    : variable == QLatin1String("scmode_div") || variable == QLatin1String("scmode_wait1") ||
                            variable == QLatin1String("scmode_wait2")
                        ? maxStepCount
                        : std::numeric_limits<int>::max();
    if (value < -1 || value > max) {
        SystemLog::write(QStringLiteral("MarquoSystem::%1: the board answered %2, outside 0 to %3")
                             .arg(QLatin1String(name))
                             .arg(value)
                             .arg(max));
        return -1;
    }
    return value;
}

QDateTime MarquoSystem::date() const {
    return Clock::nowLocal();
}
// The argument is ignored; both forms give the host's local time and ask the board nothing.
QDateTime MarquoSystem::date(int) const {
    return Clock::nowLocal();
}

int MarquoSystem::proveCount() {
    Lock lock(m_commandLock);
    return m_serial ? m_serial->proveCount() : 0;
}

// The lock covers just the reading of the pointer. The port stays owned here and is destroyed by
// the next openSerialPortWithNumber, so the pointer must not be kept across that call.
CocoaSerialPort* MarquoSystem::serial() {
    Lock lock(m_commandLock);
    return m_serial.get();
}

// 0 is also the answer without a port, so it does not tell whether one is open; linkUp() does.
int MarquoSystem::comPort() {
    Lock lock(m_commandLock);
    return m_serial ? m_serial->portNumber() : 0;
}

bool MarquoSystem::isFailed() const {
    SystemLog::write(QStringLiteral("isFailed is not supported."));
    return false;
}

void MarquoSystem::aboutBox() const {
    SystemLog::write(QStringLiteral("aboutBox is no supported."));
}

// The value is remembered before the range check in lm_bright, so one outside 0 to 10 is kept but
// not sent.
void MarquoSystem::setBright(int bright) {
    m_bright.store(bright);
    lm_bright(bright);
}

// ---- Display driver -----------------------------------------------------------------------------

bool MarquoSystem::openSerialPortWithNumber(int index) {
    Lock lock(m_commandLock);
    if (m_serial) {
        // The old port goes first: ports are opened exclusively, and the same device may be asked
        // for again.
        m_serial->close();
        m_serial.reset();
    }
    m_serial = CocoaSerialPort::initForRS232();
    // Has to come before the opening, because the receive thread started there reads the timing.
    m_serial->setTiming(m_timing);
    m_serial->setHost(m_host);
    m_serial->setPrintsOpenErrors(m_printsOpenErrors);
    if (!m_serial->openWithPortNumber(index))
        return false;
    m_serial->setBaudRate(19200);
    m_serial->setMessageList(&m_watchLog);
    // Answers owed on the old line will not arrive on this one.
    m_unanswered = 0;
    sendLine(QStringLiteral("x\r"), false);
    return true;
}

// Asks for the version and takes any text within comTestWait as a sign of life, even without the
// end mark. A partial answer such as "ver" gives true and leaves one answer owed, so the next
// answered command first waits for the rest.
bool MarquoSystem::comTest() {
    Lock lock(m_commandLock);
    if (!m_serial)
        return false;
    sendLine(QStringLiteral("ver\r"), true);
    const std::optional<QString> answer =
        m_serial->receiveStringWhilein(static_cast<float>(m_timing.comTestWait.count()));
    // Whatever of the answer is still coming must not be read as the next command's.
    m_unanswered = answer && answer->contains(QLatin1String("Ok.")) ? 0 : 1;
    if (answer && !answer->isEmpty()) {
        m_watchLog.answered();
        return true;
    }
    return false;
}

void MarquoSystem::showString(const QString& text) {
    setBitmapWithString(text);
    show();
}

void MarquoSystem::showBitmap(std::shared_ptr<const MarquoBitmap> bitmap) {
    setBitmap(std::move(bitmap));
    show();
}

void MarquoSystem::setBitmapWithString(const QString& text) {
    // A paused transfer holds the board as much as a running one.
    waitUntilIdle();
    MarquoFont font(fontName(), m_font.bold(), m_font.italic(), expansion(), useFontx());
    // Without a setup the text is drawn unrotated.
    font.setRotation(setup ? setup->rotation() : false);
    font.setBoarder(boarder());
    setBitmap(std::make_shared<MarquoBitmap>(font.bitmapWithString(text)));
}

// Only the pointer is exchanged. A transfer that already took the old bitmap shares its ownership
// and finishes with it.
void MarquoSystem::setBitmap(std::shared_ptr<const MarquoBitmap> bitmap) {
    std::lock_guard lock(m_bitmapMutex);
    m_bitmapData = std::move(bitmap);
}

std::shared_ptr<const MarquoBitmap> MarquoSystem::bitmapData() const {
    std::lock_guard lock(m_bitmapMutex);
    return m_bitmapData;
}

// Starts a transfer of the stored bitmap, waiting first for one that is running or paused. With
// m_async set the transfer runs on the caller's thread and this returns when it has ended;
// otherwise it gets its own thread and this returns at once.
void MarquoSystem::show() {
    // One step from idle to running, so two callers cannot both start a transfer.
    while (!changeStatus(0, 1))
        waitUntilIdle();
    if (m_async.load()) {
        showThread();
        return;
    }
    std::lock_guard threadLock(m_threadMutex);
    // Assigning to a std::thread that is still joinable terminates the program, so the last one is
    // joined first.
    if (m_transfer.joinable())
        m_transfer.join();  // it has set the state to idle and is ending
    m_transfer = std::thread(&MarquoSystem::showThread, this);
}

void MarquoSystem::setFrameTap(std::shared_ptr<LEDFrameTap> tap) {
    std::lock_guard lock(m_tapMutex);
    m_frameTap = std::move(tap);
}

// Hands out a shared copy, so the tap is called without the mutex held and stays alive during the
// call even if another is set meanwhile.
std::shared_ptr<LEDFrameTap> MarquoSystem::frameTap() const {
    std::lock_guard lock(m_tapMutex);
    return m_frameTap;
}

// Gives the tap one 16-bit word per column, top row in the highest bit: row 0 sets 0x8000, row 15
// sets 0x0001. Rows beyond maxHeight are left out. Without a bitmap an empty picture is reported,
// so the tap still learns of the start.
void MarquoSystem::tapPicture(const MarquoBitmap* bitmap, bool scrolling) const {
    const std::shared_ptr<LEDFrameTap> tap = frameTap();
    if (!tap)
        return;
    std::vector<std::uint16_t> columns(bitmap ? std::size_t(bitmap->width()) : 0);
    const int rows = bitmap ? std::min(bitmap->height(), MarquoBitmap::maxHeight) : 0;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        for (int row = 0; row < rows; ++row) {
            if (bitmap->bit(int(column), row))
                columns[column] |= static_cast<std::uint16_t>(0x8000u >> row);
        }
    }
    tap->pictureStarted(std::move(columns), scrolling);
}

// The body of a transfer, entered with the state already claimed by show(). The bitmap is taken
// once at the start, so a later setBitmap() affects the next transfer and not this one.
void MarquoSystem::showThread() {
    const std::shared_ptr<const MarquoBitmap> bitmap = bitmapData();
    const QByteArray data = bitmap ? dataWithBitmap(*bitmap) : QByteArray();
    sc_clear();
    tapPicture(bitmap.get(), m_scroll.load());
    if (m_scroll.load())
        BoardTransfer(*this).scroll(data);
    else
        BoardTransfer(*this).still(data);
    // A plain store, because the state may have become 3 in the meantime and must end at idle from
    // there too. The notice after it wakes cancel(), the destructor and callers waiting for idle.
    showStatus.store(0);
    m_statusChanged.notify();
}

// Packs each column into two bytes, high byte first. A column with just its top row lit is 0x8000;
// on a low-byte-first host it is swapped to 0x0080, which lies in memory as 80 00. A column with
// just row 8 lit gives 00 80.
QByteArray MarquoSystem::dataWithBitmap(const MarquoBitmap& bitmap) const {
    const int rows = std::min(bitmap.height(), MarquoBitmap::maxHeight);
    QByteArray data(2 * bitmap.width(), Qt::Uninitialized);
    for (int column = 0; column < bitmap.width(); ++column) {
        std::uint16_t value = 0;
        for (int row = 0; row < rows; ++row) {
            if (bitmap.bit(column, row))
                value |= static_cast<std::uint16_t>(0x8000u >> row);
        }
        // In memory the word lies in the host's order; a low-byte-first host swaps it so that the
        // high byte goes first on every host.
        if (m_intel)
            value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
        std::memcpy(data.data() + 2 * column, &value, 2);
    }
    return data;
}

// Loads a picture directly, without touching the transfer state. Each retry sends the whole
// picture again, until the board accepts it, staticLoadWatch runs out or the port is shut.
void MarquoSystem::sendBufferBitmap(const MarquoBitmap& bitmap) {
    tapPicture(&bitmap, false);
    const QByteArray data = dataWithBitmap(bitmap);
    // Keeps whole groups of four bytes, that is pairs of columns: 5 columns make 10 bytes, of
    // which 8 are sent.
    const QByteArray shown = data.left(data.size() / 4 * 4);
    const auto start = Clock::steadyNow();
    while (sc_data(shown) < 0) {
        SystemLog::write(QStringLiteral("sendBufferBitmap:sc_data: error"));
        if (over(start, m_timing.staticLoadWatch)) {
            watchBreak("MarquoSystem:sendBufferBitmap");
            return;
        }
        if (!linkUp())
            return;
        pause();
    }
}

// Works on a running transfer only; when idle, stopping or already paused it does nothing.
void MarquoSystem::pauseScroll() {
    changeStatus(1, 2);
}

void MarquoSystem::restartScroll() {
    changeStatus(2, 1);
}

// Returns after the transfer has set the state to idle. It must not be called from the transfer
// itself, which would wait for its own end. A paused transfer is left paused and the call returns
// at once.
void MarquoSystem::cancel() {
    // Only a running transfer is asked to stop: had it ended in between, nothing would ever
    // reset the request.
    if (!changeStatus(1, 3))
        return;
    waitWhileStatus(3);
}

// The transfer is stopped before the board is cleared, or it could go on sending data after the
// clearing.
void MarquoSystem::clear() {
    cancel();
    sc_clear();
    lm_clear();
    if (const std::shared_ptr<LEDFrameTap> tap = frameTap())
        tap->cleared();
}

// Counts from 0 for Sunday to 6 for Saturday; other values give an empty text.
QString MarquoSystem::stringWithDayOfWeek(int weekday) {
    static const char16_t* const names[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    if (weekday < 0 || weekday > 6)
        return QString(QLatin1String(""));
    return QString::fromUtf16(names[weekday]);
}

QString MarquoSystem::presentDateString() const {
    // The clock is read once, so day and time belong together even when called at midnight.
    const QDateTime now = Clock::nowLocal();
    const QDate day = now.date();
    const QTime time = now.time();
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns 7 into 0 and leaves the others,
    // which fits the table of names.
    return QString::asprintf("%d/%d(", day.month(), day.day()) + stringWithDayOfWeek(day.dayOfWeek() % 7) +
           QString::asprintf(") %02d:%02d", time.hour(), time.minute());
}

// Shows the date centred for the given seconds, or scrolls it through once when seconds is 0, and
// then blanks the board. Blocks the caller for that time. The scroll and async settings are
// changed for the duration and put back at the end.
void MarquoSystem::showPresentDate(double seconds) {
    const bool wasScroll = m_scroll.load();
    const bool wasAsync = m_async.load();
    m_scroll.store(seconds == 0);
    m_async.store(false);

    auto dated = std::make_shared<MarquoBitmap>();
    {
        const MarquoBitmap& text = bitmapWithString(presentDateString());
        const int modules = cmodule();
        // Half of the free width goes in front of the text: 4 modules are 128 columns, so a text
        // of 100 gets 14. A text wider than the board, or a module count of -1 for no answer,
        // gives a margin of 0.
        dated->spaceWidth(std::max(0, (32 * modules - text.width()) / 2));
        dated->appendBitmap(text);
    }
    showBitmap(std::move(dated));
    if (seconds != 0) {
        Clock::sleepFor(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    } else {
        // A scrolled date runs to its end before the board is blanked.
        waitUntilIdle();
    }
    sc_clear();
    // Restored this late because the transfer thread reads m_scroll itself, after show() has
    // already returned.
    m_scroll.store(wasScroll);
    m_async.store(wasAsync);
}
