#pragma once

#include <QString>

#include "render/MarquoBitmap.h"

// What the LED progress bar needs of a board: render a text into dots with the board's current
// font settings, its module count, and a buffer to load and show. The board driver implements
// it; tests implement it over a plain bitmap. Calls come from the thread that reads the feeds.
class LEDOutput {
public:
    virtual ~LEDOutput() = default;

    // Valid until the next call on the same object.
    virtual const MarquoBitmap& bitmapWithString(const QString& string) = 0;
    // The board's count of 32-column modules; -1 when the board does not answer.
    virtual int cmodule() = 0;
    virtual bool cmodule(int count) = 0;
    // Loads the bitmap into the board's buffer without showing it.
    virtual bool sendBufferBitmap(const MarquoBitmap& bitmap) = 0;
    virtual bool sc_show() = 0;
    virtual bool sc_clear() = 0;
};
