#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Turns the Shinonome PCF bitmap fonts into FONTX2 files: an 8 x 16 JIS X 0201 font into a
// single-byte file of 256 glyphs, a 16 x 16 JIS X 0208 font into a Shift-JIS file with one code
// block per run of consecutive codes that have glyphs.
class FontConverter {
public:
    struct Output {
        QByteArray bytes;      // the whole FONTX2 file
        int glyphCount = 0;    // glyphs that carry a picture from the source font
        int blockCount = 0;    // double-byte files only
        int skippedCount = 0;  // source glyphs without a CP932 code
    };

    // `name` is cut or padded with blanks to the header's 8 bytes. On failure the answer is
    // none and `error` says why.
    static std::optional<Output> singleByteFont(const QString& pcfPath, const QByteArray& name,
                                                QString& error);
    static std::optional<Output> doubleByteFont(const QString& pcfPath, const QByteArray& name,
                                                QString& error);

    // JIS X 0208 row/cell code (0x2121..0x7E7E) to its Shift-JIS code; 0 for a code outside the
    // 94 x 94 grid.
    static quint16 shiftJisFromJis(int jis);
};
