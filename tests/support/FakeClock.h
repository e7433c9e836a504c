#pragma once

#include <chrono>

#include "platform/Clock.h"

// Puts the monotonic clock in the test's hands for the test's lifetime. Standing, it moves only
// when advance() moves it; jumping, every sleep moves it on at once, so waits cost no real time
// and elapsed() adds them up.
class FakeClock {
public:
    enum class Mode { Stand, Jump };

    explicit FakeClock(Mode mode = Mode::Stand) {
        Clock::setManualSteady(mode == Mode::Jump);
        m_start = Clock::steadyNow();
    }
    ~FakeClock() { Clock::setMachineSteady(); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(std::chrono::nanoseconds time) const { Clock::advanceSteady(time); }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::steadyNow() - m_start);
    }

private:
    Clock::SteadyTime m_start;
};
