/*
 * Reads a bitmap font through FreeType and lays its glyphs out as a FONTX2 file in memory. Both
 * converters go the same way: openFont() refuses a font of the wrong charset or cell size,
 * glyphBytes() turns one code into packed rows, and header() starts the output. The single-byte
 * form writes a slot for each of 256 codes, so a glyph's place follows from its code. The
 * double-byte form first collects the glyphs with their Shift-JIS codes, then writes a table of
 * code blocks and the glyphs in the same order, so that order must stay ascending throughout.
 */
#include "FontConverter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <array>
#include <memory>
#include <vector>

#include "platform/ShiftJis.h"

namespace {

// Rows of a glyph in both kinds of font: 16 bytes per glyph at width 8, 32 bytes at width 16.
constexpr int kCellHeight = 16;

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using Face = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// An open bitmap font of the expected cell size and charset.
struct SourceFont {
    // The order of these two matters. Members are destroyed in reverse, so the face is closed
    // before its library; FT_Done_FreeType() also frees the faces still open, and closing one
    // afterwards would touch freed memory.
    Library library;
    Face face;
    // Whole pixels from the top of the cell down to the baseline.
    int ascent = 0;
};

std::optional<SourceFont> openFont(const QString& path, int cellWidth, const char* registryPrefix,
                                   QString& error) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        error = QStringLiteral("FreeType could not be initialised");
        return std::nullopt;
    }
    SourceFont font;
    // Owned from here on, so every early return below releases the library, and later the face as
    // well.
    font.library.reset(rawLibrary);
    FT_Face rawFace = nullptr;
    // FreeType reads gzip-compressed PCF directly.
    if (FT_New_Face(rawLibrary, path.toLocal8Bit().constData(), 0, &rawFace) != 0) {
        error = QStringLiteral("%1: cannot open as a font").arg(path);
        return std::nullopt;
    }
    font.face.reset(rawFace);
    const char* encoding = nullptr;
    const char* registry = nullptr;
    // The registry is compared by prefix and in upper case, so that a year after the name does not
    // matter: "jisx0208.1983" passes for "JISX0208".
    if (FT_Get_BDF_Charset_ID(rawFace, &encoding, &registry) != 0 || registry == nullptr ||
        !QByteArray(registry).toUpper().startsWith(registryPrefix)) {
        error = QStringLiteral("%1: charset registry is %2, expected %3")
                    .arg(path, QString::fromLatin1(registry ? registry : "none"),
                         QString::fromLatin1(registryPrefix));
        return std::nullopt;
    }
    if (rawFace->num_fixed_sizes < 1 || FT_Select_Size(rawFace, 0) != 0) {
        error = QStringLiteral("%1: not a bitmap font").arg(path);
        return std::nullopt;
    }
    const FT_Bitmap_Size& strike = rawFace->available_sizes[0];
    if (strike.height != kCellHeight || strike.width != cellWidth) {
        error = QStringLiteral("%1: glyphs are %2 x %3, expected %4 x %5")
                    .arg(path)
                    .arg(strike.width)
                    .arg(strike.height)
                    .arg(cellWidth)
                    .arg(kCellHeight);
        return std::nullopt;
    }
    // FreeType selects a character map by itself only when it is a Unicode one. Taking the first
    // map makes glyphBytes() look glyphs up by the font's own JIS codes.
    if (rawFace->num_charmaps < 1 || FT_Set_Charmap(rawFace, rawFace->charmaps[0]) != 0) {
        error = QStringLiteral("%1: no character map").arg(path);
        return std::nullopt;
    }
    // FreeType gives metrics in 1/64 pixel, so 896 becomes 14.
    font.ascent = static_cast<int>(rawFace->size->metrics.ascender >> 6);
    return font;
}

