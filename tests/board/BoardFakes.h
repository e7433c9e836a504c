/*
 * Helpers for board tests: a host that keeps what it was asked, and a guard that swaps an
 * environment variable for one scope. The host's counter is atomic and its list locked, so calls
 * may come from another thread than the one checking them.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

#include "board/BoardHost.h"

// Records what the board link asks of the application.
class FakeBoardHost : public BoardHost {
public:
    void setDispRSSStateStopped() override { ++stopRequests; }
    // The arguments "a", "b" and "c" are kept as the single string "a|b|c".
    void reopenFailed(const QString& message, const QString& text, const QString& button) override {
        std::lock_guard lock(m_mutex);
        m_alerts.append(message + QLatin1Char('|') + text + QLatin1Char('|') + button);
    }
    QStringList alerts() const {
        std::lock_guard lock(m_mutex);
        return m_alerts;
    }
    std::atomic<int> stopRequests{0};

private:
    mutable std::mutex m_mutex;
    QStringList m_alerts;
};

// Points ORVANTA_SERIAL_PORTS at the given paths while it lives.
class SerialPortsEnv {
public:
    explicit SerialPortsEnv(const QByteArray& paths)
        : m_had(qEnvironmentVariableIsSet("ORVANTA_SERIAL_PORTS")), m_saved(qgetenv("ORVANTA_SERIAL_PORTS")) {
        qputenv("ORVANTA_SERIAL_PORTS", paths);
    }
    ~SerialPortsEnv() {
        if (m_had)
            qputenv("ORVANTA_SERIAL_PORTS", m_saved);
        else
            qunsetenv("ORVANTA_SERIAL_PORTS");
    }
    SerialPortsEnv(const SerialPortsEnv&) = delete;
    SerialPortsEnv& operator=(const SerialPortsEnv&) = delete;

private:
    // Tells a variable that was set but empty from one that was absent.
    bool m_had;
    QByteArray m_saved;
};
