#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

#include "render/FontxFile.h"

class MarquoBitmap;

// Renders text with a FONTX2 pair: an 8 x 16 half-width font for single-byte codes and a
// 16 x 16 full-width font addressed by Shift-JIS code blocks. The file contents are shared
// with every other renderer of the process (FontxFile); each renderer keeps its own fields.
class MarquoFontx {
public:
    using CodeBlock = FontxCodeBlock;

    // One glyph of a text. `data` is 16 bytes (half-width) or 32 (full-width) and stays valid
    // while this renderer lives and loads no other font.
    struct GlyphRecord {
        QByteArrayView data;
        bool kanji = false;
    };

    static constexpr const char* kByteFontFileName = "SHNHN16.FNT";
    static constexpr const char* kWordFontFileName = "shnmk16.fnt";
    static constexpr quint16 kWhiteSquareCode = 0x81A0;

    // Loads both font files from the resource folder; rotation off.
    MarquoFontx();
    ~MarquoFontx();
    MarquoFontx(const MarquoFontx&) = delete;
    MarquoFontx& operator=(const MarquoFontx&) = delete;

    // A file that cannot be opened leaves that font empty (no name, size 0 x 0, no glyphs).
    void loadByteFontWithPath(const QString& path);
    void loadWordFontWithPath(const QString& path);

    void setRotation(bool on);
    bool isRotation() const { return rotation; }

    // The full-width font's name when it has one, else the half-width font's.
    QString fontName() const;
    // The full-width font's declared size when both sides are non-zero, else the half-width one's.
    QSizeF fontSize() const;

    // Below 256 the unit itself; otherwise its CP932 bytes as first * 256 + second (a one-byte
    // form gives first * 256); a unit without a CP932 form gives the white square 0x81A0.
    static quint16 sjisWithUnichar(char16_t unit);
    // False for characters below U+0100 and for the brackets, quotes, arrows, dashes and dots
    // that stay upright in vertical text; true for every other character.
    static bool isKanji(QStringView character);

    int fontAreaWithCode(quint16 code) const;  // index of the first block holding code, or -1
    std::optional<int> startCodeWithArea(int area) const;
    std::optional<int> offsetWithArea(int area) const;
    int blockCountValue() const { return blockCount; }

    // The glyph bytes of a code; a glyph missing from the loaded data is a blank one of the
    // same width (16 bytes for codes up to 255, else 32).
    QByteArrayView fontDataWithSJIS(quint16 code) const;
    std::vector<GlyphRecord> fontDatasWithString(QStringView text) const;
    // A new bitmap with the glyphs of the text side by side, cut at 10000 columns.
    std::unique_ptr<MarquoBitmap> bitmapWithString(QStringView text);

private:
    GlyphRecord glyphRecordWithUnit(QChar unit) const;

    QString byteFontName;
    QString wordFontName;
    QSizeF byteFontSize;
    QSizeF wordFontSize;
    QByteArray byteFontData;
    QByteArray wordFontData;
    QString wordFontPath;  // names the font in the once-only report of a missing white square
    int blockCount = 0;
    QList<CodeBlock> blockData;
    std::unique_ptr<MarquoBitmap> bitmapData;
    bool rotation = false;
};
