/*
 * Renders strings and hand-made images through MarquoFont and checks the resulting 16-row dot
 * bitmap. An image is first searched for its rows of ink; that range is then scaled to 16 rows,
 * the width by the same factor up to 10000 columns, and a dot is lit where the sample exceeds the
 * threshold called boarder. The image tests use ink at known pixels, so widths and dots can be
 * worked out by hand. The string tests draw with installed fonts and mostly compare two renderings
 * or allow a margin. When a system font is used, the returned bitmap is the font object itself, so
 * the next rendering overwrites it.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "platform/SystemLog.h"
#include "render/MarquoFont.h"
#include "render/TextCut.h"
#include "support/QtTestMain.h"

namespace {

// Both families must be installed. IPAMincho is also the face drawn with when a font name is not
// found.
const QString kMincho = QStringLiteral("IPAMincho");
const QString kSans = QStringLiteral("DejaVu Sans");

// A transparent image with black ink on the given spans of rows: {row, first column, last column}.
struct Span {
    int row;
    int from;
    int to;
};

// The column bounds are both inclusive: {3, 0, 9} inks ten pixels. Everything else keeps alpha 0.
QImage inkImage(int width, int height, std::initializer_list<Span> spans) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (const Span& span : spans) {
        for (int x = span.from; x <= span.to; ++x) {
            image.setPixel(x, span.row, qRgba(0, 0, 0, 255));
        }
    }
    return image;
}

// bit() adds 1 for a lit dot and 0 for a dark one, so a solid bitmap gives width * height and an
// empty one 0.
int dotsOn(const MarquoBitmap& bitmap) {
    int on = 0;
    for (int x = 0; x < bitmap.width(); ++x) {
        for (int y = 0; y < bitmap.height(); ++y) {
            on += bitmap.bit(x, y);
        }
    }
    return on;
}

int dotsOnInRow(const MarquoBitmap& bitmap, int row, int from, int to) {
    int on = 0;
    for (int x = from; x <= to; ++x) {
        on += bitmap.bit(x, row);
    }
    return on;
}

// A new MarquoFont has useFontx on, which would render through fontx() instead of the named font,
// so it must be switched off first. Bitmaps returned by the font are references into it and must
// not be used after the pointer has gone.
std::unique_ptr<MarquoFont> systemFont(const QString& name) {
    auto font = std::make_unique<MarquoFont>();
    font->setUseFontx(false);
    font->setFontName(name);
    return font;
}

TEST(MarquoFont, InkRangeCountsUpwardAndLeavesTheBottomRowOut) {
    MarquoFont font;
    const QImage image = inkImage(40, 24, {{3, 0, 9}, {10, 20, 21}, {17, 30, 39}, {18, 0, 39}});
    // The location is the height less the last ink row, the length the last ink row less the
    // first. Here that is 24 - 18 = 6 and 18 - 3 = 15, which covers rows 17 up to 3 and leaves row
    // 18 out.
    EXPECT_EQ(font.heightRangeWithImage(image), (MarquoFont::HeightRange{6, 15}));
    EXPECT_EQ(font.imageRep().size(), image.size());

    // Rows 3 to 17 fill the 16 rows; the full row 18 is outside the range.
    const MarquoBitmap& result = font.bitmapWithStringImage(image);
    EXPECT_EQ(&result, &font);
    // 640 / 15 is 42.67, cut to 42 columns.
    ASSERT_EQ(result.width(), 16 * 40 / 15);
    ASSERT_EQ(result.height(), 16);
    // One pixel is about 1.07 dots wide: pixels 0 to 9 cover dots 0 to 10, and pixels 30 to 39
    // start at dot 32. The bounds leave a column or two of room at the edges, where scaling may
    // blur.
    EXPECT_GE(dotsOnInRow(result, 0, 0, 9), 9);
    EXPECT_EQ(dotsOnInRow(result, 0, 12, 41), 0);
    EXPECT_GE(dotsOnInRow(result, 15, 33, 41), 8);
    EXPECT_EQ(dotsOnInRow(result, 15, 0, 30), 0);
}

TEST(MarquoFont, InkRangeOfBlankImage) {
    MarquoFont font;
    // Without ink the range is {height, 1}. The length of 1 and not 0 leaves a divisor for the
    // scaling, and is the reason why blank strings come out 16 times as wide as their image.
    EXPECT_EQ(font.heightRangeWithImage(inkImage(10, 24, {})), (MarquoFont::HeightRange{24, 1}));
    EXPECT_EQ(font.heightRangeWithImage(QImage()), (MarquoFont::HeightRange{0, 1}));
}

TEST(MarquoFont, InkRangeOfOpaqueImagesReadsOnlyTheirSamples) {
    // White rows 5 and 9 on black: the unused fourth byte of a 32-bit pixel is no sample.
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_RGBX8888, QImage::Format_RGB16}) {
        QImage image(8, 20, format);
        image.fill(Qt::black);
        for (int x = 0; x < 8; ++x) {
            image.setPixel(x, 5, qRgb(255, 255, 255));
            image.setPixel(x, 9, qRgb(255, 255, 255));
        }
        MarquoFont font;
        // The last lit row is 9 and the first is 5, so the length is 4. If the fourth byte, which
        // is 255 for opaque black, were read as a sample, every row would count as ink and the
        // range would be {1, 19}.
        EXPECT_EQ(font.heightRangeWithImage(image), (MarquoFont::HeightRange{20 - 9, 4}))
            << "format " << format;
    }
}

TEST(MarquoFont, WidthScalesWithInkHeight) {
    struct Case {
        int lastRow;
        int width;
    };
    // The last row is outside the range, so the ink length equals lastRow: 16 * 40 / 16 = 40 and
    // 16 * 40 / 8 = 80.
    for (const Case c : {Case{16, 40}, Case{8, 80}}) {
        MarquoFont font;
        QImage image = inkImage(40, 20, {{0, 0, 39}, {c.lastRow, 0, 39}});
        // Filling the rows between makes the ink a solid block, so each dot of the result must be
        // lit and the count is exactly width * 16.
        for (int row = 1; row < c.lastRow; ++row) {
            for (int x = 0; x < 40; ++x) {
                image.setPixel(x, row, qRgba(0, 0, 0, 255));
            }
        }
        const MarquoBitmap& result = font.bitmapWithStringImage(image);
        EXPECT_EQ(result.width(), c.width) << "ink length " << c.lastRow;
        EXPECT_EQ(dotsOn(result), c.width * 16) << "ink length " << c.lastRow;
    }
}

TEST(MarquoFont, WidthLimitCutsTheStringAtTheSameScale) {
    // 7000 wide with ink length 8: 14000 columns wanted, so only the left 5000 pixels are shown.
    const QImage image =
        inkImage(7000, 10, {{1, 0, 6999}, {9, 0, 6999}, {5, 2500, 2504}, {5, 4990, 4994}, {5, 5100, 5104}});
    MarquoFont font;
    SystemLog::Capture log;
    const MarquoBitmap& result = font.bitmapWithStringImage(image);
    EXPECT_TRUE(log.contains(QStringLiteral("Width of bitimage is over limit.")));
    ASSERT_EQ(result.width(), 10000);
    EXPECT_EQ(dotsOnInRow(result, 0, 0, 9999), 10000);
    // One pixel becomes two dots both ways, so image row 5, four below the top of the ink, lands
    // on dot row 8. Pixels 2500 to 2504 become columns 5000 to 5009 and pixels 4990 to 4994 become
    // 9980 to 9989. The mark at 5100 would start at column 10200 and is cut off.
    EXPECT_GE(dotsOnInRow(result, 8, 5000, 5009), 8);
    EXPECT_GE(dotsOnInRow(result, 8, 9980, 9989), 8);
    // If the whole 7000 pixels were squeezed into 10000 columns, the first mark would start near
    // column 3571 and show up here.
    EXPECT_EQ(dotsOnInRow(result, 8, 0, 4990) + dotsOnInRow(result, 8, 5020, 9970), 0);
}

TEST(MarquoFont, PixelIsLitOnlyAboveTheThreshold) {
    // Grey ink of alpha 100; at 16 ink rows the scaling is one to one, so the samples stay 100.
    QImage image(16, 17, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 100));
    struct Case {
        int boarder;
        int dots;
    };
    // The comparison is strict: a sample of 100 is lit over 99 but not over 100. The settings -1
    // and 255 are the extremes, where every sample or none is above the threshold.
    for (const Case c : {Case{99, 16 * 16}, Case{100, 0}, Case{-1, 16 * 16}, Case{255, 0}}) {
        MarquoFont font;
        font.setBoarder(c.boarder);
        // The threshold decides the ink range too: unlit, the image counts as blank.
        const bool lit = c.dots > 0;
        // Lit, all 17 rows are ink, so the range is 17 - 16 = 1 with length 16. Unlit, it is the
        // blank range {17, 1}.
        const MarquoFont::HeightRange expected =
            lit ? MarquoFont::HeightRange{1, 16} : MarquoFont::HeightRange{17, 1};
        EXPECT_EQ(font.heightRangeWithImage(image), expected) << "boarder " << c.boarder;
        const MarquoBitmap& result = font.bitmapWithStringImage(image);
        // 16 * 16 / 16 = 16 columns when lit, 16 * 16 / 1 = 256 when blank.
        EXPECT_EQ(result.width(), lit ? 16 : 16 * 16) << "boarder " << c.boarder;
        EXPECT_EQ(dotsOn(result), c.dots) << "boarder " << c.boarder;
    }
}

TEST(MarquoFont, InkInOneRowGivesEmptyBitmap) {
    MarquoFont font;
    // Gives the font a width beforehand, so the 0 below must come from the rendering and not from
    // the initial state. With ink in row 7 alone, last less first is 0 and there is no height to
    // scale by.
    font.setWidth(30);
    const MarquoBitmap& result = font.bitmapWithStringImage(inkImage(40, 24, {{7, 0, 39}}));
    EXPECT_EQ(result.width(), 0);
    EXPECT_EQ(result.height(), 16);
}

TEST(MarquoFont, BlankStringIsBlankAndSixteenTimesWide) {
    auto font = systemFont(kMincho);
    // Spaces take up width in the image but leave no ink, which leads to the blank range with
    // length 1.
    const MarquoBitmap& blank = font->bitmapWithString(QStringLiteral("   "));
    ASSERT_GT(font->strImage().width(), 0);
    EXPECT_EQ(blank.width(), 16 * font->strImage().width());
    EXPECT_EQ(blank.height(), 16);
    EXPECT_EQ(dotsOn(blank), 0);

    // An empty string has no width to multiply, so it gives 0 columns and not a blank bitmap.
    EXPECT_EQ(font->bitmapWithString(QString()).width(), 0);
}

TEST(MarquoFont, RendersJapaneseWithMincho) {
    auto font = systemFont(kMincho);
    ASSERT_EQ(font->fontName(), kMincho);
    const MarquoBitmap& result = font->bitmapWithString(QStringLiteral("漢字テスト"));
    EXPECT_EQ(&result, font.get());
    EXPECT_EQ(result.height(), 16);
    // Full-width glyphs are about as wide as the ink is high.
    EXPECT_GE(result.width(), 5 * 12);
    EXPECT_LE(result.width(), 5 * 22);
    // The ink fills the rows from the top to the bottom.
    EXPECT_GT(dotsOnInRow(result, 0, 0, result.width() - 1), 0);
    EXPECT_GT(dotsOnInRow(result, 15, 0, result.width() - 1), 0);
    const int on = dotsOn(result);
    // Between an eighth and a half of all dots: fewer would mean lost strokes, more would mean
    // glyphs filled in.
    EXPECT_GT(on, result.width() * 16 / 8);
    EXPECT_LT(on, result.width() * 16 / 2);
}

TEST(MarquoFont, LongStringIsCutAtTheLimit) {
    auto font = systemFont(kMincho);
    SystemLog::Capture log;
    // A thousand full-width glyphs at about 16 columns each want some 16000 columns, well over the
    // limit.
    const MarquoBitmap& result = font->bitmapWithString(QString(1000, QChar(0x6F22)));
    EXPECT_TRUE(log.contains(QStringLiteral("Width of bitimage is over limit.")));
    EXPECT_EQ(result.width(), 10000);
}

// A title of 100,000 characters shows what a title already past the cut shows, and only a
// beginning of it is measured and drawn.
TEST(MarquoFont, AHugeTitleGivesTheDotsOfAShorterOneAndIsLaidOutOnlyToTheCut) {
    const QString pattern = QStringLiteral("地震速報、津波注意報。");
    QString huge;
    while (huge.size() < 100000)
        huge += pattern;
    // 800 full-width characters are well past 10,000 columns, and short enough to be laid out whole.
    const QString shorter = huge.left(800);
    // A separate font object is needed for the reference, because expected refers into it and has
    // to outlast the second rendering.
    auto reference = systemFont(kMincho);
    const MarquoBitmap& expected = reference->bitmapWithString(shorter);
    ASSERT_EQ(expected.width(), 10000);

    auto font = systemFont(kMincho);
    // Read after the reference was rendered, so the difference covers the huge string alone.
    const std::uint64_t before = TextCut::unitsMeasured();
    const MarquoBitmap& result = font->bitmapWithString(huge);
    const std::uint64_t measured = TextCut::unitsMeasured() - before;
    ASSERT_EQ(result.width(), 10000);
    EXPECT_EQ(result.height(), 16);
    // Counts columns with at least one wrong dot, so a failure shows how much of the bitmap
    // differs.
    int differing = 0;
    for (int x = 0; x < 10000; ++x) {
        bool same = true;
        for (int y = 0; y < 16; ++y)
            same = same && result.bit(x, y) == expected.bit(x, y);
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
    // A twentieth of about 100,000 characters is some 5,000. Measuring the whole title even once
    // would exceed it.
    EXPECT_LT(measured, std::uint64_t(huge.size() / 20));
    EXPECT_LT(font->strImage().width(), 3 * MarquoBitmap::maxWidth);
}

TEST(MarquoFont, UnknownNameFallsBackToMinchoAtItsFixedSizeWithoutAttributes) {
    MarquoFont fallback;
    fallback.setUseFontx(false);
    EXPECT_TRUE(fallback.fontName().isNull());  // "HiraMinPro-W3" is not on this system
    fallback.setFontName(QStringLiteral("No Such Font Family 42"));
    EXPECT_TRUE(fallback.fontName().isNull());
    // Without a font none of these apply: not the size, expansion, obliqueness or stroke.
    fallback.setSize(40.0f);
    fallback.setExpansion(-0.2f);
    fallback.setItalic(0.3f);
    fallback.setBold(-4.0f);

    // The yardstick is Mincho at kFallbackSize with no attributes. If any of the four settings
    // above reached the fallback, the dots or the size of the string image would differ.
    auto mincho = systemFont(kMincho);
    mincho->setSize(MarquoFont::kFallbackSize);
    const QString text = QStringLiteral("新着ニュースAg");
    const QByteArray expected = MarquoBitmap::dotText(mincho->bitmapWithString(text));
    EXPECT_EQ(MarquoBitmap::dotText(fallback.bitmapWithString(text)).toStdString(), expected.toStdString());
    EXPECT_EQ(fallback.strImage().size(), mincho->strImage().size());
}

TEST(MarquoFont, ThresholdRaisedThinsLoweredThickens) {
    auto font = systemFont(kMincho);
    font->setSize(60.0f);  // scaled down to 16 rows, so the edges come out grey
    const QString text = QStringLiteral("漢字かな");
    int counts[3] = {};
    const int boarders[3] = {0, 72, 250};
    for (int i = 0; i < 3; ++i) {
        font->setBoarder(boarders[i]);
        counts[i] = dotsOn(font->bitmapWithString(text));
    }
    // Neighbouring thresholds may give equal counts when no sample lies between them, but the two
    // ends must differ, and even 250 must leave some ink.
    EXPECT_GE(counts[0], counts[1]);
    EXPECT_GE(counts[1], counts[2]);
    EXPECT_GT(counts[0], counts[2]);
    EXPECT_GT(counts[2], 0);
}

TEST(MarquoFont, SizeAndNameKeepEachOther) {
    // Checked first because an unknown family would leave fontName() null, and the failures below
    // would not tell why.
    ASSERT_TRUE(QFontDatabase::families().contains(kSans));
    MarquoFont font;
    font.setUseFontx(false);
    font.setFontName(kSans);
    font.setSize(24.0f);
    EXPECT_EQ(font.fontName(), kSans);
    EXPECT_EQ(font.size(), 24.0f);
    font.setFontName(kMincho);
    EXPECT_EQ(font.size(), 24.0f);
    EXPECT_EQ(font.fontName(), kMincho);

    // The size is the one drawn with.
    font.bitmapWithString(QStringLiteral("漢"));
    const int tall = font.strImage().height();
    font.setSize(12.0f);
    // The string has to be drawn again before the comparison, since the image height is that of a
    // finished drawing and not of the setting.
    font.bitmapWithString(QStringLiteral("漢"));
    EXPECT_EQ(font.fontName(), kMincho);
    EXPECT_LT(font.strImage().height(), tall);
    EXPECT_GE(font.strImage().height(), 12);
}

TEST(MarquoFont, ExpansionIsTheLogOfTheWidthFactor) {
    auto normal = systemFont(kMincho);
    normal->bitmapWithString(QStringLiteral("漢字漢字漢字漢字"));
    auto narrow = systemFont(kMincho);
    narrow->setExpansion(-0.2f);
    narrow->bitmapWithString(QStringLiteral("漢字漢字漢字漢字"));
    const double ratio = double(narrow->strImage().width()) / normal->strImage().width();
    // e to the power of -0.2 is 0.8187. The margin allows for image widths being whole pixels.
    EXPECT_NEAR(ratio, 0.8187, 0.02);
    EXPECT_LT(narrow->width(), normal->width());
}

// Any finite expansion renders: a width beyond what an int holds, or beyond a double, is cut to
// the limit with its log line instead of being cast first.
TEST(MarquoFont, HugeExpansionsAreCutAtTheLimit) {
    // Eight glyphs at size 16 are about 128 pixels wide. e^18 is about 66 million, which makes
    // over 8 billion and no longer fits an int. e^708 is about 3e307, and times 128 that is beyond
    // the largest double, while the largest float already makes the factor itself infinite.
    for (const float expansion : {18.0f, 708.0f, std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(expansion);
        auto font = systemFont(kMincho);
        font->setExpansion(expansion);
        SystemLog::Capture log;
        const MarquoBitmap& result = font->bitmapWithString(QStringLiteral("漢字漢字漢字漢字"));
        EXPECT_EQ(result.width(), 10000);
        EXPECT_EQ(result.height(), 16);
        EXPECT_TRUE(log.contains(QStringLiteral("Width of bitimage is over limit.")));
    }
}

TEST(MarquoFont, ConstructorTakesNameAndAttributes) {
    MarquoFont font(kMincho, 0.0f, 0.0f, -0.2f, false);
    EXPECT_EQ(font.fontName(), kMincho);
    EXPECT_EQ(font.size(), 16.0f);
    EXPECT_EQ(font.expansion(), -0.2f);
    EXPECT_FALSE(font.useFontx());
    EXPECT_EQ(font.boarder(), 72);
    EXPECT_FALSE(font.rotation());
    // The setting must also reach the fontx() object inside, which has a rotation state of its
    // own.
    font.setRotation(true);
    EXPECT_TRUE(font.fontx().isRotation());

    const MarquoFont defaults;
    EXPECT_TRUE(defaults.useFontx());
    EXPECT_EQ(defaults.size(), 16.0f);
    // Before any rendering the bitmap is 0 columns wide but already has its 16 rows.
    EXPECT_EQ(defaults.width(), 0);
    EXPECT_EQ(defaults.height(), 16);
}

TEST(MarquoFont, StrokeOutlinesOrThickensGlyphs) {
    const QString text = QStringLiteral("漢字");
    auto plain = systemFont(kMincho);
    plain->setSize(48.0f);
    const int plainDots = dotsOn(plain->bitmapWithString(text));
    auto heavy = systemFont(kMincho);
    heavy->setSize(48.0f);
    // The sign selects the kind of stroke: a negative value strokes around filled glyphs and so
    // adds dots, a positive one draws the outline only. An outline can have more or fewer dots
    // than the plain glyph, so below it only has to have some.
    heavy->setBold(-6.0f);
    EXPECT_GT(dotsOn(heavy->bitmapWithString(text)), plainDots);
    auto outlined = systemFont(kMincho);
    outlined->setSize(48.0f);
    outlined->setBold(3.0f);
    EXPECT_GT(dotsOn(outlined->bitmapWithString(text)), 0);
}

// The mean column of the lit dots of one row of the string image.
double inkCentre(const QImage& image, int row) {
    double sum = 0;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        // The same limit as the default boarder of 72, so these are the pixels the font itself
        // takes for ink.
        if (qAlpha(image.pixel(x, row)) > 72) {
            sum += x;
            ++count;
        }
    }
    // A row without ink gives -1, which cannot be the mean of real columns.
    return count ? sum / count : -1.0;
}

TEST(MarquoFont, ObliquenessLeansTheTopToTheRight) {
    struct Case {
        float italic;
        double minLean;
        double maxLean;
    };
    for (const Case c : {Case{0.0f, -1.5, 1.5}, Case{0.4f, 8.0, 30.0}}) {
        auto font = systemFont(kSans);
        font->setSize(48.0f);
        font->setItalic(c.italic);
        font->bitmapWithString(QStringLiteral("l   "));  // room on the right for the leaning top
        const QImage& image = font->strImage();
        const MarquoFont::HeightRange ink = font->heightRangeWithImage(image);
        // Turns the upward range back into rows from the top. With ink in rows 10 to 45 of a
        // 60-row image the range is {15, 35}, so top is 60 - 15 - 35 = 10 and bottom is 60 - 15 -
        // 1 = 44, the last row inside the range.
        const int top = image.height() - ink.location - ink.length;
        const int bottom = image.height() - ink.location - 1;
        // Measured one row inside each end, since the outermost rows may be only faintly inked. A
        // positive lean means that the top lies further right.
        const double lean = inkCentre(image, top + 1) - inkCentre(image, bottom - 1);
        EXPECT_GE(lean, c.minLean) << "italic " << c.italic;
        EXPECT_LE(lean, c.maxLean) << "italic " << c.italic;
    }
}

TEST(MarquoFont, StrokedGlyphsKeepTheSizeOfPlainOnes) {
    // A hair-thin stroke over the filled glyphs must land where the plain glyphs do.
    const QString text = QStringLiteral("漢字");
    auto plain = systemFont(kMincho);
    plain->setSize(48.0f);
    plain->bitmapWithString(text);
    const MarquoFont::HeightRange plainInk = plain->heightRangeWithImage(plain->strImage());
    auto stroked = systemFont(kMincho);
    stroked->setSize(48.0f);
    stroked->setBold(-0.5f);
    stroked->bitmapWithString(text);
    // Must hold before the ranges are compared: locations count from the bottom of the image and
    // mean the same place only in images of equal height.
    ASSERT_EQ(stroked->strImage().size(), plain->strImage().size());
    const MarquoFont::HeightRange strokedInk = stroked->heightRangeWithImage(stroked->strImage());
    EXPECT_NEAR(strokedInk.location, plainInk.location, 1);
    EXPECT_NEAR(strokedInk.length, plainInk.length, 2);
    EXPECT_NEAR(stroked->width(), plain->width(), 4);
}

TEST(MarquoFont, FontxRenderLeavesTheReceiverAlone) {
    auto font = systemFont(kMincho);
    font->bitmapWithString(QStringLiteral("漢字"));
    const int width = font->width();
    // Copies of the width and the dots are taken before the switch, to compare with the font's
    // state after the second rendering.
    const QByteArray dots = MarquoBitmap::dotText(*font);
    font->setUseFontx(true);
    const MarquoBitmap& result = font->bitmapWithString(QStringLiteral("A漢"));
    // With fontx on, the result is a different bitmap from the receiver, 8 columns for the
    // half-width A plus 16 for the full-width character. The receiver still holds the earlier
    // drawing.
    EXPECT_NE(&result, font.get());
    EXPECT_EQ(result.width(), 8 + 16);
    EXPECT_EQ(font->width(), width);
    EXPECT_EQ(MarquoBitmap::dotText(*font), dots);
}

TEST(MarquoFont, RendersOnWorkerThreads) {
    // The display, title and transfer threads each render with a font object of their own.
    const QString text = QStringLiteral("東京で初雪 Snow");
    // Rendered once on the main thread before the others start. The temporary font lives to the
    // end of the statement, long enough for dotText to read the bitmap inside it.
    const QByteArray expected = MarquoBitmap::dotText(systemFont(kMincho)->bitmapWithString(text));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads share only text and expected, which they read, and the atomic counter.
        // Everything is captured by reference, so all threads must be joined before these locals
        // go out of scope.
        threads.emplace_back([&] {
            auto font = systemFont(kMincho);
            for (int i = 0; i < 20; ++i) {
                if (MarquoBitmap::dotText(font->bitmapWithString(text)) != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads with 20 renderings each make 80 comparisons. They are counted and judged here,
    // after the join.
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace

// Drawing text and using QFontDatabase need a QGuiApplication; a QCoreApplication does not set up
// fonts.
int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
