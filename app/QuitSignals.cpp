/*
 * Carries a process signal over a pipe into the event loop. The pipe is open before the handlers
 * are installed and is closed only after the old ones are back. Its ends are file-wide because a
 * signal handler is given no object to work on.
 */
#include "app/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/SystemLog.h"

namespace {

int pipeEnds[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

void onSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe loses the byte; the ones already in it quit all the same.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    // The write may change errno, which the interrupted code could be about to read.
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // A read end of 0 or more means another instance holds the pipe, so this one installs nothing.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        SystemLog::write(QStringLiteral("QuitSignals: no pipe for the quit signals"));
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    m_installed = true;
}

QuitSignals::~QuitSignals() {
    if (!m_installed)
        return;
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::readPipe() {
    char byte = 0;
    // The read end does not block, so the loop ends once the pipe is drained instead of stalling
    // the event loop.
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
