#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
    // Waits until the queue holds a byte or the time is over; answers whether it holds one. Wakes
    // at once when a byte comes, so a reader need neither spin nor sleep a whole step.
    bool waitForBytes(std::chrono::duration<double> timeout);

    // The indices, for tests: putIndex == (getIndex + count) mod 8192.
    int getIndex() const;
    int putIndex() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::uint8_t queBuffer[kSize] = {};
    std::int32_t getPoint = 0;
    std::int32_t putPoint = 0;
    std::int32_t queLength = 0;
};
