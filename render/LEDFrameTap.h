#pragma once

#include <cstdint>
#include <vector>

// Watches what goes out to the board, for a live view elsewhere: the column words of each
// picture as the driver sends it, and how the board's scroll buffer drains. The driver calls it
// on its transfer thread, so an implementation copies what it needs and returns at once: it
// never waits on a lock that a slow reader may hold.
class LEDFrameTap {
public:
    virtual ~LEDFrameTap() = default;

    // A picture starts: its columns left to right, bit 15 the top row. A scrolling picture moves
    // in from the right edge one column per board step; a still one stands from the left edge.
    virtual void pictureStarted(std::vector<std::uint16_t> columns, bool scrolling) = 0;
    // During a scroll: bytes of this picture sent so far, and the room the board's buffer
    // answered just now. Their sum grows by two bytes for each column the board has taken.
    virtual void scrollProgress(int bytesSent, int room) = 0;
    // The board went dark (cleared, or a scroll ended).
    virtual void cleared() = 0;
};
