#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <memory>

#include "render/MarquoBitmap.h"
#include "render/TextCut.h"
#include "render/VirtualLEDPicture.h"
#include "support/QtTestMain.h"

namespace {

const QRgb grey = qRgb(51, 51, 51);
const QRgb red = qRgb(255, 0, 0);

QRgb pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xff000000u;
}

TEST(VirtualLEDPictureTest, EmptyBoardIsGreyRuledEveryFourFromTheBottomLeft) {
    QImage board = VirtualLEDPicture::boardImage(QSize(10, 9));
    VirtualLEDPicture::drawDiodeBoard(board);
    // Vertical lines at x = 0, 4 and 8 only; horizontal ones 0, 4 and 8 above the bottom edge.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(pixel(board, x, 1), x % 4 == 0 ? qRgb(0, 0, 0) : grey) << "x " << x;
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(pixel(board, 1, y), (8 - y) % 4 == 0 ? qRgb(0, 0, 0) : grey) << "y " << y;
}

TEST(VirtualLEDPictureTest, FrameShowsTheDotsOfABitmapSixAboveTheBottom) {
    MarquoBitmap bitmap(3);
    bitmap.setBit(0, 0);
    bitmap.setBit(1, 15);
    bitmap.setBit(2, 7);
    const QImage picture = VirtualLEDPicture::dotPicture(bitmap, Qt::red);
    ASSERT_EQ(picture.size(), QSize(12, 64));

    QImage frame = VirtualLEDPicture::boardImage(QSize(40, 80));
    // 40 points into the scroll the picture's left edge is at the board's left edge; its bottom
    // is 6 above the board's, so its top row is 80 - 6 - 64 = 10.
    VirtualLEDPicture::drawFrame(frame, picture, 40);
    // Cell (column, row) spans x 4c..4c+3 and y 10+4r..13+4r; the grid covers x = 0, 4, 8, ...
    // and rows 79, 75, ..., 11, so the pixels below sit inside cells.
    const auto cellPixel = [&](int column, int row) {
        return pixel(frame, 4 * column + 2, 10 + 4 * row + 2);
    };
    EXPECT_EQ(cellPixel(0, 0), red);
    EXPECT_EQ(cellPixel(1, 15), red);
    EXPECT_EQ(cellPixel(2, 7), red);
    EXPECT_EQ(cellPixel(1, 0), grey);
    EXPECT_EQ(cellPixel(0, 15), grey);
    EXPECT_EQ(pixel(frame, 30, 40), grey);  // right of the picture
    EXPECT_EQ(pixel(frame, 2, 5), grey);    // above it
    // The grid is half-opaque black: a lit cell under it is half as bright.
    EXPECT_NEAR(qRed(pixel(frame, 2, 11)), 127, 2);
    EXPECT_NEAR(qRed(pixel(frame, 0, 12)), 127, 2);
    EXPECT_EQ(qRed(pixel(frame, 21, 40)), 51);       // between grid lines
    EXPECT_NEAR(qRed(pixel(frame, 21, 39)), 25, 2);  // grid row: 79 - 39 = 40

    // At step 0 the picture has not entered yet.
    VirtualLEDPicture::drawFrame(frame, picture, 0);
    EXPECT_EQ(cellPixel(0, 0), grey);
    // 4 points in, its first column shows at the right edge.
    VirtualLEDPicture::drawFrame(frame, picture, 4);
    EXPECT_EQ(pixel(frame, 38, 12), red);
}

TEST(VirtualLEDPictureTest, TextPictureIsAFortyFourPointLineInTheLitColour) {
    const QImage picture =
        VirtualLEDPicture::textPicture(QStringLiteral("速報 AB"), QString(), Qt::red, 0.0f);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.height(), 44);
    EXPECT_LT(picture.height(), 88);
    EXPECT_EQ(pixel(picture, 0, 0), grey);
    int lit = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            lit += qRed(pixel(picture, x, y)) > 200 && qGreen(pixel(picture, x, y)) < 60;
    }
    EXPECT_GT(lit, 100);

    // Expansion widens the line by e^expansion.
    const QImage wide = VirtualLEDPicture::textPicture(QStringLiteral("速報 AB"), QString(), Qt::red, 0.5f);
    EXPECT_NEAR(wide.width(), picture.width() * 1.6487, 3.0);
    EXPECT_TRUE(VirtualLEDPicture::textPicture(QString(), QString(), Qt::red, 0.0f).isNull());
    // A font the system lacks draws with the Japanese fallback, the same as no name.
    EXPECT_EQ(VirtualLEDPicture::textPicture(QStringLiteral("速報 AB"), QStringLiteral("HiraMinPro-W3"),
                                             Qt::red, 0.0f),
              picture);
}

