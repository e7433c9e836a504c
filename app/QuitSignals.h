#pragma once

#include <QObject>
#include <functional>
#include <thread>

// SIGINT, SIGTERM and SIGHUP as a Qt signal on the main thread. The handler only writes the
// signal's number to a pipe (all a handler may safely do); a thread of its own reads it, calls
// the immediate callback there at once (even while the main thread is busy, e.g. in the start-up)
// and queues received() to the main thread. One instance at a time; the old handlers come back
// when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    // immediate: called on the watching thread for every signal; it must only mark a state.
    explicit QuitSignals(std::function<void()> immediate = {}, QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_installed; }

signals:
    // Once per signal received, in the event loop.
    void received(int signalNumber);

private:
    void watch();

    bool m_installed = false;
    std::function<void()> m_immediate;
    std::thread m_watcher;
};
