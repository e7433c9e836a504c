/*
 * Reads FONTX2 files into immutable objects and keeps them in one map for the whole process. A
 * load compares the file's current size and time with the cached entry and hands out the shared
 * object on a match; otherwise it parses the file and replaces the entry. Parsing touches no
 * shared state, and one mutex guards the map.
 */
#include "render/FontxFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ShiftJis.h"

namespace {

constexpr qsizetype kNameOffset = 6;
constexpr qsizetype kNameLength = 8;
constexpr qsizetype kWidthOffset = 14;
constexpr qsizetype kHeightOffset = 15;
constexpr qsizetype kSingleByteGlyphOffset = 17;
constexpr qsizetype kBlockCountOffset = 17;
constexpr qsizetype kBlockTableOffset = 18;

int byteAt(const QByteArray& bytes, qsizetype offset) {
    return offset < bytes.size() ? static_cast<unsigned char>(bytes.at(offset)) : 0;
}

int wordAt(const QByteArray& bytes, qsizetype offset) {
    // Low byte first: the bytes 40 81 give 0x8140.
    return byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8);
}

struct CacheKey {
    QString path;
    FontxFile::Layout layout;
    bool operator<(const CacheKey& other) const {
        if (path != other.path)
            return path < other.path;
        return layout < other.layout;
    }
};

// The file's size and modification time: a file rewritten in place is read again.
struct CacheEntry {
    qint64 fileSize = -1;
    qint64 modified = 0;
    std::shared_ptr<const FontxFile> file;
};

std::mutex cacheMutex;
// Callers hold cacheMutex for as long as they use the returned reference.
std::map<CacheKey, CacheEntry>& cache() {
    static std::map<CacheKey, CacheEntry> entries;
    return entries;
}

}  // namespace

FontxFile FontxFile::parse(const QByteArray& bytes, Layout layout) {
    FontxFile file;
    QByteArray name = bytes.mid(kNameOffset, kNameLength);
    while (!name.isEmpty() && (name.back() == ' ' || name.back() == '\0'))
        name.chop(1);
    file.name = ShiftJis::decode(name);
    file.size = QSizeF(byteAt(bytes, kWidthOffset), byteAt(bytes, kHeightOffset));
    if (layout == Layout::SingleByte) {
        if (bytes.size() > kSingleByteGlyphOffset)
            file.glyphs = bytes.sliced(kSingleByteGlyphOffset);
        return file;
    }
    if (bytes.size() <= kBlockCountOffset)
        return file;
    file.declaredBlockCount = byteAt(bytes, kBlockCountOffset);
    int offsetNumber = 0;
    for (int i = 0; i < file.declaredBlockCount; ++i) {
        const qsizetype entry = kBlockTableOffset + 4 * qsizetype{i};
        if (entry + 4 > bytes.size())
            break;
        FontxCodeBlock block;
        block.startCode = wordAt(bytes, entry);
        block.endCode = wordAt(bytes, entry + 2);
        block.offsetNumber = offsetNumber;
        // Both ends count: a first block from 0x8140 to 0x817E has 63 glyphs, so the second starts
        // at glyph 63.
        offsetNumber += block.endCode - block.startCode + 1;
        file.blocks.append(block);
    }
    // The declared count places the glyphs, not the number of records read: 3 blocks put them at
    // 18 + 12 = 30. With a table cut short, this offset lies past the end and glyphs stays empty.
    const qsizetype glyphOffset = kBlockTableOffset + 4 * qsizetype{file.declaredBlockCount};
    if (bytes.size() > glyphOffset)
        file.glyphs = bytes.sliced(glyphOffset);
    return file;
}

std::shared_ptr<const FontxFile> FontxFile::load(const QString& path, Layout layout) {
    const QFileInfo info(path);
    const CacheKey key{info.absoluteFilePath(), layout};
    // Taken before the read, so a rewrite in between leaves an old stamp in the cache and the next
    // load reads again.
    const qint64 fileSize = info.exists() ? info.size() : -1;
    const qint64 modified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
    {
        std::lock_guard lock(cacheMutex);
        auto found = cache().find(key);
        if (found != cache().end() && found->second.fileSize == fileSize &&
            found->second.modified == modified && found->second.file)
            return found->second.file;
    }
    // The lock is not held while reading. Two threads may parse the same file at once; each gets
    // its own valid object and the later store stays.
    QFile device(path);
    if (!device.open(QIODevice::ReadOnly))
        return nullptr;
    auto file = std::make_shared<const FontxFile>(parse(device.readAll(), layout));
    std::lock_guard lock(cacheMutex);
    cache()[key] = CacheEntry{fileSize, modified, file};
    return file;
}

// Objects already handed out live on through their shared pointers.
void FontxFile::clearCache() {
    std::lock_guard lock(cacheMutex);
    cache().clear();
}
