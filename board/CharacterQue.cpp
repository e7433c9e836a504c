/*
 * Keeps received bytes in a fixed ring. getPoint marks the next byte to take and putPoint the next
 * free slot; the two are equal both when the ring is empty and when it is full, so queLength tells
 * these cases apart. putChars fills the ring and wakes a reader sleeping in waitForBytes.
 */
#include "board/CharacterQue.h"

#include <algorithm>

bool CharacterQue::putChar(std::uint8_t byte) {
    return putChars(&byte, 1) == 1;
}

std::uint8_t CharacterQue::getChar() {
    std::lock_guard lock(m_mutex);
    if (queLength == 0)
        return 0;
    const std::uint8_t byte = queBuffer[getPoint];
    getPoint = (getPoint + 1) % kSize;
    --queLength;
    return byte;
}

int CharacterQue::count() const {
    std::lock_guard lock(m_mutex);
    return queLength;
}

int CharacterQue::space() const {
    std::lock_guard lock(m_mutex);
    return kSize - queLength;
}

void CharacterQue::clear() {
    std::lock_guard lock(m_mutex);
    getPoint = putPoint = queLength = 0;
}

int CharacterQue::putChars(const std::uint8_t* bytes, int length) {
    int stored = 0;
    {
        std::lock_guard lock(m_mutex);
        // Bytes that do not fit are left to the caller: with 8190 held and 5 offered, 2 are
        // stored. A negative length stores nothing.
        stored = std::clamp(length, 0, kSize - queLength);
        for (int i = 0; i < stored; ++i) {
            queBuffer[putPoint] = bytes[i];
            putPoint = (putPoint + 1) % kSize;
        }
        queLength += stored;
    }
    // Notified after the lock is released, so the woken reader can take it at once.
    if (stored > 0)
        m_arrived.notify_all();
    return stored;
}

bool CharacterQue::waitForBytes(std::chrono::duration<double> timeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [this] { return queLength > 0; });
}

QByteArray CharacterQue::getChars(int maximum) {
    std::lock_guard lock(m_mutex);
    const int taken = std::clamp(maximum, 0, static_cast<int>(queLength));
    QByteArray out(taken, Qt::Uninitialized);
    for (int i = 0; i < taken; ++i) {
        out[i] = static_cast<char>(queBuffer[getPoint]);
        getPoint = (getPoint + 1) % kSize;
    }
    queLength -= taken;
    return out;
}

int CharacterQue::getIndex() const {
    std::lock_guard lock(m_mutex);
    return getPoint;
}

int CharacterQue::putIndex() const {
    std::lock_guard lock(m_mutex);
    return putPoint;
}