// The glyph of `code` as FONTX2 rows (cellWidth / 8 bytes each, leftmost dot in the top bit),
// or none when the font has no glyph for it.
std::optional<QByteArray> glyphBytes(const SourceFont& font, FT_ULong code, int cellWidth) {
    const FT_UInt index = FT_Get_Char_Index(font.face.get(), code);
    // Index 0 is FreeType's missing glyph. It must not be taken for a picture, or every gap in the
    // font would be filled with it.
    if (index == 0)
        return std::nullopt;
    if (FT_Load_Glyph(font.face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = font.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return std::nullopt;
    const int bytesPerRow = cellWidth / 8;
    // Starts with all dots off. The glyph's bitmap may be smaller than the cell, and the loops
    // below only ever set dots.
    QByteArray rows(bytesPerRow * kCellHeight, '\0');
    // Places the bitmap on the baseline: with an ascent of 14 and a bitmap_top of 12, its first
    // row lands in cell row 2. Dots that would fall outside the cell are dropped in both
    // directions.
    const int top = font.ascent - slot->bitmap_top;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const int y = top + static_cast<int>(r);
        if (y < 0 || y >= kCellHeight)
            continue;
        // Rows are pitch bytes apart, which may be more than the width needs. The pitch is signed,
        // so the row number is made signed before multiplying.
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        for (unsigned c = 0; c < bitmap.width; ++c) {
            const int x = slot->bitmap_left + static_cast<int>(c);
            if (x < 0 || x >= cellWidth || (source[c / 8] & (0x80 >> (c % 8))) == 0)
                continue;
            // For width 16, the dot at x = 10, y = 3 goes into byte 3 * 2 + 1 = 7 with the mask
            // 0x80 >> 2 = 0x20.
            char& target = rows[y * bytesPerRow + x / 8];
            target = static_cast<char>(static_cast<unsigned char>(target) | (0x80 >> (x % 8)));
        }
    }
    return rows;
}

// Always 17 bytes: 6 for the signature, 8 for the name, then width, height and code type. The type
// is 0 for the single-byte file and 1 for the Shift-JIS file.
QByteArray header(const QByteArray& name, int width, int codeType) {
    QByteArray bytes("FONTX2");
    bytes += name.left(8).leftJustified(8, ' ');
    bytes += static_cast<char>(width);
    bytes += static_cast<char>(kCellHeight);
    bytes += static_cast<char>(codeType);
    return bytes;
}

// Low byte first, so 0x8140 is written as 40 81.
void appendWord(QByteArray& bytes, int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// True when CP932 reads the code as exactly one character.
bool isCp932Character(quint16 code) {
    QByteArray bytes;
    bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    const QString text = ShiftJis::decode(bytes);
    // The length alone is not enough, as the replacement character for an unreadable code is also
    // one character long.
    return text.size() == 1 && text.at(0) != QChar::ReplacementCharacter;
}

}  // namespace

// Two JIS rows share one lead byte, the odd row taking the lower trail bytes and the even row the
// upper ones. 0x2121 gives 0x8140, and 0x2221 gives 0x819F.
quint16 FontConverter::shiftJisFromJis(int jis) {
    const int row = jis >> 8;
    const int cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return 0;
    // Lead bytes jump over 0xA0 to 0xDF, which Shift-JIS keeps for single-byte characters: row
    // 0x5E gives 0x9F and row 0x5F gives 0xE0.
    const int lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    int trail;
    // The trail byte 0x7F is left out, so cell 0x5F gives 0x7E but cell 0x60 gives 0x80.
    if (row & 1)
        trail = cell + (cell >= 0x60 ? 0x20 : 0x1F);
    else
        trail = cell + 0x7E;
    return static_cast<quint16>(lead << 8 | trail);
}

std::optional<FontConverter::Output> FontConverter::singleByteFont(const QString& pcfPath,
                                                                   const QByteArray& name, QString& error) {
    constexpr int kWidth = 8;
    auto font = openFont(pcfPath, kWidth, "JISX0201", error);
    if (!font)
        return std::nullopt;
    Output output;
    output.bytes = header(name, kWidth, 0);
    for (int code = 0; code < 256; ++code) {
        if (auto glyph = glyphBytes(*font, static_cast<FT_ULong>(code), kWidth)) {
            output.bytes += *glyph;
            ++output.glyphCount;
        } else {
            // A code without a glyph still takes its 16 blank bytes. Without them every later
            // glyph would shift; code 0x41 has to start at 17 + 65 * 16 = 1057.
            output.bytes += QByteArray(kCellHeight, '\0');
        }
    }
    return output;
}

std::optional<FontConverter::Output> FontConverter::doubleByteFont(const QString& pcfPath,
                                                                   const QByteArray& name, QString& error) {
    constexpr int kWidth = 16;
    auto font = openFont(pcfPath, kWidth, "JISX0208", error);
    if (!font)
        return std::nullopt;
    struct Glyph {
        quint16 code;
        QByteArray rows;
    };
    // JIS order is Shift-JIS order, so the codes come out ascending.
    std::vector<Glyph> glyphs;
    Output output;
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const int jis = row << 8 | cell;
            auto rows = glyphBytes(*font, static_cast<FT_ULong>(jis), kWidth);
            // A grid position that the font leaves empty is passed over silently; skippedCount is
            // only for glyphs that exist but have no CP932 character.
            if (!rows)
                continue;
            const quint16 code = shiftJisFromJis(jis);
            if (!isCp932Character(code)) {
                ++output.skippedCount;
                continue;
            }
            glyphs.push_back(Glyph{code, *rows});
        }
    }
    std::vector<std::array<quint16, 2>> blocks;
    for (const Glyph& glyph : glyphs) {
        // Extends the current block while codes follow each other without a gap. Codes 0x8140 to
        // 0x817E form one block, and 0x8180 opens the next because 0x817F is never produced.
        if (!blocks.empty() && blocks.back()[1] + 1 == glyph.code)
            blocks.back()[1] = glyph.code;
        else
            blocks.push_back({glyph.code, glyph.code});
    }
    // The table's length is stored in a single byte, so 255 blocks are the limit. An empty table
    // means that no glyph was usable.
    if (blocks.empty() || blocks.size() > 255) {
        error =
            QStringLiteral("%1: %2 code blocks do not fit a FONTX2 table").arg(pcfPath).arg(blocks.size());
        return std::nullopt;
    }
    output.bytes = header(name, kWidth, 1);
    output.bytes += static_cast<char>(blocks.size());
    for (const auto& block : blocks) {
        appendWord(output.bytes, block[0]);
        appendWord(output.bytes, block[1]);
    }
    // The glyphs carry no codes of their own here; a reader finds them by counting through the
    // blocks, so they must be written in block order.
    for (const Glyph& glyph : glyphs)
        output.bytes += glyph.rows;
    output.glyphCount = static_cast<int>(glyphs.size());
    output.blockCount = static_cast<int>(blocks.size());
    return output;
}
