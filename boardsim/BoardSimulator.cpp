/*
 * Runs a simulated board on two threads: one collects the host's bytes into lines, echoes them and
 * sends back the shell's answers, the other steps the panel's scroll in time. Both change panel
 * and shell under one mutex and then call afterChange(), which counts and records new frames and
 * wakes the engine and anyone in waitFor(). start() opens the recorder and the line before the
 * threads run; stop() joins them, closes the line and keeps a copy of the last state for the
 * getters. The board pointer itself has no lock, so start() and stop() must not overlap with other
 * calls.
 */
#include "BoardSimulator.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "BoardLine.h"
#include "BoardPanel.h"
#include "BoardShell.h"
#include "FrameRecorder.h"
#include "platform/Clock.h"
#include "platform/ShiftJis.h"
#include "platform/WakeSignal.h"

namespace {

// A firmware line buffer: longer lines are cut and answered with an error.
constexpr int maxLineBytes = 1024;

BoardSimulator::Variables initialVariables(const BoardSimulator::Options& options) {
    BoardSimulator::Variables variables;
    variables.cmodule = options.modules;
    variables.scmode_div = options.scmodeDiv;
    variables.scmode_wait1 = options.scmodeWait1;
    variables.scmode_wait2 = options.scmodeWait2;
    return variables;
}

// Bit 15 is the top row, so a column of 0x8001 gives '#' in the first and the last row.
QStringList rowsOf(const std::vector<std::uint16_t>& columns, bool turned) {
    QStringList rows;
    for (int row = 0; row < 16; ++row) {
        QString text(static_cast<qsizetype>(columns.size()), QLatin1Char('.'));
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (columns[column] & (0x8000 >> row))
                text[static_cast<qsizetype>(column)] = QLatin1Char('#');
        }
        rows << text;
    }
    // Reversing the rows and then each row's text is a half turn: the top left dot ends at the
    // bottom right.
    if (turned) {
        std::reverse(rows.begin(), rows.end());
        for (QString& row : rows)
            std::reverse(row.begin(), row.end());
    }
    return rows;
}

// Line noise: high bytes only, so it never holds "Ok." or a line feed, and an 0xff now and then
// that no Shift-JIS text has.
class Noise {
public:
    // The state runs on from call to call. Six of seven bytes lie between 0x80 and 0xfe, the
    // seventh is 0xff.
    QByteArray bytes(qsizetype count) {
        QByteArray noise(count, '\0');
        for (char& byte : noise) {
            m_state = m_state * 1103515245u + 12345u;
            byte = static_cast<char>((++m_count % 7 == 0) ? 0xff : 0x80 + ((m_state >> 16) % 0x7f));
        }
        return noise;
    }

private:
    // A fixed start value, so each new board makes the same noise and a run can be repeated.
    std::uint32_t m_state = 0x2545f491u;
    std::uint32_t m_count = 0;
};

}  // namespace

// The state of one run, built anew by each successful start. The threads hold a plain pointer to
// it, so they must be joined before it goes.
struct BoardSimulator::Private {
    explicit Private(const Options& options)
        : options(options),
          line(options.linkPath, options.paced),
          panel(options.scrollBufferBytes, options.modules),
          shell(panel, initialVariables(options)) {}

    double seconds() const { return std::chrono::duration<double>(Clock::steadyNow() - started).count(); }
    void shellLoop();
    void engineLoop();
    QByteArray answer(const QByteArray& bytes);
    void send(const QByteArray& bytes, int lineNumber);
    void hangUp();
    void afterChange();  // with mutex held
    void notifyWaiters();

    const Options options;
    BoardLine line;
    Clock::SteadyTime started = Clock::steadyNow();
    std::atomic<bool> stopping{false};
    std::stop_source stop;  // requested with stopping: it ends the threads' sleeps

    mutable std::mutex mutex;  // everything below
    WakeSignal engineWake;
    // Declared before the shell, whose constructor already sets the panel's width.
    BoardPanel panel;
    BoardShell shell;
    std::unique_ptr<FrameRecorder> recorder;
    QStringList lines;
    int lineCount = 0;
    // No revision is negative, so the first afterChange() always counts a frame.
    std::int64_t shownRevision = -1;
    bool shownTurned = false;
    std::int64_t framesShown = 0;
    int hangUps = 0;
    bool lineUp = false;
    Noise noise;

