// The virtual LED scroll in real time on a 512 x 64 board at 24 ms steps: the error of each step
// period against 24 ms (median and 99th percentile; goal p99 under 2 ms) and the CPU it costs per
// second of scrolling (goal under 10% of one core). The peer, run the same way in the same
// process, sleeps "period minus the time spent" after each frame instead of waiting for an
// absolute deadline; the ratio compares the two p99 errors.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "render/MarquoBitmap.h"
#include "render/VirtualLEDPicture.h"
#include "render/VirtualLEDScroller.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto period = std::chrono::milliseconds(24);
const QSize board(512, 64);

struct Figures {
    double medianError = 0;  // ms
    double p99Error = 0;     // ms
    double cpuPercent = 0;   // of one core, per second of scrolling
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Figures summarise(const std::vector<Clock::time_point>& frames, double cpu, double wall) {
    std::vector<double> errors;
    for (size_t i = 1; i < frames.size(); ++i) {
        const double step = std::chrono::duration<double, std::milli>(frames[i] - frames[i - 1]).count();
        errors.push_back(std::abs(step - 24.0));
    }
    std::sort(errors.begin(), errors.end());
    Figures figures;
    if (!errors.empty()) {
        figures.medianError = errors[errors.size() / 2];
        figures.p99Error = errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
    }
    figures.cpuPercent = wall > 0 ? 100.0 * cpu / wall : 0;
    return figures;
}

// A headline as 64 columns of dots, every other dot lit: drawn and moved like a text picture.
QImage headlinePicture() {
    MarquoBitmap dots(64);
    for (int x = 0; x < dots.width(); ++x) {
        for (int y = x % 2; y < MarquoBitmap::maxHeight; y += 2)
            dots.setBit(x, y);
    }
    return VirtualLEDPicture::dotPicture(dots, Qt::red);
}

Figures scrollWithDeadlines() {
    VirtualLEDScroller scroller(board);
    std::mutex mutex;
    std::vector<Clock::time_point> frames;
    scroller.setFrameReady([&] {
        std::lock_guard lock(mutex);
        frames.push_back(Clock::now());
    });
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    scroller.showString(headlinePicture(), VirtualLEDScroller::Timing{period, {}, {}});
    while (scroller.execShowString() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::lock_guard lock(mutex);
    return summarise(frames, processCpuSeconds() - cpu, wall);
}

// The same frames drawn and swapped the same way, paced by relative sleeps.
Figures scrollWithRelativeSleeps() {
    const QImage picture = headlinePicture();
    QImage front = VirtualLEDPicture::boardImage(board);
    QImage back = VirtualLEDPicture::boardImage(board);
    std::mutex mutex;
    std::vector<Clock::time_point> frames;
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    for (int x = 0; x < board.width() + picture.width(); x += VirtualLEDPicture::cellSize) {
        const auto stepStart = Clock::now();
        VirtualLEDPicture::drawFrame(back, picture, x);
        {
            std::lock_guard lock(mutex);
            std::swap(front, back);
            frames.push_back(Clock::now());
        }
        const auto spent = Clock::now() - stepStart;
        if (spent < period)
            std::this_thread::sleep_for(period - spent);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return summarise(frames, processCpuSeconds() - cpu, wall);
}

void BM_VirtualLEDScroll512x64(benchmark::State& state) {
    Figures deadline;
    Figures relative;
    for (auto _ : state) {
        deadline = scrollWithDeadlines();
        relative = scrollWithRelativeSleeps();
    }
    state.counters["median_err_ms"] = deadline.medianError;
    state.counters["p99_err_ms"] = deadline.p99Error;
    state.counters["cpu_pct"] = deadline.cpuPercent;
    state.counters["peer_p99_err_ms"] = relative.p99Error;
    state.counters["peer_cpu_pct"] = relative.cpuPercent;
    state.counters["p99_vs_peer"] = relative.p99Error > 0 ? deadline.p99Error / relative.p99Error : 0;
}
BENCHMARK(BM_VirtualLEDScroll512x64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
