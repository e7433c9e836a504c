#pragma once

#include <memory>

#include "render/MarquoBitmap.h"

// A picture of `width` columns with one dot in each, stepping down the rows, so every column's
// word on the wire differs from its neighbours'.
inline std::shared_ptr<MarquoBitmap> columns(int width) {
    auto bitmap = std::make_shared<MarquoBitmap>(width);
    for (int x = 0; x < width; ++x)
        bitmap->setBit(x, x % 16);
    return bitmap;
}
