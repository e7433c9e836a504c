/*
 * Edits a fixed matrix of dots whose used area is given by a width and a height kept within the
 * matrix bounds. Point-based calls turn coordinates into indexes and leave the range check to the
 * integer overloads; the drawing and joining operations write the matrix directly, so they limit
 * their extents before looping. Columns outside the used area may hold old dots, so an append
 * writes all 16 rows of each column it adds.
 */
#include "render/MarquoBitmap.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Truncation toward zero; a coordinate that no index can reach (NaN, huge) answers none.
std::optional<int> toIndex(double value) {
    // Converting an out-of-range double to int is undefined, so the bounds lie just inside the int
    // range. A coordinate of -0.5 becomes 0 and still addresses the first column or row.
    if (!std::isfinite(value) || value <= -2.0e9 || value >= 2.0e9) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int clampedExtent(double value, int limit) {
    if (std::isnan(value) || value <= 0.0) {
        return 0;
    }
    // Compared before the cast, so infinity gives the limit; 12.7 gives 12.
    if (value >= limit) {
        return limit;
    }
    return static_cast<int>(value);
}

}  // namespace

MarquoBitmap::MarquoBitmap() {
    std::memset(bitmap, 0, sizeof bitmap);
}

MarquoBitmap::MarquoBitmap(int width) : MarquoBitmap() {
    setWidth(width);
}

void MarquoBitmap::setWidth(int width) {
    m_width = std::clamp(width, 0, maxWidth);
}

void MarquoBitmap::setHeight(int height) {
    m_height = std::clamp(height, 0, maxHeight);
}

int MarquoBitmap::bit(const QPointF& point) const {
    const auto x = toIndex(point.x());
    const auto y = toIndex(point.y());
    return x && y ? bit(*x, *y) : 0;
}

void MarquoBitmap::setBit(const QPointF& point) {
    const auto x = toIndex(point.x());
    const auto y = toIndex(point.y());
    if (x && y) {
        setBit(*x, *y);
    }
}

void MarquoBitmap::resetBit(const QPointF& point) {
    const auto x = toIndex(point.x());
    const auto y = toIndex(point.y());
    if (x && y) {
        resetBit(*x, *y);
    }
}

void MarquoBitmap::setBitmap(const MarquoBitmap& other) {
    // Emptying first would leave nothing to copy when the other is the receiver itself.
    if (&other == this) {
        return;
    }
    m_width = 0;
    // appendBitmap only ever raises the height, so it must start from 0 to take over a lower one.
    m_height = 0;
    appendBitmap(other);
}

void MarquoBitmap::appendBitmap(const MarquoBitmap& other) {
    const int start = m_width;
    // Not negative, since the width stays within maxWidth. With 9990 columns used and 20 to add,
    // 10 are copied.
    const int columns = std::min(other.m_width, maxWidth - start);
    const int rows = other.m_height;
    // Source and target columns never overlap, not even when other is the receiver.
    // Dots hold only 0 and 1, so rows above the other's height copy as they are.
    for (int c = 0; c < columns; ++c) {
        std::uint8_t* target = bitmap[start + c];
        std::memcpy(target, other.bitmap[c], maxHeight);
        // Clears what the source stores below its used height; otherwise those dots would show
        // when the receiver is taller.
        for (int r = rows; r < maxHeight; ++r) {
            target[r] = 0;
        }
    }
    m_width = std::min(start + other.m_width, maxWidth);
    if (rows > m_height) {
        m_height = std::min(rows, maxHeight);
    }
}

std::unique_ptr<MarquoBitmap> MarquoBitmap::rotateLeft90() const {
    if (m_width != maxHeight || m_height != maxHeight) {
        return nullptr;
    }
    auto turned = std::make_unique<MarquoBitmap>();
    turned->m_width = m_height;
    turned->m_height = m_width;
    for (int y = 0; y < maxHeight; ++y) {
        for (int x = 0; x < maxHeight; ++x) {
            // Column x, row y moves to column y, row 15 - x: the top right dot (15, 0) lands at
            // the top left (0, 0).
            turned->bitmap[y][15 - x] = bitmap[x][y];
        }
    }
    return turned;
}

void MarquoBitmap::fillRect(const QRectF& rect) {
    // A rectangle at (2, 1) of size 3 x 4 makes the bitmap 5 x 5, with columns 2 to 4 on in rows 1
    // to 4 and the other dots off.
    m_width = clampedExtent(rect.x() + rect.width(), maxWidth);
    m_height = clampedExtent(rect.y() + rect.height(), maxHeight);
    for (int c = 0; c < m_width; ++c) {
        for (int r = 0; r < m_height; ++r) {
            bitmap[c][r] = (c >= rect.x() && r >= rect.y()) ? 1 : 0;
        }
    }
}

void MarquoBitmap::lineRect(const QRectF& rect) {
    m_width = clampedExtent(rect.x() + rect.width(), maxWidth);
    m_height = clampedExtent(rect.y() + rect.height(), maxHeight);
    for (int c = 0; c < m_width; ++c) {
        for (int r = 0; r < m_height; ++r) {
            const bool horizontal = c >= rect.x() && (r == rect.y() || r == m_height - 1);
            const bool vertical = c == rect.x() || c == m_width - 1;
            bitmap[c][r] = (horizontal || vertical) ? 1 : 0;
        }
    }
}

void MarquoBitmap::spaceWidth(int n) {
    setWidth(n);
    m_height = maxHeight;
    // Uses the clamped width, not n, so the memset stays inside the matrix.
    std::memset(bitmap, 0, sizeof bitmap[0] * static_cast<std::size_t>(m_width));
}

QByteArray MarquoBitmap::dotText(const MarquoBitmap& bitmap) {
    QByteArray text;
    text.reserve((bitmap.m_width + 1) * bitmap.m_height);
    for (int r = 0; r < bitmap.m_height; ++r) {
        for (int c = 0; c < bitmap.m_width; ++c) {
            text.append(bitmap.bitmap[c][r] ? 'o' : '.');
        }
        text.append('\n');
    }
    return text;
}

void MarquoBitmap::dispBitmap(const MarquoBitmap& other) const {
    const QByteArray text = dotText(other);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}
