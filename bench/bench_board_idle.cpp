// CPU of an idle open board port: the receive thread waits in poll() and should cost next to
// nothing. A reader that spins on a non-blocking descriptor is measured beside it on the same
// kind of line. Usage: bench_board_idle [SECONDS] (default 3)
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <thread>

#include "board/CocoaSerialPort.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A pty whose far end stays open and silent.
struct QuietLine {
    QuietLine() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        path = ptsname(master);
    }
    ~QuietLine() { close(master); }
    int master = -1;
    QByteArray path;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const auto wall = std::chrono::duration<double>(seconds);

    QuietLine portLine;
    qputenv("ORVANTA_SERIAL_PORTS", portLine.path);
    auto port = CocoaSerialPort::initForRS232();
    if (!port->openWithPortNumber(0))
        return 1;
    // Only the receive thread works while this one sleeps.
    const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::this_thread::sleep_for(wall);
    const double idle = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
    port->close();

    QuietLine spinLine;
    const int fd = open(spinLine.path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::atomic<bool> stop{false};
    double spin = 0;
    std::thread spinner([&] {
        clockid_t clock;
        pthread_getcpuclockid(pthread_self(), &clock);
        const double start = cpuSeconds(clock);
        char byte;
        while (!stop.load()) {
            if (read(fd, &byte, 1) < 0)
                continue;
        }
        spin = cpuSeconds(clock) - start;
    });
    std::this_thread::sleep_for(wall);
    stop = true;
    spinner.join();
    close(fd);

    std::printf("idle open port over %.1f s: receive thread %.4f s CPU (%.3f%% of one core)\n", seconds, idle,
                100.0 * idle / seconds);
    std::printf("spinning reader over %.1f s: %.4f s CPU (%.1f%% of one core)\n", seconds, spin,
                100.0 * spin / seconds);
    std::printf("ratio idle/spinning: %.5f\n", spin > 0 ? idle / spin : 0.0);
    return 0;
}
