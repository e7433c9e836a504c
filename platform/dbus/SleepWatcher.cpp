#include "platform/dbus/SleepWatcher.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/SystemLog.h"

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
}  // namespace

SleepWatcher::SleepWatcher(Handler willSleep, Handler didWake, QObject* parent)
    : SleepWatcher(QDBusConnection::systemBus(), std::move(willSleep), std::move(didWake), parent) {}

SleepWatcher::SleepWatcher(const QDBusConnection& bus, Handler willSleep, Handler didWake, QObject* parent)
    : QObject(parent), m_bus(bus), m_willSleep(std::move(willSleep)), m_didWake(std::move(didWake)) {
    if (!m_bus.isConnected()) {
        // One line, as plain as it is: a machine without a system bus is no fault to mend.
        SystemLog::write(QStringLiteral("SleepWatcher: no system bus; sleep and wake are not followed"));
        return;
    }
    m_watching = m_bus.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this,
                               SLOT(prepareForSleep(bool)));
    if (!m_watching) {
        SystemLog::write(
            QStringLiteral("SleepWatcher: cannot watch PrepareForSleep (%1), sleep and wake are not "
                           "watched")
                .arg(m_bus.lastError().message()));
        return;
    }
    takeDelayLock();
}

void SleepWatcher::takeDelayLock() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("OrvantaRSS")
         << QStringLiteral("Stop the display and blank the board") << QStringLiteral("delay");
    // Asynchronous: a slow or missing logind never holds up the start.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Having this as context drops the reply if the watcher object is destroyed first.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // Without the lock sleep and wake are still seen; the board may just stay lit.
        if (reply.isValid())
            m_lock = reply.value();
        watcher->deleteLater();
    });
}

// Runs with true just before sleep and with false after wake.
void SleepWatcher::prepareForSleep(bool start) {
    if (start) {
        // The handler must finish its work before it returns; anything it queues for the event
        // loop may run only after the wake. logind also caps the delay, so a slow handler can be
        // overtaken.
        if (m_willSleep)
            m_willSleep();
        // Letting go of the lock lets the machine sleep now.
        m_lock = QDBusUnixFileDescriptor();
    } else {
        if (m_didWake)
            m_didWake();
        // A lock still held, as when false comes with no true before it, is kept rather than
        // doubled.
        if (!m_lock.isValid())
            takeDelayLock();
    }
}