    // May be taken while mutex is held, as afterChange() does, but not the other way round:
    // locking mutex under waitMutex could deadlock.
    mutable std::mutex waitMutex;
    mutable std::condition_variable changed;
    std::uint64_t changes = 0;

    std::thread shellThread;
    std::thread engineThread;
};

void BoardSimulator::Private::notifyWaiters() {
    {
        // Counted under the lock, so a waiter cannot miss the change between its check and its
        // sleep.
        std::lock_guard lock(waitMutex);
        ++changes;
    }
    changed.notify_all();
}

void BoardSimulator::Private::afterChange() {
    // Turning the picture shows a new frame as much as new dots do.
    const bool turned = shell.variables().led_reverse != 0;
    if (panel.revision() != shownRevision || turned != shownTurned) {
        shownRevision = panel.revision();
        shownTurned = turned;
        ++framesShown;
        if (recorder)
            recorder->recordFrame(seconds(), framesShown, rowsOf(panel.dots(), turned));
    }
    // A command may have started or stopped a scroll or changed its period, so the engine must
    // look again.
    engineWake.notify();
    notifyWaiters();
}

// Counting, recording and running the line happen under one lock, so a status never shows a line
// counted but not yet carried out. The record gets the decoded text, the shell the raw bytes.
QByteArray BoardSimulator::Private::answer(const QByteArray& bytes) {
    std::lock_guard lock(mutex);
    const QString text = ShiftJis::decode(bytes.left(maxLineBytes));
    ++lineCount;
    if (options.keepReceivedLines)
        lines << text;
    if (recorder)
        recorder->recordLine(seconds(), text);
    const QByteArray result =
        bytes.size() > maxLineBytes ? QByteArray("E line too long\r\nOk.\r\n") : shell.execute(bytes);
    afterChange();
    return result;
}

void BoardSimulator::Private::send(const QByteArray& bytes, int lineNumber) {
    if (options.silentAfter >= 0 && lineNumber > options.silentAfter)
        return;
    if (options.garbageAfter >= 0 && lineNumber > options.garbageAfter) {
        // As many noise bytes as the real answer has, so it takes the same time on a paced line.
        // Only the shell thread comes here, so the noise needs no lock.
        line.send(noise.bytes(bytes.size()), stopping);
        return;
    }
    line.send(bytes, stopping);
}

void BoardSimulator::Private::hangUp() {
    // The line goes down before lineUp says so: whoever sees the flag fall finds the pty already
    // closed.
    line.hangUp();
    std::lock_guard lock(mutex);
    ++hangUps;
    lineUp = false;
    if (recorder)
        recorder->recordEvent(seconds(), QStringLiteral("hang-up"));
    notifyWaiters();
}

