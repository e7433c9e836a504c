#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

// Turns logind's PrepareForSleep signal into two calls on the main thread: willSleep before the
// machine sleeps, didWake after it woke. While watching it holds a delay lock from logind, so the
// machine waits (logind's InhibitDelayMaxSec at most) until willSleep has run.
//
// Without a system bus, or without logind on it, nothing is watched: one line in the system log,
// and the application runs on.
class SleepWatcher : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    // On the system bus.
    SleepWatcher(Handler willSleep, Handler didWake, QObject* parent = nullptr);
    // On the given bus (tests run a private one).
    SleepWatcher(const QDBusConnection& bus, Handler willSleep, Handler didWake, QObject* parent = nullptr);

    bool isWatching() const { return m_watching; }
    // Whether the delay lock is held now.
    bool holdsDelayLock() const { return m_lock.isValid(); }

private slots:
    // A string-based slot: QDBusConnection::connect offers no other form.
    void prepareForSleep(bool start);

private:
    void takeDelayLock();

    QDBusConnection m_bus;
    Handler m_willSleep;
    Handler m_didWake;
    QDBusUnixFileDescriptor m_lock;
    bool m_watching = false;
};
