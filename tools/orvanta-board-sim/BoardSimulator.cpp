/*
 * Holds the options a simulated board is built with and offers waits that poll a condition against
 * a time limit; destruction goes through stop().
 */
#include "BoardSimulator.h"

#include <thread>

struct BoardSimulator::Private {};

BoardSimulator::BoardSimulator() : BoardSimulator(Options{}) {}
BoardSimulator::BoardSimulator(Options options) : m_options(std::move(options)) {}
BoardSimulator::~BoardSimulator() {
    stop();
}
bool BoardSimulator::start() {
    return false;
}
void BoardSimulator::stop() {}
bool BoardSimulator::isRunning() const {
    return false;
}
QString BoardSimulator::errorString() const {
    return QStringLiteral("BoardSimulator::start: not built yet");
}
QString BoardSimulator::slavePath() const {
    return {};
}
QString BoardSimulator::linkPath() const {
    return m_options.linkPath;
}
QStringList BoardSimulator::receivedLines() const {
    return {};
}
BoardSimulator::Status BoardSimulator::status() const {
    return {};
}
QStringList BoardSimulator::shownRows() const {
    return {};
}
std::vector<std::uint16_t> BoardSimulator::shownColumns() const {
    return {};
}
bool BoardSimulator::waitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) const {
    // The steady clock keeps the limit right even when the system's time is changed.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the limit, so a timeout of 0 still gets one try. It runs on
    // the calling thread, about every 10 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
bool BoardSimulator::waitForLines(int count, std::chrono::milliseconds timeout) const {
    // At least count, not exactly, because several lines can arrive between two polls.
    return waitFor([&] { return receivedLines().size() >= count; }, timeout);
}
