/*
 * Paints an LED board on screen and reads it back as dots. A message becomes one wide picture,
 * either as smooth text (textPicture) or as square cells from a bitmap (dotPicture). drawFrame
 * then places that picture on a board image at a scroll position, and stepCount tells how many
 * cell-wide steps carry it across. dotColumns samples a finished frame into one 16-bit word per
 * column. The methods share the cell size and the background colour, which dotColumns relies on to
 * tell lit dots from the panel.
 */
#include "render/VirtualLEDPicture.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/MarquoBitmap.h"
#include "render/MarquoFont.h"
#include "render/TextCut.h"

namespace {

constexpr int dotsPerMeter72 = 2835;  // 72 dpi: one point is one pixel
// A message is as wide on screen as on the board: one cell for each of the board's columns.
constexpr int maxPictureWidth = MarquoBitmap::maxWidth * VirtualLEDPicture::cellSize;

// The pixels are uninitialised, so whoever shows or paints on the image has to fill it first.
QImage newImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(dotsPerMeter72);
    image.setDotsPerMeterY(dotsPerMeter72);
    return image;
}

}  // namespace

QImage VirtualLEDPicture::boardImage(QSize size) {
    return size.isEmpty() ? QImage() : newImage(size.width(), size.height());
}

QColor VirtualLEDPicture::background() {
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
}

void VirtualLEDPicture::drawGrid(QImage& image, const QColor& line) {
    if (image.isNull())
        return;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int width = image.width();
    const int height = image.height();
    // A half-point line in the board's picture covers about one pixel of ours.
    for (int x = 0; x < width; x += cellSize)
        painter.fillRect(x, 0, 1, height, line);
    // Rows are counted from the bottom edge, as in dotColumns, so a height that is no multiple of
    // cellSize leaves the partial cell at the top.
    for (int y = 0; y < height; y += cellSize)
        painter.fillRect(0, height - 1 - y, width, 1, line);
}

void VirtualLEDPicture::drawDiodeBoard(QImage& image) {
    if (image.isNull())
        return;
    image.fill(background());
    drawGrid(image, Qt::black);
}

QImage VirtualLEDPicture::textPicture(const QString& text, const QString& fontName, const QColor& light,
                                      float expansion) {
    QFont font(fontName.isEmpty() ? QString::fromLatin1(MarquoFont::kFallbackFamily) : fontName);
    // Left to fontconfig, a name the system lacks could fall to a font without Japanese glyphs.
    if (QFontInfo(font).family().compare(fontName, Qt::CaseInsensitive) != 0)
        font = QFont(QString::fromLatin1(MarquoFont::kFallbackFamily));
    font.setPixelSize(textPointSize);
    // The expansion is a natural logarithm: 0 keeps the width and about 0.693 doubles it. An
    // infinite or NaN expansion counts as 0.
    const double factor = std::isfinite(expansion) ? std::exp(static_cast<double>(expansion)) : 1.0;

    // Measuring against an image of the same resolution as the picture keeps the advances in line
    // with what is drawn.
    QImage probe = newImage(1, 1);
    const QFontMetricsF metrics(font, &probe);
    const double height = std::ceil(metrics.height());
    // Past the cut nothing shows; the slack keeps the glyph at the cut as in the whole text.
    const TextCut::Part shown = TextCut::reaching(text, metrics, factor, maxPictureWidth + 2.0 * height);
    const double width = std::ceil(shown.advance * factor);
    // The negated tests also catch NaN. An empty text ends here with a null picture, which
    // drawFrame shows as a bare board.
    if (!(width >= 1.0) || !(height >= 1.0))
        return {};
    QImage picture =
        newImage(static_cast<int>(std::min(width, double{maxPictureWidth})), static_cast<int>(height));
    if (picture.isNull())
        return {};
    picture.fill(background());
    QPainter painter(&picture);
    QTransform transform;
    // drawText takes the baseline, so moving down by the ascent puts the top of the text line at
    // row 0; the scale widens horizontally only.
    transform.translate(0.0, metrics.ascent());
    transform.scale(factor, 1.0);
    painter.setTransform(transform);
    painter.setFont(font);
    painter.setPen(light);
    painter.drawText(QPointF(0.0, 0.0), shown.text);
    return picture;
}

QImage VirtualLEDPicture::dotPicture(const MarquoBitmap& bitmap, const QColor& light) {
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return {};
    QImage picture = newImage(bitmap.width() * cellSize, bitmap.height() * cellSize);
    if (picture.isNull())
        return {};
    picture.fill(background());
    QPainter painter(&picture);
    for (int x = 0; x < bitmap.width(); ++x) {
        for (int y = 0; y < bitmap.height(); ++y) {
            if (bitmap.bit(x, y) != 0)
                painter.fillRect(x * cellSize, y * cellSize, cellSize, cellSize, light);
        }
    }
    return picture;
}

void VirtualLEDPicture::drawFrame(QImage& image, const QImage& picture, int x) {
    if (image.isNull())
        return;
    // Refilling the whole image removes the previous frame, so the same image can be reused for
    // each step.
    image.fill(background());
    if (!picture.isNull()) {
        QPainter painter(&image);
        // At x = 0 the picture starts just beyond the right edge; at x = image width + picture
        // width it has just left on the left. Its bottom stays textOffset above the bottom edge.
        painter.drawImage(QPoint(image.width() - x, image.height() - textOffset - picture.height()), picture);
    }
    // Drawn last and half transparent, so the grid also divides the lit areas into cells.
    drawGrid(image, QColor(0, 0, 0, 128));
}

int VirtualLEDPicture::stepCount(int boardWidth, int pictureWidth) {
    // Summed in 64 bits so that two large widths cannot overflow. The division rounds up: with
    // cells of 10, widths 320 and 95 give 415 and so 42 steps.
    const long long end = static_cast<long long>(boardWidth) + pictureWidth;
    return end > 0 ? static_cast<int>((end + cellSize - 1) / cellSize) : 0;
}

std::vector<std::uint16_t> VirtualLEDPicture::dotColumns(const QImage& frame) {
    constexpr int rows = 16;
    // Anti-aliased edges count when they are more than a faint glow.
    constexpr int litDifference = 0x40;
    const QRgb panel = background().rgb();
    const int height = frame.height();
    std::vector<std::uint16_t> columns(std::size_t(std::max(0, frame.width() / cellSize)), 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int x = int(c) * cellSize + cellSize / 2;
        std::uint16_t word = 0;
        for (int r = 0; r < rows; ++r) {
            // Takes the middle of the cell, counted from the bottom. With cells of 10 and a height
            // of 160, row 0 is read at y = 5 and row 15 at y = 155; in a lower frame the rows
            // above the top edge stay unlit.
            const int y = height - (rows - r) * cellSize + cellSize / 2;
            if (y < 0)
                continue;
            const QRgb dot = frame.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(dot) - qRed(panel)), std::abs(qGreen(dot) - qGreen(panel)),
                          std::abs(qBlue(dot) - qBlue(panel))});
            // The panel's channels are 51, so one channel must reach 116 to light a dot. Black
            // differs by only 51 and never counts, which keeps grid lines dark. The top row is bit
            // 15, the bottom row bit 0.
            if (difference > litDifference)
                word |= std::uint16_t(0x8000u >> r);
        }
        columns[c] = word;
    }
    return columns;
}
