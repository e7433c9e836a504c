#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>

// One code block of a double-byte FONTX2 file.
struct FontxCodeBlock {
    int startCode = 0;     // first Shift-JIS code, inclusive
    int endCode = 0;       // last Shift-JIS code, inclusive
    int offsetNumber = 0;  // index of the block's first glyph among all glyphs of the file
};

// The parsed contents of one FONTX2 file, read once per process and shared read-only by every
// renderer: the board driver creates a renderer for every text it shows, so reading the files
// each time would put two file reads on every message.
class FontxFile {
public:
    enum class Layout {
        SingleByte,  // glyphs from offset 17
        CodeBlocks,  // block count at 17, block table at 18, glyphs after the table
    };

    // The file at `path` read with `layout`, from the per-process cache when the file has not
    // changed since it was read; null when the file cannot be opened. Thread-safe.
    static std::shared_ptr<const FontxFile> load(const QString& path, Layout layout);

    // Drops every cached file (tests that rewrite a font file in place).
    static void clearCache();

    // Parses FONTX2 bytes; a short file yields whatever fields it holds completely.
    static FontxFile parse(const QByteArray& bytes, Layout layout);

    QString name;                  // header name, Shift-JIS decoded, trailing blanks dropped
    QSizeF size;                   // declared glyph width and height in dots
    QByteArray glyphs;             // the glyph bytes (implicitly shared, never written)
    int declaredBlockCount = 0;    // the block count the header states
    QList<FontxCodeBlock> blocks;  // the block records present in the file, in file order
};
