/*
 * Checks the two bitmap font files that the programs ship, and the converter that makes such files
 * from PCF fonts. The first three tests read the shipped files through ResourceLocator and take
 * them apart with the byte helpers here. The last one runs the converter, compares its half-width
 * output with the shipped file and tries its error paths. The half-width file is indexed directly
 * by character code, while the full-width one needs a search through a table of code ranges, which
 * FullWidthFile does.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/ResourceLocator.h"
#include "platform/ShiftJis.h"
#include "support/ProgramRun.h"

namespace {

const QString kConverter = QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-fontconv/orvanta-fontconv");
// The converter test needs this font installed at this path; the converter gets it still gzipped.
const QString kHalfWidthPcf = QStringLiteral("/usr/share/fonts/X11/misc/shnm8x16r.pcf.gz");
const QString kFullWidthPcf = QStringLiteral("/usr/share/fonts/X11/misc/shnmk16.pcf.gz");

// A file that cannot be opened fails the test but does not stop it: the caller goes on with an
// empty array. ASSERT_TRUE is no option in a function that returns a value.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Plain char may be signed; without the cast a byte such as 0x81 could come out as -127 and spoil
// the words built from it.
int byteAt(const QByteArray& bytes, qsizetype offset) {
    return static_cast<unsigned char>(bytes.at(offset));
}

// Low byte first: 0x40 0x81 in the file reads as 0x8140.
int wordAt(const QByteArray& bytes, qsizetype offset) {
    return byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8;
}

// Dots of one glyph as text rows, "o" for ink.
QList<QByteArray> rows(const QByteArray& glyph, int bytesPerRow) {
    QList<QByteArray> out;
    for (int y = 0; y < 16; ++y) {
        QByteArray row;
        // The leftmost dot is the top bit. With one byte per row, 0x7C becomes ".ooooo.."; with
        // two, x = 9 looks at bit 0x40 of the second byte.
        for (int x = 0; x < bytesPerRow * 8; ++x)
            row += (byteAt(glyph, y * bytesPerRow + x / 8) & (0x80 >> (x % 8))) ? 'o' : '.';
        out.append(row);
    }
    return out;
}

// A run of consecutive codes, both ends included. The offset counts the glyphs of the blocks
// before it, because the table itself stores just the two codes.
struct Block {
    int start;
    int end;
    int offset;
};

// Byte 17 holds the number of blocks, the table of four bytes per block starts at byte 18, and the
// glyphs of 32 bytes follow it back to back.
struct FullWidthFile {
    QByteArray bytes;
    QList<Block> blocks;
    int glyphs = 0;

    explicit FullWidthFile(QByteArray data) : bytes(std::move(data)) {
        const int count = byteAt(bytes, 17);
        for (int i = 0; i < count; ++i) {
            const Block block{wordAt(bytes, 18 + 4 * i), wordAt(bytes, 20 + 4 * i), glyphs};
            // Both ends count, hence the + 1: 0x8140 to 0x817E is 63 glyphs, so the second block
            // gets offset 63. The block has to take the running total before this line raises it.
            glyphs += block.end - block.start + 1;
            blocks.append(block);
        }
    }
    // The glyph of a code, or empty when no block holds it.
    QByteArray glyph(int code) const {
        // For 0x8142 in a first block starting at 0x8140 the index is 0 + 2, so its 32 bytes begin
        // 64 bytes after the table. A code in a gap between blocks falls through to the empty
        // result.
        for (const Block& block : blocks)
            if (block.start <= code && code <= block.end)
                return bytes.mid(18 + 4 * blocks.size() + (block.offset + code - block.start) * 32, 32);
        return {};
    }
};

TEST(FontConverter, HalfWidthFileHasAFontx2HeaderAndPlacedGlyphs) {
    const QByteArray file = readAll(ResourceLocator::path(QStringLiteral("SHNHN16.FNT")));
    // 17 header bytes and 256 glyphs of 16 one-byte rows make 4113. A wrong length ends the test,
    // since the offsets below rely on it.
    ASSERT_EQ(file.size(), 17 + 256 * 16);
    EXPECT_EQ(file.left(6), QByteArray("FONTX2"));
    EXPECT_EQ(file.mid(6, 8), QByteArray("SHNHN16 "));
    EXPECT_EQ(byteAt(file, 14), 8);
    EXPECT_EQ(byteAt(file, 15), 16);
    EXPECT_EQ(byteAt(file, 16), 0);

    // 'A' is code 65, so its rows start at byte 17 + 65 * 16 = 1057.
    auto glyph = [&](int code) { return rows(file.mid(17 + code * 16, 16), 1); };
    EXPECT_EQ(glyph(' ').join().count('o'), 0);
    // "A": apex near the top, wide legs, nothing under the baseline.
    const QList<QByteArray> a = glyph('A');
    EXPECT_EQ(a[0], "........");
    EXPECT_EQ(a[1].count('o'), 1);
    EXPECT_EQ(a[9], ".ooooo..");
    EXPECT_EQ(a[13], "o.....o.");
    EXPECT_EQ(a[14] + a[15], "................");
    // "g" descends into the bottom row, so the baseline sits where the font puts it.
    EXPECT_GT(glyph('g')[15].count('o'), 0);
    // JIS X 0201: half-width katakana from 0xA1.
    EXPECT_GT(glyph(0xB1).join().count('o'), 0);
}

TEST(FontConverter, FullWidthFileHasOneBlockPerRunOfShiftJisCodes) {
    const FullWidthFile file(readAll(ResourceLocator::path(QStringLiteral("shnmk16.fnt"))));
    ASSERT_GT(file.bytes.size(), 18);
    EXPECT_EQ(file.bytes.left(6), QByteArray("FONTX2"));
    EXPECT_EQ(file.bytes.mid(6, 8), QByteArray("SHNMK16 "));
    EXPECT_EQ(byteAt(file.bytes, 14), 16);
    EXPECT_EQ(byteAt(file.bytes, 15), 16);
    EXPECT_EQ(byteAt(file.bytes, 16), 1);
    ASSERT_FALSE(file.blocks.isEmpty());
    // Ties the table to the data: a wrong end code or a missing glyph changes one side and not the
    // other.
    EXPECT_EQ(file.bytes.size(), 18 + 4 * file.blocks.size() + 32 * file.glyphs);
    EXPECT_GE(file.glyphs, 6800);  // the whole of JIS X 0208

    EXPECT_EQ(file.blocks.first().start, 0x8140);
    EXPECT_EQ(file.blocks.first().end, 0x817E);  // 0x817F is no Shift-JIS code
    for (qsizetype i = 0; i < file.blocks.size(); ++i) {
        const Block& block = file.blocks.at(i);
        EXPECT_LE(block.start, block.end);
        if (i > 0) {
            // This also forces the blocks to ascend without overlap. After 0x817E the next may
            // start at 0x8180, but not at 0x817F, which would have continued the same run.
            EXPECT_GT(block.start, file.blocks.at(i - 1).end + 1) << "runs are maximal";
        }
        for (int code : {block.start, block.end}) {
            QByteArray bytes;
            // Shift-JIS text has its lead byte first, the reverse of the byte order in the block
            // table.
            bytes.append(static_cast<char>(code >> 8)).append(static_cast<char>(code & 0xFF));
            const QString text = ShiftJis::decode(bytes);
            ASSERT_EQ(text.size(), 1) << std::hex << code;
            EXPECT_NE(text.at(0), QChar::ReplacementCharacter) << std::hex << code;
        }
    }
}

TEST(FontConverter, JisRowsLandOnTheirShiftJisCodes) {
    const FullWidthFile file(readAll(ResourceLocator::path(QStringLiteral("shnmk16.fnt"))));
    // The gaps of JIS X 0208 must fall exactly where Shift-JIS puts them.
    struct Case {
        int code;
        bool present;
    };
    // Pairs such as 0x84BE and 0x84BF sit on either side of an edge, so a table shifted by one
    // code fails at one of them.
    const Case cases[] = {
        {0x81A0, true},                   // □
        {0x84BE, true},                   // last box-drawing piece
        {0x84BF, false},                  // rest of row 8 unassigned
        {0x889F, true},                   // 亜, first kanji
        {0x889E, false},                  // rest of row 15 empty
        {0x9872, true},                   // 腕, last of level 1
        {0x9873, false}, {0x8ABF, true},  // 漢
        {0xEAA4, true},                   // 熙, the last code
        {0xEAA5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!file.glyph(c.code).isEmpty(), c.present) << std::hex << c.code;

    // The white square: a full outline, hollow inside.
    const QList<QByteArray> square = rows(file.glyph(0x81A0), 2);
    int fullRows = 0;
    int hollowRows = 0;
    for (const QByteArray& row : square) {
        // The long rows are the top and bottom edges; the rows between show just the two sides.
        // Blank margin rows count as neither.
        if (row.count('o') >= 10)
            ++fullRows;
        else if (row.count('o') == 2)
            ++hollowRows;
    }
    EXPECT_EQ(fullRows, 2);
    EXPECT_GE(hollowRows, 8);
}

TEST(FontConverter, ConverterRunsReproduceTheShippedFilesAndReportErrors) {
    QTemporaryDir dir;
    const QString half = dir.filePath(QStringLiteral("half.fnt"));
    const ProgramRun converted = runProgram(kConverter, {QStringLiteral("single"), kHalfWidthPcf, half});
    EXPECT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    // Compared before the failing runs, two of which name the same output path.
    EXPECT_EQ(readAll(half), readAll(ResourceLocator::path(QStringLiteral("SHNHN16.FNT"))));

    const struct {
        QStringList arguments;
        QByteArray message;
    } failures[] = {
        {{QStringLiteral("single"), dir.filePath(QStringLiteral("absent.pcf")), half}, "cannot open"},
        {{QStringLiteral("double"), kHalfWidthPcf, dir.filePath(QStringLiteral("x.fnt"))},
         "expected JISX0208"},
        {{QStringLiteral("triple"), kHalfWidthPcf, half}, "unknown kind"},
        {{QStringLiteral("single")}, "usage"},
    };
    for (const auto& failure : failures) {
        const ProgramRun run = runProgram(kConverter, failure.arguments);
        EXPECT_NE(run.exitCode, 0) << failure.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(failure.message))) << failure.message.toStdString();
    }
    // The rejected "double" run must leave no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.fnt"))));
}

}  // namespace
