#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class MarquoSystem;

// Looks for a lost or missing board on a thread of its own: after a pause of 1 s, doubling up to
// 30 s, it tries the port (a lost one by its device path, since a device that comes back may be
// listed at another place; else the number it was given) until a board answers. The pauses sleep
// on Clock, so tests move them on with the test clock.
//
// start, stop and isRunning belong to one thread (Setup's main thread). The two calls given at
// construction run on the search's thread and must stay valid until stop has returned; the owner
// stops the search before the state they touch goes.
class BoardSearch {
public:
    // Opens, tests and configures a board on the port; null when none answers.
    using Probe = std::function<std::shared_ptr<MarquoSystem>(int number)>;
    // A board answered on the port; the search ends after this returns.
    using Found = std::function<void(int number, std::shared_ptr<MarquoSystem> driver)>;

    static constexpr std::chrono::seconds firstPause{1};
    static constexpr std::chrono::seconds longestPause{30};

    BoardSearch(Probe probe, Found found);
    ~BoardSearch();  // stops
    BoardSearch(const BoardSearch&) = delete;
    BoardSearch& operator=(const BoardSearch&) = delete;

    // Tries the device at path, or port number when path is empty. A search running already is
    // stopped first.
    void start(const QString& path, int number);
    // Wakes the search from its pause and waits for its end; returns at once when none runs.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

private:
    void run(const QString& path, int number, std::stop_token stop);

    Probe m_probe;
    Found m_found;
    std::jthread m_thread;
};
