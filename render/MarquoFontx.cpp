#include "render/MarquoFontx.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/ResourceLocator.h"
#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"
#include "render/MarquoBitmap.h"

namespace {

constexpr qsizetype kByteGlyphBytes = 16;
constexpr qsizetype kWordGlyphBytes = 32;
constexpr int kGlyphRows = 16;

// Drawn for a glyph that the loaded data does not hold.
constexpr std::array<char, kWordGlyphBytes> kBlankGlyph{};

// Characters that stay upright when full-width glyphs are turned, sorted for binary search.
constexpr std::array<char16_t, 59> kUprightCharacters = [] {
    std::array<char16_t, 59> table{// brackets
                                   0xFF5F, 0xFF60, 0x300C, 0x300D, 0x300E, 0x300F, 0x3008, 0x3009, 0x300A,
                                   0x300B, 0x3014, 0x3015, 0x3018, 0x3019, 0x3010, 0x3011, 0x3016, 0x3017,
                                   // quotation marks
                                   0x2018, 0x2019, 0x201C, 0x201D, 0x301D, 0x301F,
                                   // arrows and pointers
                                   0x2192, 0x2190, 0x2191, 0x2193, 0x21E8, 0x21E6, 0x21E7, 0x21E9, 0x261E,
                                   0x2197, 0x2196, 0x2198, 0x2199, 0x21C4, 0x2194, 0x21D2, 0x21D4, 0x25B6,
                                   0x25C0, 0x25B7, 0x25C1, 0x2934, 0x2935,
                                   // dashes and lines
                                   0x30FC, 0x301C, 0x30A0, 0x2013, 0x2014, 0x2010, 0x2016,
                                   // marks and dots
                                   0x2020, 0x2021, 0x2026, 0x2025, 0x30FB};
    std::sort(table.begin(), table.end());
    return table;
}();

QByteArrayView glyphAt(const QByteArray& data, qsizetype offset, qsizetype length) {
    if (offset < 0 || offset > data.size() - length)
        return QByteArrayView(kBlankGlyph.data(), length);
    return QByteArrayView(data.constData() + offset, length);
}

// kSpread[b] holds bit k of b in byte k (little-endian), so one store writes eight dots.
constexpr std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            table[b] |= std::uint64_t{(b >> k) & 1} << (8 * k);
    return table;
}();
constexpr std::uint64_t kLowBits = 0x0101010101010101;

// The working bitmap: writes a glyph's dots straight into the matrix, eight at a time. A text of
// 700 characters is 180000 dots, too many for one checked call per dot.
class GlyphBitmap final : public MarquoBitmap {
public:
    // With `turn`, the glyph lands as rotateLeft90 of the upright glyph would put it.
    void setGlyph(QByteArrayView glyph, int glyphWidth, bool turn) {
        setWidth(glyphWidth);
        setHeight(kGlyphRows);
        const int bytesPerRow = glyphWidth / 8;
        auto rowByte = [&](int y, int half) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(glyph[y * bytesPerRow + half]));
        };
        if constexpr (std::endian::native != std::endian::little) {
            for (int y = 0; y < kGlyphRows; ++y)
                for (int x = 0; x < glyphWidth; ++x) {
                    const auto dot = static_cast<std::uint8_t>((rowByte(y, x / 8) >> (7 - x % 8)) & 1);
                    (turn ? bitmap[y][15 - x] : bitmap[x][y]) = dot;
                }
            return;
        }
        if (turn) {
            // Column y, row r is the dot (15 - r, y): bit r of the row read as one 16-bit word.
            for (int y = 0; y < kGlyphRows; ++y) {
                const std::uint64_t low = kSpread[rowByte(y, 1)];
                const std::uint64_t high = kSpread[rowByte(y, 0)];
                std::memcpy(bitmap[y], &low, 8);
                std::memcpy(bitmap[y] + 8, &high, 8);
            }
            return;
        }
        for (int half = 0; half < bytesPerRow; ++half) {
            // Byte k of `top` is row k's byte, of `bottom` row 8 + k's; shifting picks one column.
            std::uint64_t top = 0;
            std::uint64_t bottom = 0;
            for (int k = 0; k < 8; ++k) {
                top |= rowByte(k, half) << (8 * k);
                bottom |= rowByte(8 + k, half) << (8 * k);
            }
            for (int bit = 0; bit < 8; ++bit) {
                const std::uint64_t upper = (top >> (7 - bit)) & kLowBits;
                const std::uint64_t lower = (bottom >> (7 - bit)) & kLowBits;
                std::memcpy(bitmap[half * 8 + bit], &upper, 8);
                std::memcpy(bitmap[half * 8 + bit] + 8, &lower, 8);
            }
        }
    }
};