TEST(VirtualLEDPictureTest, ALongTextIsCutWhereTheBoardCutsIt) {
    // The board keeps MarquoBitmap::maxWidth columns of a message; the screen as many cells.
    const QImage picture =
        VirtualLEDPicture::textPicture(QString(1500, QChar(0x3042)), QString(), Qt::red, 0.0f);
    ASSERT_EQ(picture.width(), MarquoBitmap::maxWidth * VirtualLEDPicture::cellSize);
    const auto wide = std::make_unique<MarquoBitmap>(MarquoBitmap::maxWidth);
    EXPECT_EQ(VirtualLEDPicture::dotPicture(*wide, Qt::red).width(), picture.width());
    int lit = 0;  // the text runs on to the cut
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = picture.width() - 200; x < picture.width(); ++x)
            lit += qRed(pixel(picture, x, y)) > 200 && qGreen(pixel(picture, x, y)) < 60;
    }
    EXPECT_GT(lit, 100);
}

TEST(VirtualLEDPictureTest, AHugeTextDrawsAsAShorterOnePastTheCutAndIsMeasuredOnlyThatFar) {
    QString huge;
    while (huge.size() < 100000)
        huge += QStringLiteral("速報あいう");
    // 1000 characters are past the cut and short enough to be drawn whole.
    const QImage expected = VirtualLEDPicture::textPicture(huge.left(1000), QString(), Qt::red, 0.0f);
    ASSERT_EQ(expected.width(), MarquoBitmap::maxWidth * VirtualLEDPicture::cellSize);
    const std::uint64_t before = TextCut::unitsMeasured();
    const QImage picture = VirtualLEDPicture::textPicture(huge, QString(), Qt::red, 0.0f);
    EXPECT_LT(TextCut::unitsMeasured() - before, std::uint64_t(huge.size() / 20));
    EXPECT_EQ(picture, expected);
}

TEST(VirtualLEDPictureTest, StepCountIsTheMultiplesOfFourBelowTheSum) {
    struct Case {
        int board;
        int picture;
        int steps;
    };
    for (const Case& c :
         {Case{512, 100, 153}, Case{10, 3, 4}, Case{10, 2, 3}, Case{0, 0, 0}, Case{1, 0, 1}}) {
        EXPECT_EQ(VirtualLEDPicture::stepCount(c.board, c.picture), c.steps) << c.board << " + " << c.picture;
    }
}

TEST(VirtualLEDPictureTest, DotColumnsReadEachCellsCentreOnTheBottomSixteenRows) {
    struct Case {
        const char* what;
        int height;
        QPoint cell;  // column, row from the top of the bottom 16
        QRgb colour;
        std::uint16_t word;
    };
    for (const Case& c :
         {Case{"lit top row", 64, {3, 0}, red, 0x8000}, Case{"lit bottom row", 64, {3, 15}, red, 0x0001},
          Case{"a faint glow is dark", 64, {3, 7}, qRgb(80, 51, 51), 0},
          Case{"a dark blue is lit", 64, {3, 7}, qRgb(0, 0, 160), 0x0100},
          Case{"a taller view counts from the bottom", 80, {3, 0}, red, 0x8000}}) {
        QImage frame = VirtualLEDPicture::boardImage(QSize(32, c.height));
        VirtualLEDPicture::drawDiodeBoard(frame);
        const int top = c.height - 64 + 4 * c.cell.y();
        for (int y = top + 1; y < top + 4; ++y) {
            for (int x = 4 * c.cell.x() + 1; x < 4 * c.cell.x() + 4; ++x)
                frame.setPixel(x, y, c.colour);
        }
        std::vector<std::uint16_t> expected(8, 0);
        expected[std::size_t(c.cell.x())] = c.word;
        EXPECT_EQ(VirtualLEDPicture::dotColumns(frame), expected) << c.what;
    }
    // The grid lines alone light nothing.
    QImage empty = VirtualLEDPicture::boardImage(QSize(30, 64));
    VirtualLEDPicture::drawDiodeBoard(empty);
    EXPECT_EQ(VirtualLEDPicture::dotColumns(empty), std::vector<std::uint16_t>(7, 0));
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
