#pragma once

#include <chrono>

// The watch times and polling steps of the board link. The defaults are the link's own; tests
// shorten the ones whose expiry they want to see, so that no test sleeps for half a minute.
struct BoardTiming {
    using Seconds = std::chrono::duration<double>;

    Seconds pollStep{0.1};       // every wait sleeps this long between two looks
    Seconds receiveWatch{1.0};   // most receives from the board
    Seconds drainWatch{0.5};     // taking everything queued
    Seconds moreThanLimit{3.0};  // receiveStringMorethan: without a limit of its own
    Seconds roomWatch{3.0};      // waiting for room in the board's scroll buffer
    Seconds endOfScrollWatch{30.0};
    Seconds staticLoadWatch{1.0};  // retrying the still picture's data
    Seconds comTestWait{0.1};      // how long the link test listens
};
