#include "settings/BoardSearch.h"

#include <algorithm>

#include "board/CocoaSerialPort.h"

BoardSearch::BoardSearch(PortNumber portNumber, Probe probe, Found found)
    : m_portNumber(std::move(portNumber)), m_probe(std::move(probe)), m_found(std::move(found)) {}

BoardSearch::~BoardSearch() {
    stop();
}

void BoardSearch::setPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    m_firstPause = first;
    m_longestPause = longest;
}

void BoardSearch::start(const QString& path) {
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread(&BoardSearch::run, this, path);
}

void BoardSearch::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BoardSearch::run(QString path) {
    std::chrono::milliseconds pause = m_firstPause;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, pause, [this] { return m_stop; }))
                return;
        }
        int number = m_portNumber();
        if (!path.isEmpty()) {
            const std::unique_ptr<CocoaSerialPort> ports = CocoaSerialPort::initForRS232();
            number = -1;
            for (int i = 0; ports && i < ports->portCount(); ++i) {
                if (ports->deviceFilePathWithPortNumber(i) == path)
                    number = i;
            }
        }
        if (number >= 0) {
            if (std::shared_ptr<MarquoSystem> driver = m_probe(number)) {
                m_found(number, std::move(driver));
                return;
            }
        }
        pause = std::min(pause * 2, m_longestPause);
    }
}
