#pragma once

#include <QString>
#include <chrono>

#include "boardsim/BoardSimulator.h"

// A simulated board for tests that need no real pace: bytes pass at once and a column step
// lasts 1 ms. Only for tests that link the simulator.
inline BoardSimulator::Options fastBoardOptions(const QString& linkPath) {
    BoardSimulator::Options o;
    o.linkPath = linkPath;
    o.paced = false;
    o.stepUnit = std::chrono::microseconds(1000);
    o.scmodeDiv = 1;
    return o;
}