// CP932 codes of the units seen so far; the mapping never changes, and iconv per character
// would dominate a render. 0 marks a unit not yet converted (no unit above 255 maps to 0).
std::array<std::atomic<quint16>, 65536> sjisCache{};

// A full-width font without the white square would add three system log lines for every
// character it cannot show: they are written the first time only, per font file and process.
bool firstMissingSquareReport(const QString& wordFontPath) {
    static std::mutex mutex;
    static std::unordered_set<QString> reported;
    std::lock_guard lock(mutex);
    return reported.insert(wordFontPath).second;
}

}  // namespace

MarquoFontx::MarquoFontx() : bitmapData(std::make_unique<GlyphBitmap>()) {
    loadByteFontWithPath(ResourceLocator::path(QString::fromLatin1(kByteFontFileName)));
    loadWordFontWithPath(ResourceLocator::path(QString::fromLatin1(kWordFontFileName)));
}

MarquoFontx::~MarquoFontx() = default;

void MarquoFontx::loadByteFontWithPath(const QString& path) {
    const auto file = FontxFile::load(path, FontxFile::Layout::SingleByte);
    if (!file) {
        byteFontName.clear();
        byteFontSize = QSizeF(0, 0);
        byteFontData.clear();
        return;
    }
    byteFontName = file->name;
    byteFontSize = file->size;
    byteFontData = file->glyphs;
}

void MarquoFontx::loadWordFontWithPath(const QString& path) {
    wordFontPath = path;
    const auto file = FontxFile::load(path, FontxFile::Layout::CodeBlocks);
    if (!file) {
        wordFontName.clear();
        wordFontSize = QSizeF(0, 0);
        wordFontData.clear();
        blockCount = 0;
        blockData.clear();
        return;
    }
    wordFontName = file->name;
    wordFontSize = file->size;
    wordFontData = file->glyphs;
    // Only the blocks the file really holds; a truncated table must not promise more.
    blockData = file->blocks;
    blockCount = static_cast<int>(blockData.size());
}

void MarquoFontx::setRotation(bool on) {
    rotation = on;
}

QString MarquoFontx::fontName() const {
    return wordFontName.isEmpty() ? byteFontName : wordFontName;
}

QSizeF MarquoFontx::fontSize() const {
    if (wordFontSize.width() != 0 && wordFontSize.height() != 0)
        return wordFontSize;
    return byteFontSize;
}

quint16 MarquoFontx::sjisWithUnichar(char16_t unit) {
    if (unit < 256)
        return unit;
    std::atomic<quint16>& cached = sjisCache[unit];
    if (const quint16 known = cached.load(std::memory_order_relaxed); known != 0)
        return known;
    auto bytes = ShiftJis::encodeUnit(unit);
    if (!bytes || bytes->isEmpty())
        bytes = ShiftJis::encodeUnit(u'\u25A1');
    quint16 code = kWhiteSquareCode;
    if (bytes && !bytes->isEmpty()) {
        const auto first = static_cast<unsigned char>(bytes->at(0));
        const auto second = bytes->size() > 1 ? static_cast<unsigned char>(bytes->at(1)) : 0;
        code = static_cast<quint16>(first * 256 + second);
    }
    cached.store(code, std::memory_order_relaxed);
    return code;
}

