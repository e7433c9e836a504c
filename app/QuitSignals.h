#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// SIGINT and SIGTERM as a Qt signal on the main thread. The handler only writes the signal's
// number to a pipe (all a handler may safely do); a socket notifier reads it in the event loop.
// One instance at a time; the old handlers come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_installed; }

signals:
    // Once per signal received, in the event loop.
    void received(int signalNumber);

private:
    void readPipe();

    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
