/*
 * Turns property-list bytes into a tree of QVariants and such a tree back into XML. Reading checks
 * before it parses: binary input has its object table walked first, and other input is brought to
 * UTF-8 and scanned for entities and depth. Only input that raises no objection reaches libplist,
 * whose nodes are then copied out recursively. Writing goes the other way: a libplist tree is
 * built value by value, refusing what the format cannot hold, and then serialised. A failure at
 * any stage ends the call with an empty result and, when the caller passed a string, one reason in
 * it.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QSaveFile>
#include <QStringConverter>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "platform/SmallFile.h"

// Reading and writing are libplist's (both forms). What it leaves to its caller is done here: it
// recurses as deep as a document nests and copies a binary list's shared values once per
// reference, so a hostile file could exhaust the stack or the memory; and it reads UTF-8 only.

namespace {

// Deeper nesting than this is hostile input, not a list someone wrote.
constexpr int kMaxDepth = 256;
// Values after a binary list's shared references are copied out; more is a bomb, not a list.
constexpr qint64 kMaxValues = 1 << 20;
// Property-list dates count seconds from 2001-01-01T00:00:00Z.
constexpr qint64 kEpochOffset = 978307200;

// Freeing a node frees what hangs below it, so a PlistPtr may hold only a root or a node not yet
// attached to a parent. Nodes met while walking a tree are borrowed and stay raw.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// For the plain buffers and the dict iterator that libplist allocates and leaves to its caller, as
// opposed to nodes.
template <typename T>
struct MallocDeleter {
    void operator()(T* p) const { std::free(p); }
};

// The first reason stays, so an outer step cannot replace the more exact one from within. The
// nullopt converts to whichever optional the caller returns; functions that return a pointer call
// this for the message alone.
std::nullopt_t fail(QString* error, const QString& reason) {
    if (error && error->isEmpty())
        *error = reason;
    return std::nullopt;
}

// Size may be at most 8, or the top bytes are shifted out. The bytes 01 2C give 1, then 1 * 256 +
// 44 = 300. Without the unsigned cast a byte from 0x80 up would be sign-extended and overwrite the
// higher bits.
quint64 bigEndian(const char* p, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
}

// Walks a binary list's object table without recursion: its nesting and how many values it
// expands to. A reason when the list is damaged, nests too deeply, refers to itself or is a bomb.
std::optional<QString> binaryProblem(const QByteArray& data) {
    const QString damaged = QStringLiteral("a damaged binary property list");
    // The smallest possible list has the 8-byte header and the 32-byte trailer; with fewer bytes
    // the trailer pointer below would start before the data.
    const qsizetype size = data.size();
    if (size < 8 + 32)
        return damaged;
    const char* trailer = data.constData() + size - 32;
    const int offsetSize = static_cast<unsigned char>(trailer[6]);
    const int refSize = static_cast<unsigned char>(trailer[7]);
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 tableAt = bigEndian(trailer + 24, 8);
    // These limits are what later reads rely on: every index below count has its whole offset
    // entry between tableAt and the trailer. As count is at most the file size and offsetSize at
    // most 8, the product cannot overflow, and the two tables allocated below stay in proportion
    // to the input.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 ||
        count > quint64(size) || top >= count || tableAt > quint64(size) - 32 ||
        count * quint64(offsetSize) > quint64(size) - 32 - tableAt)
        return damaged;

    // The index must be below count; top is checked above and each child before it is used.
    auto offsetOf = [&](quint64 index) -> quint64 {
        return bigEndian(data.constData() + tableAt + index * offsetSize, offsetSize);
    };
    // The references an object holds: its start and number, or none for a leaf.
    struct Refs {
        quint64 at = 0;
        quint64 n = 0;
    };
    auto refsOf = [&](quint64 index, bool* bad) -> Refs {
        const quint64 at = offsetOf(index);
        // Objects lie between the header and the offset table, so an offset outside that range
        // cannot name one.
        if (at < 8 || at >= tableAt) {
            *bad = true;
            return {};
        }
        const unsigned char marker = static_cast<unsigned char>(data[qsizetype(at)]);
        const int type = marker >> 4;
        // The high half of the marker is the type: 0xA an array, 0xC a set, 0xD a dict. Others
        // hold no references and count as leaves.
        if (type != 0xA && type != 0xC && type != 0xD)
            return {};
        quint64 n = marker & 0xF;
        quint64 start = at + 1;
        // A low half of 0xF means the number did not fit and follows as an integer object. The
        // bytes AF 10 14 are an array: 0x10 announces 1 << 0 = 1 byte, 0x14 makes n 20, and the
        // references start at at + 3.
        if (n == 0xF) {
            if (start >= tableAt) {
                *bad = true;
                return {};
            }
            const unsigned char intMarker = static_cast<unsigned char>(data[qsizetype(start)]);
            const int bytes = 1 << (intMarker & 0xF);
            if ((intMarker >> 4) != 0x1 || bytes > 8 || start + 1 + bytes > tableAt) {
                *bad = true;
                return {};
            }
            n = bigEndian(data.constData() + start + 1, bytes);
            start += 1 + bytes;
        }
        // A dict stores one reference for each key and one for each value.
        if (type == 0xD)
            n *= 2;
        // Dividing the room that is left, rather than multiplying n by refSize, keeps a huge n
        // from overflowing the comparison.
        if (n > (tableAt - start) / quint64(refSize)) {
            *bad = true;
            return {};
        }
        return {start, n};
    };

    // Open marks an object whose frame is still on the stack, that is, an ancestor of the current
    // one; Done marks one whose total in values is final.
    enum : char { Unseen, Open, Done };
    std::vector<char> state(count, Unseen);
    std::vector<qint64> values(count, 0);
    struct Frame {
        quint64 index;
        Refs refs;
        quint64 next;
    };
    std::vector<Frame> stack;
    bool bad = false;
    stack.push_back({top, refsOf(top, &bad), 0});
    state[top] = Open;
    values[top] = 1;
    while (!stack.empty() && !bad) {
        Frame& frame = stack.back();
        if (frame.next == frame.refs.n) {
            // A copy, because pop_back ends the life of the frame the reference points to.
            const Frame done = frame;
            stack.pop_back();
            state[done.index] = Done;
            // Both terms are at most kMaxValues + 1, so the sum cannot overflow, and a total that
            // passes the limit sticks just above it.
            if (!stack.empty())
                values[stack.back().index] =
                    std::min(kMaxValues + 1, values[stack.back().index] + values[done.index]);
            continue;
        }
        const quint64 child = bigEndian(data.constData() + frame.refs.at + frame.next * refSize, refSize);
        // Advanced before the push below: push_back may move the frames, after which this
        // reference must not be used.
        ++frame.next;
        if (child >= count)
            return damaged;
        // Meeting an ancestor again means a cycle, which a recursive copy would follow without
        // end.
        if (state[child] == Open)
            return QStringLiteral("the binary property list refers to itself");
        // A shared object is walked once but counted at each reference. If an array refers ten
        // times to a second array that refers ten times to one leaf, the second totals 1 + 10 = 11
        // and the first 1 + 10 * 11 = 111, from three stored objects.
        if (state[child] == Done) {
            values[frame.index] = std::min(kMaxValues + 1, values[frame.index] + values[child]);
            continue;
        }
        // The root is depth 0 and has a frame too, so up to 257 frames are allowed, the same bound
        // fromVariant keeps when writing.
        if (stack.size() > kMaxDepth)
            return QStringLiteral("values nested too deeply");
        state[child] = Open;
        values[child] = 1;
        stack.push_back({child, refsOf(child, &bad), 0});
    }
    if (bad)
        return damaged;
    if (values[top] > kMaxValues)
        return QStringLiteral("the binary property list expands to too many values");
    return std::nullopt;
}

// The XML document as UTF-8 with a declaration that says so; none when its encoding is unknown.
std::optional<QByteArray> xmlAsUtf8(const QByteArray& data, QString* error) {
    QByteArray bytes = data;
    // Besides byte-order marks this recognises UTF-16 and UTF-32 by how a leading '<' is stored,
    // in which case the byte search for a declaration below would find nothing.
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data, u'<');
    if (!encoding) {
        // No byte-order mark: the declaration names the encoding, UTF-8 when it names none.
        const qsizetype declEnd = data.startsWith("<?xml") ? data.indexOf("?>") : -1;
        const QByteArray declaration = declEnd > 0 ? data.left(declEnd) : QByteArray();
        const qsizetype at = declaration.indexOf("encoding=");
        encoding = QStringConverter::Utf8;
        // "encoding=" has 9 characters, so the quote is at at + 9 and the name starts at at + 10.
        // For encoding="UTF-8" the closing quote is at at + 15, which leaves 5 characters. Either
        // kind of quote works, as the search looks for the one that opened.
        if (at >= 0 && at + 10 < declaration.size()) {
            const char quote = declaration[at + 9];
            const qsizetype end = declaration.indexOf(quote, at + 10);
            const QByteArray name = declaration.mid(at + 10, end - at - 10);
            encoding = QStringConverter::encodingForName(name.constData());
            if (!encoding)
                return fail(error,
                            QStringLiteral("the encoding %1 is not read").arg(QString::fromLatin1(name)));
        }
    }
    if (*encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder(data);
        if (decoder.hasError())
            return fail(error, QStringLiteral("the document is not in the encoding it declares"));
        bytes = text.toUtf8();
    }
    // The mark has to go first, or the test for a declaration just below would miss one standing
    // behind it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The old declaration may name an encoding the bytes no longer have. A document without one
    // gets none, since XML then already means UTF-8.
    if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        if (end > 0)
            bytes.replace(0, end + 2, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }
    return bytes;
}

// What libplist's XML reader would take badly: declared entities and deep nesting.
std::optional<QString> xmlProblem(const QByteArray& utf8) {
    if (utf8.contains("<!ENTITY"))
        return QStringLiteral("the document declares entities");
    // Counts containers only, not the values inside them: <array><dict/><dict></dict></array> goes
    // to 1, skips the empty element, goes to 2 and comes back to 0.
    int depth = 0;
    for (qsizetype at = utf8.indexOf('<'); at >= 0; at = utf8.indexOf('<', at + 1)) {
        const QByteArrayView rest = QByteArrayView(utf8).sliced(at + 1);
        const bool opens = rest.startsWith("array") || rest.startsWith("dict");
        const bool closes = rest.startsWith("/array") || rest.startsWith("/dict");
        if (opens) {
            const qsizetype end = utf8.indexOf('>', at);
            if (end > 0 && utf8[end - 1] == '/')
                continue;
            if (++depth > kMaxDepth)
                return QStringLiteral("values nested too deeply");
        } else if (closes) {
            --depth;
        }
    }
    return std::nullopt;
}

// Takes ownership of the buffer and frees it once its text is copied; null gives a null QString.
QString text(char* owned) {
    const std::unique_ptr<char, MallocDeleter<char>> holder(owned);
    return owned ? QString::fromUtf8(owned) : QString();
}

// The nesting is bounded by the checks before the parse.
QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return QVariant(value != 0);
        }
        case PLIST_UINT: {
            // All 64 bits set therefore comes back as -1.
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // The library keeps negative integers as their two's complement.
            return QVariant(static_cast<qlonglong>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return QVariant(value);
        }
        case PLIST_STRING: {
            char* value = nullptr;
            plist_get_string_val(node, &value);
            return QVariant(text(value));
        }
        case PLIST_DATA: {
            char* value = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &value, &length);
            // The buffer has no terminator to rely on, so the length goes along; QByteArray makes
            // its own copy before the holder frees the original.
            const std::unique_ptr<char, MallocDeleter<char>> holder(value);
            return QVariant(QByteArray(value, qsizetype(length)));
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micro = 0;
            plist_get_date_val(node, &seconds, &micro);
            // kEpochOffset is 64 bits wide, which widens the whole sum; 32-bit seconds times 1000
            // would overflow. Zero seconds gives 978307200000 ms, the start of 2001.
            return QVariant(QDateTime::fromMSecsSinceEpoch((kEpochOffset + seconds) * 1000 + micro / 1000,
                                                           QTimeZone::utc()));
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i)
                list.append(toVariant(plist_array_get_item(node, i)));
            return list;
        }
        // The iterator and each key are allocated for the caller, the values are borrowed from the
        // dict. A null value marks the end. QVariantMap sorts by key, so the document's order is
        // not kept.
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            const std::unique_ptr<void, MallocDeleter<void>> holder(it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                map.insert(text(key), toVariant(value));
            }
            return map;
        }
        // A node kind without a counterpart here, such as a UID, becomes an invalid QVariant and
        // does not fail the read.
        default:
            return QVariant();
    }
}

// XML 1.0 has no way to write most control characters, nor a lone surrogate.
bool isXmlText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is stepped over as a whole, so the low-surrogate test further down meets
        // only a lone one.
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isLowSurrogate() || (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE ||
            u == 0xFFFF)
            return false;
    }
    return true;
}

// Null means failure, with the reason already stored. Each node stays in a PlistPtr until a parent
// takes it, so returning early from any level frees the partly built tree.
PlistPtr fromVariant(const QVariant& v, int depth, QString* error) {
    if (depth > kMaxDepth) {
        fail(error, QStringLiteral("values nested too deeply"));
        return nullptr;
    }
    auto string = [&](const QString& s) -> PlistPtr {
        if (!isXmlText(s)) {
            fail(error, QStringLiteral("a text holds a character XML cannot carry"));
            return nullptr;
        }
        // libplist takes a C string here; isXmlText has already refused U+0000, so the text cannot
        // be cut short.
        return PlistPtr(plist_new_string(s.toUtf8().constData()));
    };
    switch (v.typeId()) {
        case QMetaType::QString:
            return string(v.toString());
        case QMetaType::Bool:
            return PlistPtr(plist_new_bool(v.toBool()));
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
            return PlistPtr(plist_new_uint(static_cast<uint64_t>(v.toLongLong())));
        case QMetaType::ULongLong:
            // A larger value has the bit pattern of a negative one, and toVariant would answer it
            // as such: 2^63 as -2^63.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
                fail(error, QStringLiteral("an integer beyond the signed 64-bit range"));
                return nullptr;
            }
            return PlistPtr(plist_new_uint(v.toULongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return PlistPtr(plist_new_real(v.toDouble()));
        case QMetaType::QDateTime: {
            const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kEpochOffset * 1000;
            // Rounds down, also before 2001, so the microseconds are never negative: -1 ms becomes
            // second -1 plus 999000 microseconds, where plain division would give second 0 and a
            // negative rest.
            const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
            if (seconds < std::numeric_limits<int32_t>::min() ||
                seconds > std::numeric_limits<int32_t>::max()) {
                fail(error, QStringLiteral("a date outside the years 1933-2069"));
                return nullptr;
            }
            return PlistPtr(plist_new_date(int32_t(seconds), int32_t((ms - seconds * 1000) * 1000)));
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            PlistPtr array(plist_new_array());
            for (const QVariant& item : v.toList()) {
                PlistPtr child = fromVariant(item, depth + 1, error);
                if (!child)
                    return nullptr;
                // The array owns the child from here on, hence release rather than get.
                plist_array_append_item(array.get(), child.release());
            }
            return array;
        }
        case QMetaType::QVariantMap: {
            PlistPtr dict(plist_new_dict());
            const QVariantMap map = v.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!isXmlText(it.key())) {
                    fail(error, QStringLiteral("a text holds a character XML cannot carry"));
                    return nullptr;
                }
                PlistPtr child = fromVariant(it.value(), depth + 1, error);
                if (!child)
                    return nullptr;
                plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.release());
            }
            return dict;
        }
        default:
            // Only the types listed above are accepted; a QVariantHash or a QDate, for example,
            // ends here and fails the whole document.
            fail(error,
                 QStringLiteral("a %1 has no property-list form")
                     .arg(QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "null value")));
            return nullptr;
    }
}

}  // namespace

// The error is cleared first because fail keeps whatever text it finds. The result is a full copy,
// so nothing in it refers to the libplist tree, which is freed on return.
std::optional<QVariant> PropertyList::read(const QByteArray& data, QString* error) {
    if (error)
        error->clear();
    plist_t root = nullptr;
    if (data.startsWith("bplist")) {
        if (const std::optional<QString> problem = binaryProblem(data))
            return fail(error, *problem);
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    } else {
        const std::optional<QByteArray> utf8 = xmlAsUtf8(data, error);
        if (!utf8)
            return std::nullopt;
        // Must follow the conversion: in UTF-16 the characters searched for are not adjacent bytes
        // and would go unseen.
        if (const std::optional<QString> problem = xmlProblem(*utf8))
            return fail(error, *problem);
        plist_from_xml(utf8->constData(), uint32_t(utf8->size()), &root);
    }
    const PlistPtr owner(root);
    if (!root)
        return fail(error, QStringLiteral("not a property list (XML or binary) that can be read"));
    return toVariant(root);
}

// kMaxFileSize applies to files only; read() itself sets no limit on the bytes it is given.
std::optional<QVariant> PropertyList::readFile(const QString& path, QString* error) {
    const std::optional<QByteArray> data = SmallFile::read(path, kMaxFileSize, error);
    if (!data)
        return std::nullopt;
    return read(*data, error);
}

std::optional<QByteArray> PropertyList::write(const QVariant& value, QString* error) {
    if (error)
        error->clear();
    const PlistPtr root = fromVariant(value, 0, error);
    if (!root)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const std::unique_ptr<char, MallocDeleter<char>> holder(xml);
    if (!xml)
        return fail(error, QStringLiteral("the document could not be written"));
    return QByteArray(xml, qsizetype(length));
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, QString* error) {
    const std::optional<QByteArray> data = write(value, error);
    if (!data)
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit. If an earlier step
    // fails, commit is never reached and the existing file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