bool MarquoFontx::isKanji(QStringView character) {
    if (character.isEmpty())
        return false;
    const char16_t unit = character.at(0).unicode();
    if (unit < 0x100)
        return false;
    return !std::binary_search(kUprightCharacters.begin(), kUprightCharacters.end(), unit);
}

int MarquoFontx::fontAreaWithCode(quint16 code) const {
    for (int i = 0; i < blockData.size(); ++i) {
        const CodeBlock& block = blockData.at(i);
        if (block.startCode <= code && code <= block.endCode)
            return i;
    }
    return -1;
}

std::optional<int> MarquoFontx::startCodeWithArea(int area) const {
    if (area < 0 || area >= blockCount) {
        SystemLog::write(QStringLiteral("startCodeWithArea:fontArea error"));
        return std::nullopt;
    }
    return blockData.at(area).startCode;
}

std::optional<int> MarquoFontx::offsetWithArea(int area) const {
    if (area < 0 || area >= blockCount) {
        SystemLog::write(QStringLiteral("offsetWithArea:fontArea error"));
        return std::nullopt;
    }
    return blockData.at(area).offsetNumber;
}

QByteArrayView MarquoFontx::fontDataWithSJIS(quint16 code) const {
    // A one-byte Shift-JIS form arrives as first byte * 256: half-width katakana.
    if (code >= 0xA000 && code <= 0xDF00)
        code = code / 256;
    if (code <= 255)
        return glyphAt(byteFontData, code * kByteGlyphBytes, kByteGlyphBytes);
    int area = fontAreaWithCode(code);
    if (area < 0) {
        const int squareArea = fontAreaWithCode(kWhiteSquareCode);
        if (squareArea < 0 && !firstMissingSquareReport(wordFontPath))
            return QByteArrayView(kBlankGlyph.data(), kWordGlyphBytes);
        SystemLog::write(QStringLiteral("%1 is unknown charactor").arg(code, 4, 16, QLatin1Char('0')));
        code = kWhiteSquareCode;
        area = squareArea;
    }
    const std::optional<int> startCode = startCodeWithArea(area);
    const std::optional<int> offset = offsetWithArea(area);
    if (!startCode || !offset)
        return QByteArrayView(kBlankGlyph.data(), kWordGlyphBytes);
    const qsizetype glyphIndex = qsizetype{*offset} + code - *startCode;
    return glyphAt(wordFontData, glyphIndex * kWordGlyphBytes, kWordGlyphBytes);
}

std::vector<MarquoFontx::GlyphRecord> MarquoFontx::fontDatasWithString(QStringView text) const {
    std::vector<GlyphRecord> records;
    records.reserve(static_cast<size_t>(text.size()));
    for (const QChar unit : text)
        records.push_back(glyphRecordWithUnit(unit));
    return records;
}

MarquoFontx::GlyphRecord MarquoFontx::glyphRecordWithUnit(QChar unit) const {
    return GlyphRecord{fontDataWithSJIS(sjisWithUnichar(unit.unicode())), isKanji(QStringView(&unit, 1))};
}

std::unique_ptr<MarquoBitmap> MarquoFontx::bitmapWithString(QStringView text) {
    auto result = std::make_unique<MarquoBitmap>();
    for (const QChar unit : text) {
        // Past the last column an append changes nothing: the glyphs there are not even looked up.
        if (result->width() >= MarquoBitmap::maxWidth)
            break;
        const GlyphRecord record = glyphRecordWithUnit(unit);
        const int glyphWidth = record.data.size() == kByteGlyphBytes ? 8 : 16;
        // Turned while being written, without a new bitmap for every character.
        const bool turn = rotation && record.kanji && glyphWidth == 16;
        // bitmapData is always the GlyphBitmap the constructor made.
        static_cast<GlyphBitmap&>(*bitmapData).setGlyph(record.data, glyphWidth, turn);
        result->appendBitmap(*bitmapData);
    }
    return result;
}