void BoardSimulator::Private::shellLoop() {
    QByteArray current;
    int completed = 0;
    bool afterCarriageReturn = false;
    std::optional<Clock::SteadyTime> comeBackAt;
    // Zero means that the line is down before the first command. A negative backAfterHangUpMs sets
    // no deadline, and the line then stays down.
    if (options.hangUpAfter == 0) {
        hangUp();
        if (options.backAfterHangUpMs >= 0)
            comeBackAt = Clock::steadyNow() + std::chrono::milliseconds(options.backAfterHangUpMs);
    }
    while (!stopping) {
        if (comeBackAt && Clock::steadyNow() >= *comeBackAt) {
            // One try only: if the new pty or its link fails, the error is recorded and no other
            // attempt follows.
            comeBackAt.reset();
            const bool back = line.comeBack();
            std::lock_guard lock(mutex);
            lineUp = back;
            if (recorder)
                recorder->recordEvent(seconds(), back ? QStringLiteral("line back on ") + line.slavePath()
                                                      : line.errorString());
            notifyWaiters();
        }
        // Only a byte, the line's return or the end has anything to do here.
        const std::optional<std::uint8_t> byte = line.nextByte(comeBackAt, stop.get_token());
        if (!byte)
            continue;
        const char c = static_cast<char>(*byte);
        const int lineNumber = completed + 1;
        // "\r\n" ends one line, not two: the line feed right after a carriage return is dropped
        // without an echo. A line feed on its own ends a line too.
        if (c == '\n' && afterCarriageReturn) {
            afterCarriageReturn = false;
            continue;
        }
        afterCarriageReturn = c == '\r';
        if (c == '\r' || c == '\n') {
            send("\r\n", lineNumber);
            const QByteArray result = answer(current);
            current.clear();
            ++completed;
            // Sent without the mutex: a paced answer takes about half a millisecond per byte, and
            // the scroll must go on meanwhile.
            send(result, lineNumber);
            bool hangsUp = false;
            {
                std::lock_guard lock(mutex);
                hangsUp = options.hangUpAfter == completed && hangUps == 0;
            }
            if (hangsUp) {
                // With hangUpAfter 2, the second answer goes out whole and the host has up to a
                // second to read it before the line drops.
                line.drain(std::chrono::seconds(1), stopping);
                hangUp();
                if (options.backAfterHangUpMs >= 0)
                    comeBackAt = Clock::steadyNow() + std::chrono::milliseconds(options.backAfterHangUpMs);
            }
            continue;
        }
        if (c == '\b' || c == '\x7f') {
            // Someone typing at a terminal.
            if (!current.isEmpty()) {
                // Takes one byte off, and the echo blanks one place on the terminal. On an empty
                // line nothing is sent.
                current.chop(1);
                send("\b \b", lineNumber);
            }
            continue;
        }
        // The line may grow one byte past the limit, to 1025, which is how answer() knows it was
        // too long. Further bytes are echoed but not kept.
        if (current.size() <= maxLineBytes)
            current += c;
        send(QByteArray(1, c), lineNumber);
    }
}

// The mutex is held except during the sleeps, so the scroll state must be looked at afresh after
// each of them.
void BoardSimulator::Private::engineLoop() {
    std::unique_lock lock(mutex);
    Clock::SteadyTime next;
    bool ticking = false;
    while (!stopping) {
        // Taken under the lock, so a change after this look ends the sleep below.
        const std::stop_token changed = engineWake.ticket();
        if (!panel.isScrolling()) {
            // Forgets the old deadline, so the next scroll begins with a full period.
            ticking = false;
            lock.unlock();
            Clock::sleepUntilWoken(stop.get_token(), changed);
            lock.lock();
            continue;
        }
        // The divisor is read on every pass, but a deadline already set stands. The starting
        // options are not range-checked, hence the lower bound of 1.
        const auto period = options.stepUnit * std::max(1, shell.variables().scmode_div);
        const auto now = Clock::steadyNow();
        if (!ticking) {
            next = now + period;
            ticking = true;
        }
        if (now < next) {
            lock.unlock();
            // Any change can end this sleep early; the loop then comes back with the same
            // deadline, so commands do not disturb the pace.
            Clock::sleepUntil(next, stop.get_token(), changed);
            lock.lock();
            continue;
        }
        panel.step(shell.variables().scmode_wait2);
        afterChange();
        // Absolute deadlines keep the pace; after a long stall (a stopped process) start afresh
        // instead of racing through the missed steps.
        next += period;
        // With a 10 ms period, a step due at 100 but made at 102 leaves the next at 110. Made at
        // 500, it would be 390 ms behind, so the next is set to 510; a lag of up to 250 ms is
        // caught up.
        if (now - next > std::chrono::milliseconds(250))
            next = now + period;
    }
}

BoardSimulator::BoardSimulator() : BoardSimulator(Options{}) {}

BoardSimulator::BoardSimulator(Options options) : m_options(std::move(options)) {}

BoardSimulator::~BoardSimulator() {
    stop();
}

