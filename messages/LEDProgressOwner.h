#pragma once

#include <memory>
#include <mutex>
#include <stop_token>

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
    // A stop requested ends the bar's pauses at once and sends nothing more.
    void start(double maximum, std::stop_token stop = {});
    void move(double value, std::stop_token stop = {});
    void stop();

private:
    std::shared_ptr<MarquoProgress> enabledBar() const;

    const MessageList& m_list;
    mutable std::mutex m_mutex;  // guards m_bar
    std::shared_ptr<MarquoProgress> m_bar;
};
