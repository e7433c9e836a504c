#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/SystemLog.h"
#include "platform/dbus/SleepWatcher.h"
#include "support/QtTestMain.h"

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

// A stand-in for logind on the private bus: hands out delay locks as the read ends of pipes,
// so the test can see whether the watcher still holds one.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override {
        // Only the write ends are owned here; Inhibit closes each read end once the reply holds
        // its duplicate.
        for (int fd : writeEnds)
            ::close(fd);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        requests << what + " " + mode;
        Q_UNUSED(who);
        Q_UNUSED(why);
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        writeEnds.push_back(fds[1]);
        QDBusUnixFileDescriptor lock(fds[0]);  // duplicates the descriptor
        ::close(fds[0]);
        return lock;
    }

public:
    QStringList requests;
    std::vector<int> writeEnds;
};

// Signals of one sender reach a connection in the order they were sent: once a marker sent after
// other signals has arrived, those have been handled too.
class Marker : public QObject {
    Q_OBJECT

public slots:
    void arrived() { ++count; }

public:
    int count = 0;
};

const QString markerInterface = QStringLiteral("org.orvanta.Test");

// Runs until done() or 10 s of real time, whichever is first.
template <typename Done>
bool spinUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling a single event.
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class SleepWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip or a failed ASSERT in here keeps the test body from running, but TearDown still
        // runs.
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/bootstrap.sh installs it)";
        bus.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(bus.waitForStarted(10000));
        // Nothing can connect before the daemon has printed its address, so waiting for the
        // process to start is not enough.
        ASSERT_TRUE(bus.waitForReadyRead(10000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        // After a skip the process was never started and there is nothing to end.
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            if (!bus.waitForFinished(10000))
                bus.kill();
            // Reaps the process after kill(), so that the QProcess is not destroyed while its
            // child still runs.
            bus.waitForFinished(10000);
        }
    }

    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }
    void sendPrepareForSleep(QDBusConnection& from, bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(path, manager, QStringLiteral("PrepareForSleep"));
        signal << start;
        ASSERT_TRUE(from.send(signal));
    }

    QProcess bus;
    QString address;
};

TEST_F(SleepWatcherTest, PrepareForSleepDrivesBothHandlersAndTheDelayLock) {
    QDBusConnection logind = connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.isConnected());
    FakeLogind fake;
    ASSERT_TRUE(logind.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
    // The object is registered before the name is claimed, so whoever finds the name can already
    // call Inhibit.
    ASSERT_TRUE(logind.registerService(login1));

    QStringList events;
    SleepWatcher watcher(
        connect(QStringLiteral("watcher")), [&] { events << "sleep"; }, [&] { events << "wake"; });
    ASSERT_TRUE(watcher.isWatching());
    // The lock comes with a reply from the fake, which can answer only when the loop runs.
    ASSERT_TRUE(spinUntil([&] { return watcher.holdsDelayLock(); }));
    EXPECT_EQ(fake.requests, QStringList{"sleep delay"});

    sendPrepareForSleep(logind, true);
    ASSERT_TRUE(spinUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"sleep"});
    // The lock is let go once the display is stopped, so the machine can sleep.
    EXPECT_FALSE(watcher.holdsDelayLock());

    sendPrepareForSleep(logind, false);
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{"sleep", "wake"}));
    // A new lock for the next sleep.
    ASSERT_TRUE(spinUntil([&] { return watcher.holdsDelayLock(); }));
    EXPECT_EQ(fake.requests.size(), 2);
}

TEST_F(SleepWatcherTest, OnlyLogindIsHeard) {
    QDBusConnection other = connect(QStringLiteral("logind"));
    ASSERT_TRUE(other.isConnected());
    QStringList events;
    QDBusConnection watcherBus = connect(QStringLiteral("watcher"));
    SleepWatcher watcher(
        watcherBus, [&] { events << "sleep"; }, [&] { events << "wake"; });
    ASSERT_TRUE(watcher.isWatching());
    Marker marker;
    ASSERT_TRUE(watcherBus.connect(QString(), path, markerInterface, QStringLiteral("Marker"), &marker,
                                   SLOT(arrived())));
    // A round trip after it: the bus has the marker's match rule before the marker is sent.
    ASSERT_TRUE(watcherBus.interface()->isServiceRegistered(QStringLiteral("org.orvanta.None")).isValid());
    // Logind is not on this bus: no lock, and a signal from anyone else is not taken for it.
    sendPrepareForSleep(other, true);
    ASSERT_TRUE(other.send(QDBusMessage::createSignal(path, markerInterface, QStringLiteral("Marker"))));
    ASSERT_TRUE(spinUntil([&] { return marker.count == 1; }));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(watcher.holdsDelayLock());
}

TEST(SleepWatcherWithoutBusTest, LogsOneLineAndRunsOn) {
    SystemLog::Capture log;
    QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
    ASSERT_FALSE(none.isConnected());
    int calls = 0;
    SleepWatcher watcher(
        none, [&] { ++calls; }, [&] { ++calls; });
    EXPECT_FALSE(watcher.isWatching());
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith("SleepWatcher: no system bus"));
    QDBusConnection::disconnectFromBus("none");
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QCoreApplication>(argc, argv);
}

#include "TestSleepWatcher.moc"
