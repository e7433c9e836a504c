/*
 * Retries a port on a background thread, with growing pauses, until the probe returns a driver,
 * which is handed to the found callback, or until stop is called.
 */
#include "settings/BoardSearch.h"

#include <algorithm>

#include "board/CocoaSerialPort.h"
#include "platform/Clock.h"

BoardSearch::BoardSearch(Probe probe, Found found) : m_probe(std::move(probe)), m_found(std::move(found)) {}

BoardSearch::~BoardSearch() {
    stop();
}

void BoardSearch::start(const QString& path, int number) {
    stop();
    m_thread = std::jthread([this, path, number](std::stop_token stop) { run(path, number, stop); });
}

void BoardSearch::stop() {
    if (!m_thread.joinable())
        return;
    // The request cuts a pause short, but a probe under way is waited for. Called from either
    // callback, the thread would join itself.
    m_thread.request_stop();
    m_thread.join();
}

void BoardSearch::run(const QString& path, int number, std::stop_token stop) {
    std::chrono::nanoseconds pause = firstPause;
    for (;;) {
        if (!Clock::sleepFor(pause, stop))
            return;
        int port = number;
        if (!path.isEmpty()) {
            // The ports are listed afresh on each try; no list or no match leaves -1, which skips
            // the probe.
            const std::unique_ptr<CocoaSerialPort> ports = CocoaSerialPort::initForRS232();
            port = -1;
            for (int i = 0; ports && i < ports->portCount(); ++i) {
                if (ports->deviceFilePathWithPortNumber(i) == path)
                    port = i;
            }
        }
        if (port >= 0) {
            if (std::shared_ptr<MarquoSystem> driver = m_probe(port)) {
                m_found(port, std::move(driver));
                return;
            }
        }
        // The pauses run 1, 2, 4, 8, 16 and then 30 s, as 32 is cut to the limit.
        pause = std::min<std::chrono::nanoseconds>(pause * 2, longestPause);
    }
}
