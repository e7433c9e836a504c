/*
 * Checks how FONTX2 font files are parsed and how text becomes a 16-row bitmap, using both the
 * shipped fonts and small files built in memory. The builders give each glyph bytes derived from
 * its index, so a test can tell from one byte which glyph a lookup returned. These files go into a
 * temporary directory, replace the fonts a renderer got at construction, and are then read back
 * through code lookups or rendered strings. Parsed files and the report of a missing white square
 * are shared across renderers in the process, so tests that count log lines load their fonts first
 * and then open the capture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/ResourceLocator.h"
#include "platform/SystemLog.h"
#include "render/FontxFile.h"
#include "render/MarquoBitmap.h"
#include "render/MarquoFontx.h"
#include "support/TempHome.h"

namespace {

// EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
// void. If the file does not open, the failure is recorded and the result is empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A fatal failure here leaves only this helper; the calling test goes on. The QFile destructor
// flushes and closes the file on return, so a caller can load it at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Builds the 17 bytes both layouts start with: 6 of signature, 8 of name, then width, height and
// code type. leftJustified pads but does not shorten, so a name over 8 characters would shift
// every later field.
QByteArray header(const QByteArray& name, int width, int codeType) {
    QByteArray bytes = QByteArray("FONTX2") + name.leftJustified(8, ' ');
    bytes += static_cast<char>(width);
    bytes += static_cast<char>(16);
    bytes += static_cast<char>(codeType);
    return bytes;
}

// Low byte first: 0x8140 is written as 0x40, 0x81.
void appendWord(QByteArray& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

// A full-width file with the given blocks; glyph i carries i in its first byte and 0xFF in its last.
QByteArray wordFont(const QList<std::pair<int, int>>& blocks) {
    QByteArray bytes = header("TESTMK16", 16, 1);
    // The block count is a single byte at offset 17, so the table starts at 18 and the glyphs at
    // 18 + 4 * blocks.
    bytes += static_cast<char>(blocks.size());
    int glyphs = 0;
    for (const auto& [start, end] : blocks) {
        appendWord(bytes, start);
        appendWord(bytes, end);
        // Both ends belong to the block: 0x8140 to 0x817E is 63 glyphs, not 62.
        glyphs += end - start + 1;
    }
    for (int i = 0; i < glyphs; ++i) {
        QByteArray glyph(32, '\0');
        // The index runs on across blocks, so this byte is the glyph's position in the whole file.
        // It is unique only up to 256 glyphs, and at() on a plain char reads as expected only up
        // to 127; the blocks used here give at most 108 glyphs.
        glyph[0] = static_cast<char>(i);
        glyph[31] = static_cast<char>(0xFF);
        bytes += glyph;
    }
    return bytes;
}

// A half-width file whose glyph c has c in every row.
QByteArray byteFont() {
    QByteArray bytes = header("TESTHN16", 8, 0);
    // There is no block table in this layout: glyph c starts at 17 + 16 * c, and the file is 17 +
    // 256 * 16 = 4113 bytes long.
    for (int c = 0; c < 256; ++c)
        bytes += QByteArray(16, static_cast<char>(c));
    return bytes;
}

// Copies the viewed bytes into an array that can be compared by content and printed when an
// expectation fails.
QByteArray glyphBytes(QByteArrayView view) {
    return view.toByteArray();
}

// The dots of columns [first, first + width) of a bitmap, row by row.
QByteArray dots(const MarquoBitmap& bitmap, int first, int width) {
    // One character per dot, so two areas compare as plain strings of 16 * width characters and
    // the ink can be counted with count('o').
    QByteArray out;
    for (int y = 0; y < 16; ++y)
        for (int x = first; x < first + width; ++x)
            out += bitmap.bit(x, y) ? 'o' : '.';
    return out;
}

// A bitmap without columns counts as blank too, so this says nothing about the width.
bool isBlank(const MarquoBitmap& bitmap) {
    for (int x = 0; x < bitmap.width(); ++x)
        for (int y = 0; y < 16; ++y)
            if (bitmap.bit(x, y))
                return false;
    return true;
}

// Renders into a bitmap of exactly one glyph so it can be compared with rotateLeft90.
std::unique_ptr<MarquoBitmap> glyph(MarquoFontx& fontx, const QString& character) {
    auto bitmap = fontx.bitmapWithString(character);
    EXPECT_EQ(bitmap->height(), 16);
    return bitmap;
}

// Members are initialised in declaration order: home exists before the two paths are asked of
// ResourceLocator, and it is destroyed after everything declared below it. Each test gets its own
// directory, so equal file names in two tests are different paths.
class MarquoFontxTest : public ::testing::Test {
protected:
    TempHome home;
    QTemporaryDir dir;
    QString byteFontPath = ResourceLocator::path(QString::fromLatin1(MarquoFontx::kByteFontFileName));
    QString wordFontPath = ResourceLocator::path(QString::fromLatin1(MarquoFontx::kWordFontFileName));
    QString tempPath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(MarquoFontxTest, LoadsTheShippedFonts) {
    MarquoFontx fontx;
    EXPECT_EQ(fontx.fontName(), QStringLiteral("SHNMK16"));
    EXPECT_EQ(fontx.fontSize(), QSizeF(16, 16));
    EXPECT_GT(fontx.blockCountValue(), 1);
    // The white square has to be in the table: it stands in for every unknown character.
    EXPECT_GE(fontx.fontAreaWithCode(MarquoFontx::kWhiteSquareCode), 0);
}

TEST_F(MarquoFontxTest, HalfWidthGlyphsComeFromTheirOffsetInTheFile) {
    const QByteArray file = readAll(byteFontPath);
    // Glyph 0x41 starts at 17 + 65 * 16 = 1057, right after the header and the 65 glyphs before
    // it.
    auto fileGlyph = [&](int code) { return file.mid(17 + code * 16, 16); };
    struct Case {
        QString text;
        quint16 code;
        int glyph;
    };
    const Case cases[] = {
        {QStringLiteral("A"), 0x41, 0x41},
        {QStringLiteral("ｱ"), 0xB100, 0xB1},  // half-width katakana: one Shift-JIS byte
        {QString(QChar(0xA5)), 0xA5, 0xA5},   // below 256 the unit itself, not the yen of the big font
    };
    MarquoFontx fontx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A half-width katakana byte arrives in the high half of the code: 0xB100 has to select
        // glyph 0xB1, while codes below 256 are the glyph index themselves.
        const quint16 code = MarquoFontx::sjisWithUnichar(c.text.at(0).unicode());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(glyphBytes(fontx.fontDataWithSJIS(code)), fileGlyph(c.glyph));
        auto bitmap = fontx.bitmapWithString(c.text);
        ASSERT_EQ(bitmap->width(), 8);
        // The top bit of a row byte is the leftmost dot. A negative char does no harm, since the
        // shift is masked down to one bit.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(bitmap->bit(x, y), (fileGlyph(c.glyph).at(y) >> (7 - x)) & 1) << x << "," << y;
    }
    // The real "A" has ink.
    EXPECT_FALSE(isBlank(*fontx.bitmapWithString(u"A")));
}

TEST_F(MarquoFontxTest, JapaneseTextUsesTheFullWidthFont) {
    MarquoFontx fontx;
    auto bitmap = fontx.bitmapWithString(u"漢字A");
    // Two full-width glyphs and one half-width glyph: 16 + 16 + 8.
    ASSERT_EQ(bitmap->width(), 40);
    EXPECT_NE(dots(*bitmap, 0, 16), dots(*bitmap, 16, 16));
    EXPECT_NE(dots(*bitmap, 0, 16).count('o'), 0);
    EXPECT_EQ(MarquoFontx::sjisWithUnichar(u'漢'), 0x8ABF);
    const QByteArray kan = glyphBytes(fontx.fontDataWithSJIS(0x8ABF));
    ASSERT_EQ(kan.size(), 32);
    // A full-width row is two bytes, left half first. Without the unsigned casts a right-hand byte
    // of 0x80 or more would be sign-extended and overwrite the left half with ones.
    for (int y = 0; y < 16; ++y) {
        const int row =
            (static_cast<unsigned char>(kan.at(2 * y)) << 8) | static_cast<unsigned char>(kan.at(2 * y + 1));
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(bitmap->bit(x, y), (row >> (15 - x)) & 1) << x << "," << y;
    }
}

TEST_F(MarquoFontxTest, CharactersWithoutShiftJisBecomeWhiteSquares) {
    MarquoFontx fontx;
    SystemLog::Capture log;
    const QString emoji = QStringLiteral("😀");
    // The emoji is a surrogate pair. Each UTF-16 unit is converted on its own, so one visible
    // character gives two squares and 32 columns.
    ASSERT_EQ(emoji.size(), 2);
    EXPECT_EQ(MarquoFontx::sjisWithUnichar(emoji.at(0).unicode()), 0x81A0);
    EXPECT_EQ(MarquoFontx::sjisWithUnichar(emoji.at(1).unicode()), 0x81A0);
    auto bitmap = fontx.bitmapWithString(emoji);
    ASSERT_EQ(bitmap->width(), 32);
    auto square = fontx.bitmapWithString(u"□");
    EXPECT_EQ(dots(*bitmap, 0, 16), dots(*square, 0, 16));
    EXPECT_EQ(dots(*bitmap, 16, 16), dots(*square, 0, 16));
    EXPECT_NE(dots(*square, 0, 16).count('o'), 0);
    // The conversion already yields the code of the square, which the shipped font contains, so no
    // lookup fails and nothing is reported.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(MarquoFontxTest, RotationTurnsFullWidthGlyphsExceptTheUprightOnes) {
    MarquoFontx upright;
    MarquoFontx turned;
    turned.setRotation(true);
    struct Case {
        QString character;
        bool turns;
    };
    const Case cases[] = {
        {QStringLiteral("漢"), true},  {QStringLiteral("「"), false},
        {QStringLiteral("ー"), false}, {QStringLiteral("A"), false},  // half-width glyphs never turn
        {QStringLiteral("ｱ"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        auto plain = glyph(upright, c.character);
        auto rendered = glyph(turned, c.character);
        ASSERT_EQ(rendered->width(), plain->width());
        if (c.turns) {
            auto expected = plain->rotateLeft90();
            ASSERT_TRUE(expected);
            EXPECT_EQ(dots(*rendered, 0, 16), dots(*expected, 0, 16));
            // Guards the comparison above: for a glyph that looks the same after a quarter turn, a
            // renderer that ignored the rotation would pass as well.
            EXPECT_NE(dots(*rendered, 0, 16), dots(*plain, 0, 16));
        } else {
            EXPECT_EQ(dots(*rendered, 0, plain->width()), dots(*plain, 0, plain->width()));
        }
    }
    // Each glyph turns on its own; the next one starts at its own column.
    auto pair = turned.bitmapWithString(u"漢「");
    EXPECT_EQ(dots(*pair, 0, 16), dots(*glyph(turned, QStringLiteral("漢")), 0, 16));
    // The bracket is compared with the unrotated renderer because it stays upright even beside a
    // turned glyph.
    EXPECT_EQ(dots(*pair, 16, 16), dots(*glyph(upright, QStringLiteral("「")), 0, 16));
}

TEST_F(MarquoFontxTest, UprightExceptions) {
    // 0x00FF here and 0x0100 in the list below pin the boundary: units under 256 stay upright, and
    // from there on only particular characters do.
    const char16_t upright[] = {0xFF5F, 0x300C, 0x3017, 0x2018, 0x301F, 0x2192, 0x261E,
                                0x2935, 0x30FC, 0x2016, 0x2020, 0x30FB, 0x00FF, u'A'};
    for (char16_t unit : upright)
        EXPECT_FALSE(MarquoFontx::isKanji(QStringView(&unit, 1))) << std::hex << int{unit};
    const char16_t turning[] = {0x0100, u'漢', u'あ', u'ア', 0x3001, 0x25A1, 0x2015};
    for (char16_t unit : turning)
        EXPECT_TRUE(MarquoFontx::isKanji(QStringView(&unit, 1))) << std::hex << int{unit};
}

TEST_F(MarquoFontxTest, CodeBlocksLocateGlyphs) {
    // The gap at 0x817F separates the two blocks of 63 and 45 glyphs. The second one holds the
    // white square 0x81A0 at 63 + (0x81A0 - 0x8180) = 95.
    writeFile(tempPath("blocks.fnt"), wordFont({{0x8140, 0x817E}, {0x8180, 0x81AC}}));
    MarquoFontx fontx;
    fontx.loadWordFontWithPath(tempPath("blocks.fnt"));
    EXPECT_EQ(fontx.fontName(), QStringLiteral("TESTMK16"));
    EXPECT_EQ(fontx.blockCountValue(), 2);
    EXPECT_EQ(fontx.offsetWithArea(0), 0);
    // An area's offset is the number of glyphs in the areas before it, so it does not count the
    // codes in the gap.
    EXPECT_EQ(fontx.offsetWithArea(1), 63);
    EXPECT_EQ(fontx.startCodeWithArea(1), 0x8180);
    EXPECT_EQ(fontx.fontAreaWithCode(0x817E), 0);
    EXPECT_EQ(fontx.fontAreaWithCode(0x817F), -1);
    EXPECT_EQ(fontx.fontAreaWithCode(0x81A0), 1);
    EXPECT_EQ(fontx.fontDataWithSJIS(0x81A0).at(0), 95);
    EXPECT_EQ(fontx.fontDataWithSJIS(0x8141).at(0), 1);
    EXPECT_EQ(fontx.fontDataWithSJIS(0x8180).at(0), 63);

    SystemLog::Capture log;
    EXPECT_EQ(fontx.fontDataWithSJIS(0x889F).at(0), 95);  // unknown: the white square
    EXPECT_TRUE(log.contains(QStringLiteral("889f is unknown charactor")));
    log.clear();
    // Valid areas are 0 and 1. One past the end and a negative index both give no value and a log
    // line, not a read outside the table.
    EXPECT_FALSE(fontx.startCodeWithArea(2).has_value());
    EXPECT_FALSE(fontx.offsetWithArea(-1).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("startCodeWithArea:fontArea error")));
    EXPECT_TRUE(log.contains(QStringLiteral("offsetWithArea:fontArea error")));
}

TEST_F(MarquoFontxTest, LongTextIsCutAtTheLastColumn) {
    MarquoFontx fontx;
    // 700 glyphs would need 11200 columns, more than the limit of 10000.
    const QString text(700, QChar(u'漢'));
    auto bitmap = fontx.bitmapWithString(text);
    EXPECT_EQ(bitmap->width(), 10000);
    EXPECT_EQ(bitmap->height(), 16);
    // 10000 / 16 is exactly 625, so the last glyph starts at column 9984 and must be drawn whole.
    EXPECT_EQ(dots(*bitmap, 9984, 16), dots(*bitmap, 0, 16));

    const QString mixed = QStringLiteral("A漢ｱ");
    EXPECT_EQ(fontx.bitmapWithString(mixed)->width(), 8 + 16 + 8);
    EXPECT_EQ(fontx.bitmapWithString(QString())->width(), 0);
}

// The glyphs past the last column are not looked up: a huge title of characters the font
// lacks reports each of the 625 that fit, not its 100,000.
TEST_F(MarquoFontxTest, AHugeTitleLooksUpOnlyTheGlyphsUpToTheLastColumn) {
    writeFile(tempPath("blocks.fnt"), wordFont({{0x8140, 0x817E}, {0x8180, 0x81AC}}));
    MarquoFontx fontx;
    fontx.loadWordFontWithPath(tempPath("blocks.fnt"));
    SystemLog::Capture log;
    // The character's code 0x8ABF lies past the last block, so each lookup fails and falls back to
    // the square. As the square is present, each failure writes exactly one line.
    const auto bitmap = fontx.bitmapWithString(QString(100000, QChar(u'漢')));
    EXPECT_EQ(bitmap->width(), 10000);
    EXPECT_EQ(log.lines(), QStringList(10000 / 16, QStringLiteral("8abf is unknown charactor")));
}

TEST_F(MarquoFontxTest, MissingFontFilesDrawBlankGlyphs) {
    MarquoFontx fontx;
    // Loading a missing file does not keep the previous font: the fonts from the constructor are
    // replaced by empty ones.
    fontx.loadByteFontWithPath(tempPath("absent.FNT"));
    fontx.loadWordFontWithPath(tempPath("absent.fnt"));
    EXPECT_EQ(fontx.fontName(), QString());
    EXPECT_EQ(fontx.fontSize(), QSizeF(0, 0));
    EXPECT_EQ(fontx.blockCountValue(), 0);
    SystemLog::Capture log;
    auto bitmap = fontx.bitmapWithString(u"A漢ｱ😀");
    // Glyph widths do not depend on the font data. Blank glyphs take their usual columns, with 32
    // for the two halves of the emoji.
    EXPECT_EQ(bitmap->width(), 8 + 16 + 8 + 32);
    EXPECT_TRUE(isBlank(*bitmap));
    EXPECT_TRUE(log.contains(QStringLiteral("8abf is unknown charactor")));

    fontx.loadWordFontWithPath(dir.path());  // a folder is no font
    EXPECT_EQ(fontx.blockCountValue(), 0);
}

TEST_F(MarquoFontxTest, TruncatedFontFilesDrawBlankGlyphsPastTheirEnd) {
    // Half-width data ends inside glyph 0x41; full-width data ends inside glyph 95, the white square.
    writeFile(tempPath("short.FNT"), byteFont().left(17 + 0x41 * 16 + 5));
    const QByteArray word = wordFont({{0x8140, 0x817E}, {0x8180, 0x81AC}});
    // 18 bytes of header and count, 8 for two table entries, 95 whole glyphs and 7 bytes of the
    // next one.
    writeFile(tempPath("short.fnt"), word.left(18 + 8 + 95 * 32 + 7));
    MarquoFontx fontx;
    fontx.loadByteFontWithPath(tempPath("short.FNT"));
    fontx.loadWordFontWithPath(tempPath("short.fnt"));

    EXPECT_EQ(fontx.fontDataWithSJIS(0x40).at(3), 0x40);
    // A partly present glyph is dropped as a whole: its five existing rows of 0x41 must not show
    // up.
    EXPECT_EQ(glyphBytes(fontx.fontDataWithSJIS(0x41)), QByteArray(16, '\0'));
    // 63 + (0x819F - 0x8180) = 94, the last complete glyph.
    EXPECT_EQ(fontx.fontDataWithSJIS(0x819F).at(0), 94);
    EXPECT_EQ(glyphBytes(fontx.fontDataWithSJIS(0x81A0)), QByteArray(32, '\0'));
    // The letters lie at or past the cut in the half-width file. The square and both emoji halves
    // all use the truncated glyph 95.
    auto bitmap = fontx.bitmapWithString(u"AB□😀");
    EXPECT_EQ(bitmap->width(), 8 + 8 + 16 + 32);
    EXPECT_TRUE(isBlank(*bitmap));

    // Files cut inside the header or the block table.
    const struct {
        // The cuts fall before the signature, inside the name, after a count byte that promises
        // two blocks, and in the middle of the second table entry.
        const char* name;
        QByteArray bytes;
    } cuts[] = {
        {"empty.fnt", QByteArray()},
        {"name.fnt", word.left(10)},
        {"count.fnt", word.left(18)},
        {"table.fnt", word.left(18 + 6)},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        writeFile(tempPath(cut.name), cut.bytes);
        fontx.loadWordFontWithPath(tempPath(cut.name));
        // The same bytes are also read as a half-width font. The longest cut is 24 bytes, far
        // short of glyph "A" at 1057, so both characters must come out blank.
        fontx.loadByteFontWithPath(tempPath(cut.name));
        SystemLog::Capture quiet;
        EXPECT_TRUE(isBlank(*fontx.bitmapWithString(u"漢A")));
        // The promised count of two must not survive the cut: at most the one complete entry may
        // be counted.
        EXPECT_LE(fontx.blockCountValue(), 1);
    }
}

TEST_F(MarquoFontxTest, BlockTableWithoutTheWhiteSquareDrawsBlank) {
    writeFile(tempPath("nosquare.fnt"), wordFont({{0x8140, 0x817E}}));
    MarquoFontx fontx;
    fontx.loadWordFontWithPath(tempPath("nosquare.fnt"));
    SystemLog::Capture log;
    // Neither the code nor its replacement 0x81A0 is in the only block, so the fallback ends in 32
    // zero bytes. The capture is opened before this first lookup because the report is not
    // repeated for the same file.
    EXPECT_EQ(glyphBytes(fontx.fontDataWithSJIS(0x889F)), QByteArray(32, '\0'));
    auto bitmap = fontx.bitmapWithString(u"漢");
    EXPECT_EQ(bitmap->width(), 16);
    EXPECT_TRUE(isBlank(*bitmap));
    EXPECT_TRUE(log.contains(QStringLiteral("startCodeWithArea:fontArea error")));
}

// Without the white square every character the font lacks would write three system log lines;
// they are written once per font file and process, whichever renderer shows the text.
TEST_F(MarquoFontxTest, AMissingWhiteSquareIsReportedOncePerFontFile) {
    writeFile(tempPath("nosquare.fnt"), wordFont({{0x8140, 0x817E}}));
    writeFile(tempPath("another.fnt"), wordFont({{0x8140, 0x817E}}));
    MarquoFontx first;
    MarquoFontx second;
    MarquoFontx third;
    first.loadWordFontWithPath(tempPath("nosquare.fnt"));
    second.loadWordFontWithPath(tempPath("nosquare.fnt"));
    third.loadWordFontWithPath(tempPath("another.fnt"));
    // The first line names the first character that failed. Both texts that trigger a report start
    // with the same character, so one list serves for both files.
    const QStringList report = {QStringLiteral("8abf is unknown charactor"),
                                QStringLiteral("startCodeWithArea:fontArea error"),
                                QStringLiteral("offsetWithArea:fontArea error")};

    SystemLog::Capture log;
    EXPECT_TRUE(isBlank(*first.bitmapWithString(u"漢字漢")));
    EXPECT_TRUE(isBlank(*second.bitmapWithString(u"字漢")));
    // Five failed lookups in two renderers leave just the three lines of the first one.
    EXPECT_EQ(log.lines(), report);
    log.clear();
    EXPECT_TRUE(isBlank(*third.bitmapWithString(u"漢字")));
    EXPECT_EQ(log.lines(), report) << "another file is reported on its own";
    log.clear();
    // A font that has the white square still names every character it lacks.
    MarquoFontx shipped;
    // The same code twice gives two lines: the once-per-file limit does not apply when the square
    // exists.
    shipped.fontDataWithSJIS(0xEAA5);
    shipped.fontDataWithSJIS(0xEAA5);
    EXPECT_EQ(log.lines(), QStringList(2, QStringLiteral("eaa5 is unknown charactor")));
}

TEST_F(MarquoFontxTest, FontFilesAreReadOncePerProcess) {
    writeFile(tempPath("once.FNT"), byteFont());
    MarquoFontx first;
    MarquoFontx second;
    first.loadByteFontWithPath(tempPath("once.FNT"));
    second.loadByteFontWithPath(tempPath("once.FNT"));
    // Equal addresses, not just equal bytes, show that both renderers view the same loaded data.
    EXPECT_EQ(first.fontDataWithSJIS('A').data(), second.fontDataWithSJIS('A').data());
    EXPECT_EQ(first.fontDataWithSJIS('A').at(0), 'A');

    // Each renderer keeps its own fields: loading another file into one leaves the other alone.
    second.loadByteFontWithPath(tempPath("absent.FNT"));
    EXPECT_EQ(first.fontDataWithSJIS('A').at(0), 'A');
    EXPECT_EQ(glyphBytes(second.fontDataWithSJIS('A')), QByteArray(16, '\0'));

    // A file rewritten with other contents is read again.
    QByteArray changed = byteFont();
    // One extra glyph makes the file longer, 257 glyphs instead of 256, while the first 256 stay
    // as they were.
    changed.append(QByteArray(16, '\x7f'));
    writeFile(tempPath("once.FNT"), changed);
    MarquoFontx third;
    third.loadByteFontWithPath(tempPath("once.FNT"));
    EXPECT_EQ(third.fontDataWithSJIS(256 - 1).at(0), '\xff');
    // Glyph 255 is 0xFF in both versions, so it is this size that shows the new contents were
    // read. The loader keeps the glyph beyond index 255.
    EXPECT_EQ(FontxFile::load(tempPath("once.FNT"), FontxFile::Layout::SingleByte)->glyphs.size(), 257 * 16);
}

}  // namespace
