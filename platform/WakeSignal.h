#pragma once

#include <mutex>
#include <stop_token>

// An event that threads sleeping on Clock can wake for. A sleeper takes a ticket before it looks
// at what it waits for and hands the ticket to Clock::sleepUntil or Clock::sleepUntilWoken:
// notify() ends every sleep whose ticket was taken before it, so a change between the look and
// the sleep is never missed.
class WakeSignal {
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    std::stop_token ticket() const;
    void notify();

private:
    mutable std::mutex m_mutex;
    mutable std::stop_source m_source;
    mutable bool m_handedOut = false;  // without a ticket out, notify() costs nothing
};
