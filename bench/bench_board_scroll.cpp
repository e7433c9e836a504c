// A 400-column message scrolled on the simulated board at 19200 baud and speed 1: does the board's
// buffer run dry after the first piece, how many bytes cross the line per column, and how long the
// host takes from the end mark of an answer to its next line. A relay between the driver and the
// board stamps the bytes as they pass. Usage: bench_board_scroll [COLUMNS] (default 400)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "board/MarquoSystem.h"
#include "boardsim/BoardSimulator.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Passes bytes both ways between the host's pty and the board's line and measures the gaps.
class Relay {
public:
    // Raw mode on the board's line keeps echo, line editing and newline translation from changing
    // or holding back the bytes that pass. The thread starts last because run() uses both
    // descriptors from its first turn.
    explicit Relay(const QString& boardPath) {
        m_board = open(boardPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(m_board, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_board, TCSANOW, &raw);
        m_host = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(m_host);
        unlockpt(m_host);
        m_hostPath = ptsname(m_host);
        m_keep = open(m_hostPath.constData(), O_RDWR | O_NOCTTY);  // the line stays up between opens
        m_thread = std::thread([this] { run(); });
    }
    // The thread must end before the descriptors close, since run() polls, reads and writes them.
    // On a quiet line it sees m_stop within the 20 ms poll timeout.
    ~Relay() {
        m_stop = true;
        m_thread.join();
        close(m_keep);
        close(m_host);
        close(m_board);
    }
    QByteArray hostPath() const { return m_hostPath; }
    // Only the byte counts restart here; m_gaps keeps what it has, so the gaps of a second window
    // would be added to those of the first.
    void startCounting() {
        m_counting = true;
        m_toBoard = m_toHost = 0;
    }
    void stopCounting() { m_counting = false; }
    long toBoard() const { return m_toBoard; }
    long toHost() const { return m_toHost; }
    // Ends the relay for good: no byte passes after this call. m_gaps has no lock, so it may be
    // read only once the thread has been joined. The empty thread put in its place gives the
    // destructor something to join, as joining a finished and already joined thread throws.
    std::vector<double> turnarounds() {
        m_stop = true;
        m_thread.join();
        m_thread = std::thread([] {});
        return m_gaps;
    }

private:
    void run() {
        char buffer[4096];
        QByteArray tail;
        while (!m_stop) {
            pollfd fds[2] = {{m_board, POLLIN, 0}, {m_host, POLLIN, 0}};
            // A timeout (0) and an interrupted wait (-1) both lead back to the test of m_stop.
            if (poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = read(m_board, buffer, sizeof buffer);
                if (n > 0) {
                    // An end mark can be split between two reads, so the last two bytes of the
                    // previous one are put in front. With "Ok" read first and "." next, the joined
                    // "Ok." is found. Two bytes are one fewer than the mark has, so a mark already
                    // found leaves "k." and isn't found again.
                    const QByteArray seen = tail + QByteArray(buffer, n);
                    if (seen.contains("Ok.")) {
                        // Stamped before the bytes go on to the host, so the gap includes the
                        // relay's own write. If another mark comes before the host sends, the
                        // later time replaces this one.
                        m_markAt = SteadyClock::now();
                        m_awaiting = true;
                    }
                    tail = seen.right(2);
                    if (m_counting)
                        m_toHost += n;
                    if (write(m_host, buffer, static_cast<size_t>(n)) < 0)
                        return;
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = read(m_host, buffer, sizeof buffer);
                if (n > 0) {
                    // Only the first bytes after a mark give a gap. Clearing m_awaiting below
                    // keeps the rest of a line that arrives in several reads from adding more.
                    if (m_awaiting && m_counting)
                        m_gaps.push_back(
                            std::chrono::duration<double, std::milli>(SteadyClock::now() - m_markAt).count());
                    m_awaiting = false;
                    if (m_counting)
                        m_toBoard += n;
                    if (write(m_board, buffer, static_cast<size_t>(n)) < 0)
                        return;
                }
            }
        }
    }

    int m_board = -1;
    int m_host = -1;
    int m_keep = -1;
    QByteArray m_hostPath;
    // The atomics are shared with the calling thread; the counts may be read while the relay runs.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_counting{false};
    std::atomic<long> m_toBoard{0};
    std::atomic<long> m_toHost{0};
    // This flag, the mark's time and the gaps belong to the relay thread while it runs, so they
    // need no lock.
    bool m_awaiting = false;
    SteadyClock::time_point m_markAt;
    std::vector<double> m_gaps;
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number gives 0 and is raised to 1, which also keeps the divisions by width
    // below from dividing by zero.
    const int width = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    QTemporaryDir dir;
    BoardSimulator::Options options;
    options.linkPath = dir.filePath(QStringLiteral("tty.sim"));
    options.scmodeDiv = 1;  // speed 1: one column every 8 ms
    BoardSimulator sim(options);
    if (!sim.start()) {
        std::fprintf(stderr, "bench_board_scroll: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    // The simulator must have started before its line can be opened, and the variable must be set
    // before the board opens port 0. Objects go in reverse order at the end: board, relay, then
    // simulator.
    Relay relay(sim.slavePath());
    qputenv("ORVANTA_SERIAL_PORTS", relay.hostPath());

    MarquoSystem board;
    if (!board.openSerialPortWithNumber(0))
        return 1;
    auto bitmap = std::make_shared<MarquoBitmap>(width);
    // 7 and 16 share no factor, so the dot visits all 16 values before repeating: 0, 7, 14, 5, 12
    // and so on, one per column.
    for (int x = 0; x < width; ++x)
        bitmap->setBit(x, (x * 7) % 16);
    board.setScroll(true);
    board.setAsync(true);

    const auto underrunsBefore = sim.status().underruns;
    relay.startCounting();
    const auto start = SteadyClock::now();
    board.showBitmap(bitmap);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    relay.stopCounting();
    const auto underruns = sim.status().underruns - underrunsBefore;
    std::vector<double> gaps = relay.turnarounds();
    std::sort(gaps.begin(), gaps.end());
    // With an even number of gaps this is the upper of the two middle ones: of 4 gaps, the third
    // smallest.
    const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    const double worst = gaps.empty() ? 0 : gaps.back();

    // The columns on the board are the message plus 32 for each module, at 8 ms each: 400 message
    // columns take 3.2 s and each module adds 0.256 s.
    std::printf(
        "%d columns at 19200 baud, speed 1: %.2f s for the whole scroll (%.2f s of columns on the board)\n",
        width, seconds, (width + 32.0 * options.modules) * 0.008);
    std::printf("underruns after the first piece: %lld\n", static_cast<long long>(underruns));
    std::printf("bytes per column: %.1f host to board, %.1f board to host\n",
                static_cast<double>(relay.toBoard()) / width, static_cast<double>(relay.toHost()) / width);
    std::printf(
        "host turnaround from an end mark to the next line: median %.3f ms, worst %.3f ms, %zu answers\n",
        median, worst, gaps.size());
    return 0;
}
