#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls condition every 5 ms until it holds or timeout has passed; answers whether it held. Time-outs
// in tests are far above what the work needs, so only a fault runs them out.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