// Any failure returns before d is set, so the object stays stopped and can be started again. A
// recorder that cannot open fails first, before the host sees a device.
bool BoardSimulator::start() {
    if (isRunning())
        return true;
    m_error.clear();
    auto board = std::make_unique<Private>(m_options);
    if (!m_options.recordPath.isEmpty()) {
        board->recorder = std::make_unique<FrameRecorder>(m_options.recordPath);
        if (!board->recorder->open()) {
            m_error = board->recorder->errorString();
            return false;
        }
    }
    if (!board->line.open()) {
        m_error = board->line.errorString();
        return false;
    }
    {
        std::lock_guard lock(board->mutex);
        board->lineUp = true;
        board->afterChange();  // the dark board is the first frame
    }
    // Moving the owner into d leaves the object where it is, so the threads' pointer stays valid.
    Private* raw = board.get();
    board->shellThread = std::thread([raw] { raw->shellLoop(); });
    board->engineThread = std::thread([raw] { raw->engineLoop(); });
    d = std::move(board);
    return true;
}

void BoardSimulator::stop() {
    if (!d)
        return;
    // The flag must be set before the sleeps are ended, or a woken thread could find it unset and
    // go round again.
    d->stopping = true;
    d->stop.request_stop();
    if (d->shellThread.joinable())
        d->shellThread.join();
    if (d->engineThread.joinable())
        d->engineThread.join();
    // Only after the joins, as the shell thread uses the line until its end.
    d->line.close();
    {
        std::lock_guard lock(d->mutex);
        d->lineUp = false;
    }
    // The getters still read the live board here; after the reset they answer from these copies.
    m_stoppedStatus = status();
    m_stoppedLines = receivedLines();
    m_stoppedColumns = shownColumns();
    m_stoppedRows = shownRows();
    d.reset();
}

bool BoardSimulator::isRunning() const {
    return d != nullptr;
}

QString BoardSimulator::errorString() const {
    return m_error;
}

QString BoardSimulator::slavePath() const {
    return d ? d->line.slavePath() : QString();
}

QString BoardSimulator::linkPath() const {
    return m_options.linkPath;
}

QStringList BoardSimulator::receivedLines() const {
    if (!d)
        return m_stoppedLines;
    std::lock_guard lock(d->mutex);
    return d->lines;
}

BoardSimulator::Status BoardSimulator::status() const {
    if (!d)
        return m_stoppedStatus;
    std::lock_guard lock(d->mutex);
    Status status;
    status.variables = d->shell.variables();
    status.brightness = d->shell.brightness();
    // Looks without using the answer up, so polling the status does not take the 1 from the host's
    // sc_mode.
    status.scrollMode = d->panel.mode();
    status.bufferUsed = d->panel.used();
    status.bufferRoom = d->panel.room();
    status.lines = d->lineCount;
    status.framesShown = d->framesShown;
    status.columnSteps = d->panel.columnSteps();
    status.underruns = d->panel.underruns();
    status.bytesReceived = d->line.bytesReceived();
    status.bytesSent = d->line.bytesSent();
    status.lineUp = d->lineUp;
    status.hangUps = d->hangUps;
    return status;
}

QStringList BoardSimulator::shownRows() const {
    if (!d)
        return m_stoppedRows;
    std::lock_guard lock(d->mutex);
    return rowsOf(d->panel.dots(), d->shell.variables().led_reverse != 0);
}

// The columns as the panel holds them: unlike shownRows(), led_reverse does not turn them.
std::vector<std::uint16_t> BoardSimulator::shownColumns() const {
    if (!d)
        return m_stoppedColumns;
    std::lock_guard lock(d->mutex);
    return d->panel.dots();
}

// The condition runs on the caller's thread with no lock held, so it may call the getters. It is
// tested before the time is, so a zero timeout still tests it once.
bool BoardSimulator::waitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) const {
    // The caller's patience, in the machine's time: a test's clock may stand or jump meanwhile.
    using Machine = std::chrono::steady_clock;
    const auto end = Machine::now() + timeout;
    while (!condition()) {
        if (Machine::now() >= end)
            return false;
        if (!d) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::unique_lock lock(d->waitMutex);
        const std::uint64_t seen = d->changes;
        // A change between the test and the reading of the count gives no wake-up here; the 10 ms
        // limit keeps that delay short.
        d->changed.wait_until(lock, std::min(end, Machine::now() + std::chrono::milliseconds(10)),
                              [&] { return d->changes != seen; });
    }
    return true;
}

// A line counts before its answer is sent, so the answer may still be on its way when this
// returns.
bool BoardSimulator::waitForLines(int count, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return status().lines >= count; }, timeout);
}
