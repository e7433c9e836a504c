#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// The board's end of the serial line: a pseudo-terminal whose slave is linked to a path, with the
// pace of a 19200-baud line in both directions. A pty moves bytes at once, so the pace is made
// here: every byte in or out takes its 10 bit times, counted from absolute deadlines on the
// monotonic clock, so slow steps never stretch the line.
class BoardLine {
public:
    using Clock = std::chrono::steady_clock;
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

    // The next byte from the host once its last bit is in; none when stop is set or nothing came
    // within the wait.
    std::optional<std::uint8_t> nextByte(std::chrono::milliseconds wait);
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
        Clock::time_point due;
    };
    bool openPty();   // with m_mutex held
    void closePty();  // with m_mutex held
    bool makeLink();
    void removeLink();
    void readLoop();

    const QString m_linkPath;
    const bool m_paced;
    mutable std::mutex m_mutex;  // the descriptors, the paths and the input queue
    std::condition_variable m_arrived;
    int m_master = -1;
    int m_slave = -1;   // held open so the master never sees a hang-up between the host's opens
    int m_closes = -1;  // inotify: the host's closes of the slave
    QString m_slavePath;
    QString m_error;
    std::deque<Arrival> m_input;
    Clock::time_point m_lastIn{};
    Clock::time_point m_lastOut{};
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_bytesReceived{0};
    std::atomic<std::int64_t> m_bytesSent{0};
    std::thread m_reader;
};
