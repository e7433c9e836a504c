#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class MarquoSystem;

// Looks for a lost or missing board on a thread of its own: after a pause of 1 s, doubling up to
// 30 s, it tries the port (a lost one by its device path, since a device that comes back may be
// listed at another place; else the chosen number) until a board answers.
//
// start, stop and isRunning belong to one thread (Setup's main thread). The three calls given at
// construction run on the search's thread and must stay valid until stop has returned; the owner
// stops the search before the state they touch goes.
class BoardSearch {
public:
    // The port number chosen now.
    using PortNumber = std::function<int()>;
    // Opens, tests and configures a board on the port; null when none answers.
    using Probe = std::function<std::shared_ptr<MarquoSystem>(int number)>;
    // A board answered on the port; the search ends after this returns.
    using Found = std::function<void(int number, std::shared_ptr<MarquoSystem> driver)>;

    BoardSearch(PortNumber portNumber, Probe probe, Found found);
    ~BoardSearch();  // stops
    BoardSearch(const BoardSearch&) = delete;
    BoardSearch& operator=(const BoardSearch&) = delete;

    // Tests shorten the pauses.
    void setPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // An empty path looks at the chosen number. A search running already is stopped first.
    void start(const QString& path);
    // Wakes the search from its pause and waits for its end; returns at once when none runs.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

private:
    void run(QString path);

    PortNumber m_portNumber;
    Probe m_probe;
    Found m_found;
    std::chrono::milliseconds m_firstPause{1000};
    std::chrono::milliseconds m_longestPause{30000};
    std::mutex m_mutex;  // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
