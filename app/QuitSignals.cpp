#include "app/QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemLog.h"

namespace {

constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The byte that tells the watcher to end; no signal has the number 0.
constexpr char endWatch = 0;

int pipeEnds[2] = {-1, -1};
struct sigaction previous[std::size(quitSignals)];

void onSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe loses the byte; the ones already in it quit all the same.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    // The write may change errno, which the interrupted code could be about to read.
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> immediate, QObject* parent)
    : QObject(parent), m_immediate(std::move(immediate)) {
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        SystemLog::write(QStringLiteral("QuitSignals: no pipe for the quit signals"));
        return;
    }
    m_watcher = std::thread([this] { watch(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &action, &previous[i]);
    m_installed = true;
}

QuitSignals::~QuitSignals() {
    if (!m_installed)
        return;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &previous[i], nullptr);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &endWatch, 1);
    m_watcher.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::watch() {
    for (;;) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (::poll(&readable, 1, -1) < 0 && errno != EINTR)
            return;
        char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1) {
            if (byte == endWatch)
                return;
            if (m_immediate)
                m_immediate();
            // Emitted on this thread: the main thread's receivers get it queued.
            emit received(static_cast<unsigned char>(byte));
        }
    }
}
