/*
 * Checks the dot matrix mainly through its text form: each table case runs one lambda on a fresh
 * bitmap, then a shared test compares width, height and, where given, the dots. Width is held to 0
 * to 10000 and height to 0 to 16. Lowering the height hides rows without clearing them, which
 * several cases depend on. The tests after the table cover the constructor, raw reads with bit(),
 * rotation, standard output and object size.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <functional>
#include <memory>
#include <string>

#include "render/MarquoBitmap.h"

namespace {

QByteArray rows(std::initializer_list<const char*> lines) {
    QByteArray text;
    for (const char* line : lines) {
        text.append(line).append('\n');
    }
    return text;
}

QByteArray repeatedRows(const char* line, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text.append(line).append('\n');
    }
    return text;
}

// A bitmap whose used area is `width` columns by `height` rows, every stored dot of all 16 rows on,
// so stale rows below the height show up if anything reads them.
std::unique_ptr<MarquoBitmap> solid(int width, int height) {
    // Kept on the heap, because a single bitmap would take over 160000 bytes of stack.
    auto bitmap = std::make_unique<MarquoBitmap>();
    // The fill comes first, while the height is still 16; setHeight then hides the lower rows but
    // leaves their dots stored.
    bitmap->fillRect(QRectF(0, 0, width, 16));
    bitmap->setHeight(height);
    return bitmap;
}

struct Case {
    const char* name;
    std::function<void(MarquoBitmap&)> act;
    int width;
    int height;
    QByteArray dots;  // the expected dotText, when given
};

class MarquoBitmapCase : public testing::TestWithParam<Case> {};

TEST_P(MarquoBitmapCase, GivesSizeAndDots) {
    const Case& c = GetParam();
    auto bitmap = std::make_unique<MarquoBitmap>();
    c.act(*bitmap);
    EXPECT_EQ(bitmap->width(), c.width);
    EXPECT_EQ(bitmap->height(), c.height);
    // A case written with {} has a null array, which means its dots are not compared. That spares
    // the 10000-column cases a text of 160016 characters.
    if (!c.dots.isNull()) {
        EXPECT_EQ(MarquoBitmap::dotText(*bitmap).toStdString(), c.dots.toStdString());
    }
}

// On a fresh bitmap a rectangle sets the size by its far edges: FillRectOffset at (2, 1), 3 by 2,
// gives width 2 + 3 = 5 and height 1 + 2 = 3. With no columns each row is still a line, so Fresh
// expects 16 bare newlines.
const Case kCases[] = {
    {"Fresh", [](MarquoBitmap&) {}, 0, 16, QByteArray(16, '\n')},
    {"Width10000", [](MarquoBitmap& b) { b.setWidth(10000); }, 10000, 16, {}},
    {"Width10001", [](MarquoBitmap& b) { b.setWidth(10001); }, 10000, 16, {}},
    {"Width99999", [](MarquoBitmap& b) { b.setWidth(99999); }, 10000, 16, {}},
    {"Width9999", [](MarquoBitmap& b) { b.setWidth(9999); }, 9999, 16, {}},
    {"NegativeWidth", [](MarquoBitmap& b) { b.setWidth(-3); }, 0, 16, {}},
    {"Height17", [](MarquoBitmap& b) { b.setHeight(17); }, 0, 16, {}},
    {"NegativeHeight", [](MarquoBitmap& b) { b.setHeight(-1); }, 0, 0, {}},
    {"FreshWidthIsBlank", [](MarquoBitmap& b) { b.setWidth(3); }, 3, 16, repeatedRows("...", 16)},
    {"FillRectBlock", [](MarquoBitmap& b) { b.fillRect(QRectF(0, 0, 5, 16)); }, 5, 16,
     repeatedRows("ooooo", 16)},
    {"FillRectOffset", [](MarquoBitmap& b) { b.fillRect(QRectF(2, 1, 3, 2)); }, 5, 3,
     rows({".....", "..ooo", "..ooo"})},
    {"FillRectBeyondLimits", [](MarquoBitmap& b) { b.fillRect(QRectF(9000, 10, 5000, 50)); }, 10000, 16, {}},
    {"LineRect", [](MarquoBitmap& b) { b.lineRect(QRectF(0, 0, 6, 16)); }, 6, 16,
     rows({"oooooo"}) + repeatedRows("o....o", 14) + rows({"oooooo"})},
    {"LineRectOffset", [](MarquoBitmap& b) { b.lineRect(QRectF(1, 1, 4, 3)); }, 5, 4,
     rows({".o..o", ".oooo", ".o..o", ".oooo"})},
    {"SpaceWidthZero",
     [](MarquoBitmap& b) {
         // The fill brings the height down to 8, so the expected 16 shows that spaceWidth resets
         // the height as well.
         b.fillRect(QRectF(0, 0, 4, 8));
         b.spaceWidth(0);
     },
     0, 16, QByteArray(16, '\n')},
    {"SpaceWidthClearsDots",
     [](MarquoBitmap& b) {
         b.fillRect(QRectF(0, 0, 4, 8));
         b.spaceWidth(2);
     },
     2, 16, repeatedRows("..", 16)},
    {"SetBitOnlyInsideHeight",
     [](MarquoBitmap& b) {
         // The dot at row 12 is stored while the height is 16, hidden at height 10 and seen again
         // at 16. (2.9, 1.7) is truncated to (2, 1), so rows 1 and 12 of the expected text hold
         // the two dots.
         b.setWidth(3);
         b.setBit(QPointF(0, 12));
         b.setHeight(10);
         b.setBit(QPointF(1, 12));  // at or below the height: ignored
         b.setBit(QPointF(3, 0));   // beyond the width: ignored
         b.setBit(QPointF(2.9, 1.7));
         b.setHeight(16);
     },
     3, 16, rows({"...", "..o"}) + repeatedRows("...", 10) + rows({"o.."}) + repeatedRows("...", 3)},
    {"ResetBit",
     [](MarquoBitmap& b) {
         b.fillRect(QRectF(0, 0, 3, 2));
         b.resetBit(QPointF(1, 1));
         b.resetBit(QPointF(-1, 0));
     },
     3, 2, rows({"ooo", "o.o"})},
    {"AppendCopiesColumns",
     [](MarquoBitmap& b) {
         // A 2 by 3 outline has no inside and is fully lit. The other bitmap is 2 wide with its
         // dot at (1, 1), which lands on column 2 + 1 = 3 of row 1; the height stays 3.
         b.lineRect(QRectF(0, 0, 2, 3));
         MarquoBitmap other;
         other.fillRect(QRectF(1, 1, 1, 1));
         b.appendBitmap(other);
     },
     4, 3, rows({"oo..", "oo.o", "oo.."})},
    {"AppendLowerKeepsHeight",
     [](MarquoBitmap& b) { b.fillRect(QRectF(0, 0, 1, 16)), b.appendBitmap(*solid(2, 8)); }, 3, 16,
     repeatedRows("ooo", 8) + repeatedRows("o..", 8)},
    {"AppendToEmptiedTakesHeight",
     [](MarquoBitmap& b) {
         // Setting an empty bitmap leaves width 0, and appending to that takes over the other's
         // height 8, whereas AppendLowerKeepsHeight keeps its own 16.
         b.fillRect(QRectF(0, 0, 4, 16));
         b.setBitmap(MarquoBitmap());
         b.appendBitmap(*solid(2, 8));
         b.setHeight(16);  // the stale rows 8 to 15 of the new columns must read as off
     },
     2, 16, repeatedRows("oo", 8) + repeatedRows("..", 8)},
    {"SetBitmapCopiesUsedArea",
     [](MarquoBitmap& b) {
         b.fillRect(QRectF(0, 0, 8, 16));
         b.setBitmap(*solid(3, 2));
     },
     3, 2, repeatedRows("ooo", 2)},
    {"SetBitmapOfItselfKeepsIt",
     [](MarquoBitmap& b) {
         // Source and target are the same object, so the copy must not clear what it has yet to
         // read.
         b.fillRect(QRectF(1, 0, 2, 2));
         b.setBitmap(b);
     },
     3, 2, repeatedRows(".oo", 2)},
    {"AppendItself",
     [](MarquoBitmap& b) {
         // The number of columns to copy must be fixed before the width grows: 2 columns become 4,
         // and the dot at column 1 repeats at 2 + 1 = 3.
         b.fillRect(QRectF(1, 0, 1, 1));
         b.appendBitmap(b);
     },
     4, 1, rows({".o.o"})},
};

INSTANTIATE_TEST_SUITE_P(Edges, MarquoBitmapCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest builds the test name from this, so case names must be
                             // unique and hold just letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(MarquoBitmap, InitWithWidthClamps) {
    EXPECT_EQ(MarquoBitmap(20).width(), 20);
    EXPECT_EQ(MarquoBitmap(20000).width(), 10000);
    EXPECT_EQ(MarquoBitmap(20).height(), 16);
}

TEST(MarquoBitmap, AppendBeyondLastColumnIsCut) {
    auto bitmap = std::make_unique<MarquoBitmap>(9990);
    auto other = std::make_unique<MarquoBitmap>(20);
    other->setBit(9, 4);   // lands on column 9999
    other->setBit(10, 4);  // would land on 10000
    bitmap->appendBitmap(*other);
    EXPECT_EQ(bitmap->width(), 10000);
    EXPECT_EQ(bitmap->bit(9999, 4), 1);
    EXPECT_EQ(bitmap->bit(9998, 4), 0);

    bitmap->appendBitmap(*other);  // full already: nothing changes
    EXPECT_EQ(bitmap->width(), 10000);
    EXPECT_EQ(bitmap->bit(9999, 4), 1);
}

TEST(MarquoBitmap, BitReadsStoredRowsBelowSixteenOnly) {
    MarquoBitmap bitmap;
    bitmap.fillRect(QRectF(0, 0, 2, 16));
    bitmap.setHeight(4);
    EXPECT_EQ(bitmap.bit(QPointF(1, 12)), 1);      // below the height, still stored
    EXPECT_EQ(bitmap.bit(QPointF(1.9, 15.9)), 1);  // truncated to (1, 15)
    EXPECT_EQ(bitmap.bit(QPointF(1, 16)), 0);
    EXPECT_EQ(bitmap.bit(QPointF(2, 0)), 0);  // beyond the width
    EXPECT_EQ(bitmap.bit(QPointF(-1, 0)), 0);
    // NaN and 1e300 have no int value and converting them is undefined in C++, so the range has to
    // be checked on the double.
    EXPECT_EQ(bitmap.bit(QPointF(qQNaN(), 0)), 0);
    EXPECT_EQ(bitmap.bit(QPointF(1e300, 0)), 0);
}

TEST(MarquoBitmap, RotateLeftTurnsQuarterLeft) {
    MarquoBitmap glyph(16);
    glyph.setBit(0, 0);
    glyph.setBit(3, 1);
    glyph.setBit(15, 15);
    const auto turned = glyph.rotateLeft90();
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 16);
    EXPECT_EQ(turned->height(), 16);
    // (x, y) moves to (y, 15 - x): the top row becomes the left column, read bottom up.
    EXPECT_EQ(turned->bit(0, 15), 1);
    EXPECT_EQ(turned->bit(1, 12), 1);
    EXPECT_EQ(turned->bit(15, 0), 1);
    int on = 0;
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 16; ++y) {
            on += turned->bit(x, y);
        }
    }
    EXPECT_EQ(on, 3);
    EXPECT_EQ(glyph.bit(3, 1), 1);  // the receiver is unchanged
}

TEST(MarquoBitmap, RotateLeftNeedsExactlySixteenSquare) {
    MarquoBitmap bitmap(16);
    bitmap.setHeight(15);
    EXPECT_EQ(bitmap.rotateLeft90(), nullptr);
    EXPECT_EQ(MarquoBitmap(8).rotateLeft90(), nullptr);
    EXPECT_EQ(MarquoBitmap(17).rotateLeft90(), nullptr);
}

TEST(MarquoBitmap, DispBitmapWritesTheOtherToStdout) {
    MarquoBitmap other;
    other.lineRect(QRectF(0, 0, 3, 3));
    const MarquoBitmap receiver;
    testing::internal::CaptureStdout();
    receiver.dispBitmap(other);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ooo\no.o\nooo\n");
}

TEST(MarquoBitmap, ObjectHoldsItsDotsInline) {
    // Creating or appending never allocates: the whole matrix is part of the object.
    EXPECT_GE(sizeof(MarquoBitmap), 160000u);
    // 10000 columns by 16 rows at one byte a dot make 160000; the 64 bytes on top leave room for
    // the other fields.
    EXPECT_LT(sizeof(MarquoBitmap), 160000u + 64u);
}

}  // namespace
