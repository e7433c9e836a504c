#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

class MarquoBitmap;

// The picture of the on-screen LED board: a dark panel ruled into 4 x 4 cells, and the frames of a
// text scrolling across it. Pure drawing on QImages (one point is one pixel); no widgets, so it
// runs on the scrolling thread and offscreen. Grid lines and offsets count from the bottom edge,
// as the board's picture is laid out.
class VirtualLEDPicture {
public:
    static constexpr int cellSize = 4;        // grid pitch and scroll step
    static constexpr int textPointSize = 44;  // height of the scrolling text
    static constexpr int textOffset = 6;      // the text's bottom edge above the panel's
    static QColor background();               // grey 0.2, opaque

    // A picture of the board's size at one pixel per point, not yet drawn.
    static QImage boardImage(QSize size);

    // The empty board: the panel grey, then opaque black lines at x = 0, 4, 8, ... below the
    // width and at y = 0, 4, 8, ... below the height, 1 pixel wide.
    static void drawDiodeBoard(QImage& image);

    // The text laid out on one line at 44 points in the named font (the fallback Japanese font
    // when the system lacks it), lit colour on the panel grey, widened by e^expansion. A null
    // image when the text has no extent. Cut, as the board's bitmap is, at MarquoBitmap::maxWidth
    // cells.
    static QImage textPicture(const QString& text, const QString& fontName, const QColor& light,
                              float expansion);
    // A dot bitmap as the same kind of picture: every dot a 4 x 4 cell, lit or panel grey, so a
    // bitmap rendered for the board scrolls on screen as the board shows it.
    static QImage dotPicture(const MarquoBitmap& bitmap, const QColor& light);

    // One frame, `x` points into the scroll: the panel grey, the picture with its lower left
    // corner at (width - x, 6) from the bottom left, then the grid in black at half opacity.
    static void drawFrame(QImage& image, const QImage& picture, int x);

    // How many frames a picture `pictureWidth` wide takes to cross a board `boardWidth` wide:
    // one for each multiple of 4 below the sum.
    static int stepCount(int boardWidth, int pictureWidth);

private:
    static void drawGrid(QImage& image, const QColor& line);
};
