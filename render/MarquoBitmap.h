#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <memory>

// A strip of up to 10000 columns of 16 dots, one byte per dot (1 on, 0 off). The matrix lives inside
// the object, so a bitmap never allocates dot storage: it costs its 160000 bytes and nothing more.
// Points and rectangles are in dots from the top left; coordinates are truncated toward zero.
class MarquoBitmap {
public:
    static constexpr int maxWidth = 10000;
    static constexpr int maxHeight = 16;

    MarquoBitmap();                    // width 0, height 16, every dot off
    explicit MarquoBitmap(int width);  // as above, then setWidth(width)
    MarquoBitmap(const MarquoBitmap&) = default;
    MarquoBitmap& operator=(const MarquoBitmap&) = default;
    virtual ~MarquoBitmap() = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Clamped to 0..10000 and 0..16; the dots are left as they are.
    void setWidth(int width);
    void setHeight(int height);

    // The dot at (x, y) when 0 <= x < width and 0 <= y < 16, else 0 (rows at or below height still
    // answer the stored dot).
    int bit(const QPointF& point) const;
    int bit(int x, int y) const {
        return (x >= 0 && x < m_width && y >= 0 && y < maxHeight) ? bitmap[x][y] : 0;
    }
    // Only inside the used area (x < width, y < height); elsewhere nothing happens.
    void setBit(const QPointF& point);
    void setBit(int x, int y) {
        if (x >= 0 && x < m_width && y >= 0 && y < m_height) {
            bitmap[x][y] = 1;
        }
    }
    void resetBit(const QPointF& point);
    void resetBit(int x, int y) {
        if (x >= 0 && x < m_width && y >= 0 && y < m_height) {
            bitmap[x][y] = 0;
        }
    }

    // The receiver becomes a copy of the other's used area.
    void setBitmap(const MarquoBitmap& other);
    // Adds the other's columns to the right; everything beyond column 9999 is dropped.
    void appendBitmap(const MarquoBitmap& other);
    // The receiver turned a quarter turn left, or null unless the receiver is exactly 16 x 16.
    std::unique_ptr<MarquoBitmap> rotateLeft90() const;
    // Both resize the receiver to the rectangle's far edges first.
    void fillRect(const QRectF& rect);
    void lineRect(const QRectF& rect);
    // A blank gap: width n, height 16, the used area off.
    void spaceWidth(int n);

    // Writes the other bitmap to standard output, "o" for a dot on and "." for off, one line per row.
    void dispBitmap(const MarquoBitmap& other) const;
    // The text dispBitmap writes.
    static QByteArray dotText(const MarquoBitmap& bitmap);

protected:
    // Column-major: the 16 dots of a column lie together, row 0 first. Every dot holds 0 or 1.
    std::uint8_t bitmap[maxWidth][maxHeight];

private:
    std::int32_t m_width = 0;
    std::int32_t m_height = maxHeight;
};
