#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class MarquoProgress;
class MessageList;

// The progress bar shown on the board while the feeds are read. It draws through the board
// driver of the moment, so a driver dropped or replaced since the bar was made is never used.
class LEDProgressOwner {
public:
    explicit LEDProgressOwner(const MessageList& list) : m_list(list) {}

    // Drops any earlier bar and makes one on the board driver (none without a driver).
    void createProgressBar();
    // Information title empty or off, the preferences' dispProgress, output on the board, and a
    // bar made: otherwise the three calls below do nothing.
    bool isEnabled() const { return enabledBar() != nullptr; }
    void start(double maximum);
    void move(double value);
    void stop();
    // Replaces the bar's sleeping (tests).
    void setPause(std::function<void(std::chrono::milliseconds)> pause);

private:
    std::shared_ptr<MarquoProgress> enabledBar() const;

    const MessageList& m_list;
    mutable std::mutex m_mutex;  // guards m_bar, m_pause
    std::shared_ptr<MarquoProgress> m_bar;
    std::function<void(std::chrono::milliseconds)> m_pause;
};
