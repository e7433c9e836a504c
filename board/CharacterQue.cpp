/*
 * A ring of bytes between one thread that puts and one that takes, with both indices and the
 * length changed under one lock. Two wake signals join the sides: arriving bytes wake the reader
 * and taken bytes wake a writer that waits for room. The signals are raised after the lock is
 * released, so a woken thread does not run into it.
 */
#include "board/CharacterQue.h"

#include <algorithm>

#include "platform/Clock.h"

bool CharacterQue::putChar(std::uint8_t byte) {
    return putChars(&byte, 1) == 1;
}

std::uint8_t CharacterQue::getChar() {
    std::uint8_t byte = 0;
    {
        std::lock_guard lock(m_mutex);
        // An empty queue and a stored zero byte both give 0, so a caller that must tell them apart
        // looks at count first.
        if (queLength == 0)
            return 0;
        byte = queBuffer[getPoint];
        getPoint = (getPoint + 1) % kSize;
        --queLength;
    }
    m_taken.notify();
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
    {
        std::lock_guard lock(m_mutex);
        getPoint = putPoint = queLength = 0;
    }
    m_taken.notify();
}

int CharacterQue::putChars(const std::uint8_t* bytes, int length) {
    int stored = 0;
    {
        std::lock_guard lock(m_mutex);
        // Only what fits is stored: with 8190 bytes queued, 5 new ones store 2. A negative length
        // stores none.
        stored = std::clamp(length, 0, kSize - queLength);
        for (int i = 0; i < stored; ++i) {
            queBuffer[putPoint] = bytes[i];
            // Index 8191 is followed by 0.
            putPoint = (putPoint + 1) % kSize;
        }
        queLength += stored;
    }
    if (stored > 0)
        m_arrived.notify();
    return stored;
}

bool CharacterQue::waitForBytes(std::chrono::duration<double> timeout) {
    const Clock::SteadyTime deadline =
        Clock::steadyNow() + std::chrono::duration_cast<Clock::SteadyTime::duration>(timeout);
    // The ticket is taken before the count is read: a byte that comes between the two then still
    // ends the sleep.
    const std::stop_token arrived = m_arrived.ticket();
    if (count() > 0)
        return true;
    Clock::sleepUntil(deadline, {}, arrived);
    return count() > 0;
}

void CharacterQue::wakeWaiters() {
    // No byte is added, so a waiter woken by this can answer false before its time is over.
    m_arrived.notify();
}

void CharacterQue::waitForSpace(std::stop_token stop) {
    for (;;) {
        // A new ticket each round, again before the check, so that a take just after the check is
        // not missed.
        const std::stop_token taken = m_taken.ticket();
        if (space() > 0 || stop.stop_requested())
            return;
        Clock::sleepUntilWoken(stop, taken);
    }
}

QByteArray CharacterQue::getChars(int maximum) {
    QByteArray out;
    {
        std::lock_guard lock(m_mutex);
        const int taken = std::clamp(maximum, 0, static_cast<int>(queLength));
        out.resize(taken);
        for (int i = 0; i < taken; ++i) {
            out[i] = static_cast<char>(queBuffer[getPoint]);
            getPoint = (getPoint + 1) % kSize;
        }
        queLength -= taken;
    }
    m_taken.notify();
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
