#pragma once

#include <chrono>

#include "platform/Clock.h"

// Puts the monotonic clock in the test's hands for the test's lifetime. Standing, it moves only
// when advance() moves it; jumping, every sleep moves it on at once, so waits cost no real time
// and elapsed() adds them up. Running, it goes with the machine's clock and advance() skips it
// on for good, waking whoever sleeps past that: for a long pause while nothing else is timed,
// with the other threads still going at their own pace.
class FakeClock {
public:
    enum class Mode { Stand, Jump, Run };

    explicit FakeClock(Mode mode = Mode::Stand) : m_mode(mode) {
        if (mode != Mode::Run)
            Clock::setManualSteady(mode == Mode::Jump);
        m_start = Clock::steadyNow();
    }
    ~FakeClock() {
        // A running clock stays where it was skipped to: going back would stretch every wait begun since.
        if (m_mode != Mode::Run)
            Clock::setMachineSteady();
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(std::chrono::nanoseconds time) const {
        if (m_mode == Mode::Run)
            Clock::skipSteady(time);
        else
            Clock::advanceSteady(time);
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::steadyNow() - m_start);
    }

private:
    Mode m_mode;
    Clock::SteadyTime m_start;
};
