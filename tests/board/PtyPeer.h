#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The far end of a real pseudo-terminal that answers each line (ended by a carriage return) with
// what the responder gives. It keeps a descriptor of the slave open itself, so the line does not
// hang up while the port under test closes and opens it again; hangUp() closes both ends.
class PtyPeer {
public:
    using Responder = std::function<QByteArray(const QByteArray& line)>;

    explicit PtyPeer(Responder responder = {}) : m_responder(std::move(responder)) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~PtyPeer() {
        m_stop = true;
        m_thread.join();
        hangUp();
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    QString slavePath() const { return m_slavePath; }
    QByteArray slavePathBytes() const { return m_slavePath.toLocal8Bit(); }
    int slaveFd() const { return m_slave; }

    void setResponder(Responder responder) {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }
    // Bytes sent by the far end on its own.
    void send(const QByteArray& bytes) {
        std::lock_guard lock(m_writeMutex);
        if (m_master >= 0 && ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) < 0)
            return;
    }
    // Closes the far end: the port sees the line hang up.
    void hangUp() {
        std::lock_guard lock(m_writeMutex);
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
        m_master = m_slave = -1;
    }

    QList<QByteArray> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QByteArray received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    void forget() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
        m_received.clear();
    }
    bool waitForLines(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_lines.size() >= count; });
    }

    // Answers that the board's shell would give: the echo, result lines, the end mark.
    static QByteArray answer(const QByteArray& line, const QByteArray& results = {}) {
        return line + "\r\n" + results + "Ok.\r\n";
    }

private:
    void run() {
        QByteArray pending;
        char buffer[1024];
        while (!m_stop) {
            int master = -1;
            {
                std::lock_guard lock(m_writeMutex);
                master = m_master;
            }
            if (master < 0)
                return;
            pollfd entry{master, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0 || !(entry.revents & POLLIN))
                continue;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, n);
            qsizetype cr;
            while ((cr = pending.indexOf('\r')) >= 0) {
                const QByteArray line = pending.left(cr);
                pending.remove(0, cr + 1);
                Responder responder;
                {
                    std::lock_guard lock(m_mutex);
                    m_lines.append(line);
                    m_received += line + '\r';
                    responder = m_responder;
                }
                m_changed.notify_all();
                if (responder)
                    send(responder(line));
            }
        }
    }

    Responder m_responder;
    QString m_slavePath;
    int m_master = -1;
    int m_slave = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    std::condition_variable m_changed;
    QList<QByteArray> m_lines;
    QByteArray m_received;
    std::thread m_thread;
};
