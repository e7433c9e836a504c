#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "platform/WakeSignal.h"

// The receive ring of the serial port: the receive thread puts, the command sender takes. Every
// operation holds one lock, so clear() from the taking side is safe while bytes arrive.
class CharacterQue {
public:
    static constexpr int kSize = 8192;

    CharacterQue() = default;
    CharacterQue(const CharacterQue&) = delete;
    CharacterQue& operator=(const CharacterQue&) = delete;

    // False and nothing stored when the queue is full.
    bool putChar(std::uint8_t byte);
    // 0 and no change when the queue is empty.
    std::uint8_t getChar();
    int count() const;
    int space() const;
    void clear();

    // Stores as many of the bytes as there is room for; answers how many.
    int putChars(const std::uint8_t* bytes, int length);
    // Takes up to `maximum` bytes.
    QByteArray getChars(int maximum);
    // Waits on Clock until the queue holds a byte, the time is over or wakeWaiters() is called;
    // answers whether it holds one. Wakes at once when a byte comes, so a reader need neither
    // spin nor sleep a whole step.
    bool waitForBytes(std::chrono::duration<double> timeout);
    void wakeWaiters();
    // Waits until the queue has room again or stop is requested; the taker's take wakes it.
    void waitForSpace(std::stop_token stop);

    // The indices, for tests: putIndex == (getIndex + count) mod 8192.
    int getIndex() const;
    int putIndex() const;

private:
    mutable std::mutex m_mutex;
    WakeSignal m_arrived;
    WakeSignal m_taken;
    std::uint8_t queBuffer[kSize] = {};
    std::int32_t getPoint = 0;
    std::int32_t putPoint = 0;
    std::int32_t queLength = 0;
};
