#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/Clock.h"
#include "platform/WakeSignal.h"

// The board's end of the serial line: a pseudo-terminal whose slave is linked to a path, with the
// pace of a 19200-baud line in both directions. A pty moves bytes at once, so the pace is made
// here: every byte in or out takes its 10 bit times, counted from absolute deadlines on Clock's
// monotonic time, so slow steps never stretch the line and a test's clock drives the pace.
class BoardLine {
public:
    static constexpr std::chrono::nanoseconds byteTime{10'000'000'000LL / 19200};

    BoardLine(QString linkPath, bool paced);
    ~BoardLine();  // close()
    BoardLine(const BoardLine&) = delete;
    BoardLine& operator=(const BoardLine&) = delete;

    // Opens the pty in raw mode, links it and starts reading. False with errorString() set.
    bool open();
    // Stops reading, closes the pty and removes the link when it still points to our slave.
    void close();
    QString errorString() const;
    QString slavePath() const;

    // The next byte from the host once its last bit is in; none on a stop (or close()) or when
    // nothing came by giveUp. Without giveUp only a byte or a stop ends the wait.
    std::optional<std::uint8_t> nextByte(std::optional<Clock::SteadyTime> giveUp, std::stop_token stop);
    // Writes the bytes at the line's pace; returns early when stop is set. Bytes the host leaves
    // unread beyond the pty's buffer are dropped, as a line without a listener drops them.
    void send(const QByteArray& bytes, const std::atomic<bool>& stop);

    // Waits, at most limit, until the host has read all that was sent: a hang-up flushes what is
    // still unread.
    void drain(std::chrono::milliseconds limit, const std::atomic<bool>& stop);
    // Closes the board's end: the host sees a hang-up, the slave device and the link go away.
    void hangUp();
    // A new pty comes up and the link points to it.
    bool comeBack();
    bool isUp() const;

    std::int64_t bytesReceived() const { return m_bytesReceived; }
    std::int64_t bytesSent() const { return m_bytesSent; }

private:
    struct Arrival {
        std::uint8_t byte;
        Clock::SteadyTime due;
    };
    bool openPty();   // with m_mutex held
    void closePty();  // with m_mutex held
    bool makeLink();
    void removeLink();
    void readLoop();

    const QString m_linkPath;
    const bool m_paced;
    mutable std::mutex m_mutex;  // the descriptors, the paths and the input queue
    WakeSignal m_arrived;        // a byte queued, or the reader's end
    WakeSignal m_roomOrLine;     // a byte taken from a full queue, or the line back
    int m_master = -1;
    int m_slave = -1;   // held open so the master never sees a hang-up between the host's opens
    int m_closes = -1;  // inotify: the host's closes of the slave
    QString m_slavePath;
    QString m_error;
    std::deque<Arrival> m_input;
    Clock::SteadyTime m_lastIn{};
    Clock::SteadyTime m_lastOut{};
    std::atomic<bool> m_stop{false};
    std::stop_source m_readerStop;
    std::atomic<std::int64_t> m_bytesReceived{0};
    std::atomic<std::int64_t> m_bytesSent{0};
    std::thread m_reader;
};
