/*
 * Converts defaults records to JSON text and back. Writing walks the tree: records and lists hand
 * their nested values back to value(), which picks the spelling by type, and all text goes into
 * one growing buffer handed over at the end. Reading first mends lone surrogate escapes, then lets
 * the parser send events to a stack of open objects and arrays, where each finished value joins
 * the one around it until the root is left. Text that fails and is not valid UTF-8 gets a second
 * run after repair.
 */
#include "platform/DefaultsJson.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// A byte buffer that grows by doubling and is written through raw pointers: a string is escaped
// into room reserved for its worst case and the unused tail given back.
class Buffer {
public:
    // Makes room for n more bytes and returns where they go. The pointer holds only until the next
    // room() or put(), which may move the bytes, so done() needs a pointer from the latest call.
    // An empty buffer asked for 1 byte takes 4097; later growth at least doubles.
    char* room(qsizetype n) {
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + n + 4096));
        return m_bytes.data() + m_used;
    }
    void done(const char* end) { m_used = end - m_bytes.constData(); }
    void put(char c) { *room(1) = c, ++m_used; }
    void put(const char* text, qsizetype n) {
        std::memcpy(room(n), text, size_t(n));
        m_used += n;
    }
    void put(const char* text) { put(text, qsizetype(std::strlen(text))); }
    QByteArray take() {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;  // m_used bytes written, the rest room
    qsizetype m_used = 0;
};

class TreeWriter {
public:
    explicit TreeWriter(bool indented) : m_indented(indented) {}

    void record(const DefaultsRecord& record) {
        // An empty record stays {} on one line; close() would put the brace on a line of its own.
        if (record.isEmpty()) {
            m_out.put("{}", 2);
            return;
        }
        m_out.put('{');
        ++m_depth;
        bool first = true;
        for (const auto& [key, value] : record.entries()) {
            separate(first);
            string(key);
            if (m_indented)
                m_out.put(": ", 2);
            else
                m_out.put(':');
            this->value(value);
        }
        close('}');
    }

    void value(const QVariant& v) {
        const int type = v.metaType().id();
        // The id of a type registered at run time is no constant, so it cannot be a case of the
        // switch below.
        if (type == QMetaType::fromType<DefaultsRecord>().id()) {
            record(*static_cast<const DefaultsRecord*>(v.constData()));
            return;
        }
        switch (type) {
            case QMetaType::QString:
                string(*static_cast<const QString*>(v.constData()));
                return;
            case QMetaType::Bool:
                if (v.toBool())
                    m_out.put("true", 4);
                else
                    m_out.put("false", 5);
                return;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar: {
                // The longest value, -9223372036854775808, takes 20 characters, so 24 suffice and
                // to_chars cannot fail.
                char* out = m_out.room(24);
                m_out.done(std::to_chars(out, out + 24, v.toLongLong()).ptr);
                return;
            }
            case QMetaType::Double:
            case QMetaType::Float:
                number(v.toDouble());
                return;
            case QMetaType::QByteArray: {
                // JSON has no type for bytes, so they become a record with the one key $bytes,
                // which end_object() turns back: 01 02 gives {"$bytes": "AQI="}. Base64 holds
                // nothing that needs escaping.
                m_out.put("{\"$bytes\": \"");
                const QByteArray base64 = static_cast<const QByteArray*>(v.constData())->toBase64();
                m_out.put(base64.constData(), base64.size());
                m_out.put("\"}", 2);
                return;
            }
            case QMetaType::QVariantList:
                list(*static_cast<const QVariantList*>(v.constData()));
                return;
            case QMetaType::QStringList:
                list(*static_cast<const QStringList*>(v.constData()));
                return;
            case QMetaType::QVariantMap: {
                // The map's keys come sorted. Written through a record, it also reads back as one.
                DefaultsRecord r;
                const QVariantMap map = v.toMap();
                for (auto it = map.begin(); it != map.end(); ++it)
                    r.insert(it.key(), it.value());
                record(r);
                return;
            }
            default:
                // Other types are kept as text if they convert to it, and read back as strings. An
                // invalid variant does not convert and becomes null, which null() reads as an
                // invalid variant again.
                if (v.canConvert<QString>())
                    string(v.toString());
                else
                    m_out.put("null", 4);
        }
    }

    QByteArray take() { return m_out.take(); }
    void put(char c) { m_out.put(c); }

private:
    template <typename List>
    void list(const List& items) {
        open('[', items.isEmpty());
        bool first = true;
        for (const auto& item : items) {
            separate(first);
            if constexpr (std::is_same_v<List, QStringList>)
                string(item);
            else
                value(item);
        }
        close(']', items.isEmpty());
    }

    // An empty list changes no depth and gets no line break, so it prints as []. close() must get
    // the same flag, or m_depth drifts.
    void open(char bracket, bool empty) {
        m_out.put(bracket);
        if (!empty)
            ++m_depth;
    }
    void close(char bracket, bool empty = false) {
        if (!empty) {
            --m_depth;
            newline();
        }
        m_out.put(bracket);
    }
    // Called before each item, not after it, so that no comma trails the last one.
    void separate(bool& first) {
        if (!first)
            m_out.put(',');
        first = false;
        newline();
    }
    void newline() {
        if (!m_indented)
            return;
        char* out = m_out.room(1 + 2 * m_depth);
        *out++ = '\n';
        std::memset(out, ' ', size_t(2 * m_depth));
        m_out.done(out + 2 * m_depth);
    }

    void number(double d) {
        if (!std::isfinite(d)) {
            m_out.put("null", 4);
            return;
        }
        // Seventeen significant digits bring back the same double. 3.0 comes out as 3 and would
        // read back as an integer without the .0 added below; 1e+300 needs none, as its exponent
        // marks it.
        const QByteArray n = QByteArray::number(d, 'g', 17);
        m_out.put(n.constData(), n.size());
        // Keep floats floats across a restart.
        if (!n.contains('.') && !n.contains('e'))
            m_out.put(".0", 2);
    }

    // UTF-16 to escaped UTF-8 in one pass; at most six bytes a unit.
    void string(QStringView s) {
        // The 2 is for the quotes. The loop writes through this pointer, so nothing in it may call
        // room() or put().
        char* out = m_out.room(s.size() * 6 + 2);
        *out++ = '"';
        for (const QChar qc : s) {
            // Unescaped units take one byte below 0x80, two below 0x800 (U+00E9 gives c3 a9), else
            // three (U+20AC gives e2 82 ac).
            const char16_t u = qc.unicode();
            if (u < 0x80) {
                if (u >= 0x20 && u != u'"' && u != u'\\') {
                    *out++ = char(u);
                    continue;
                }
                *out++ = '\\';
                switch (u) {
                    case u'"':
                        *out++ = '"';
                        break;
                    case u'\\':
                        *out++ = '\\';
                        break;
                    case u'\n':
                        *out++ = 'n';
                        break;
                    case u'\r':
                        *out++ = 'r';
                        break;
                    case u'\t':
                        *out++ = 't';
                        break;
                    default:
                        // The backslash is already out, so five bytes follow: 0x1f gives u001f.
                        // Only units below 0x20 get here, so two leading zeros are right.
                        std::memcpy(out, "u00", 3);
                        out[3] = hexDigits[u >> 4];
                        out[4] = hexDigits[u & 0xf];
                        out += 5;
                }
            } else if (u < 0x800) {
                *out++ = char(0xc0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isSurrogate(u)) {
                // Each unit on its own, so that a lone one survives the write.
                out[0] = '\\';
                out[1] = 'u';
                out[2] = hexDigits[u >> 12];
                out[3] = hexDigits[(u >> 8) & 0xf];
                out[4] = hexDigits[(u >> 4) & 0xf];
                out[5] = hexDigits[u & 0xf];
                out += 6;
            } else {
                *out++ = char(0xe0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3f));
                *out++ = char(0x80 | (u & 0x3f));
            }
        }
        *out++ = '"';
        m_out.done(out);
    }

    Buffer m_out;
    const bool m_indented;
    int m_depth = 0;
};

// ---- reading ----

constexpr std::size_t maxDepth = 65;

using Json = nlohmann::json;

// Builds the value tree from the parser's events.
class TreeBuilder {
public:
    // Each event returns true to go on; false stops the parser.
    bool null() { return add(QVariant()); }
    bool boolean(bool b) { return add(QVariant(b)); }
    bool number_integer(Json::number_integer_t i) { return add(QVariant(qint64(i))); }
    // Whole numbers without a minus sign come here. 9223372036854775807 stays an integer;
    // 9223372036854775808 no longer fits a qint64 and becomes a double.
    bool number_unsigned(Json::number_unsigned_t u) {
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return add(QVariant(double(u)));
        return add(QVariant(qint64(u)));
    }
    bool number_float(Json::number_float_t d, const Json::string_t&) { return add(QVariant(d)); }
    bool string(Json::string_t& s) { return add(QVariant(text(s))); }
    bool binary(Json::binary_t&) { return false; }  // not in JSON text
    // The key waits in its own frame while its value is parsed. A nested object gets a new frame,
    // so it cannot overwrite it.
    bool key(Json::string_t& s) {
        m_stack.back().key = text(s);
        return true;
    }
    bool start_object(std::size_t) { return push(true); }
    bool end_object() {
        // Moved out before the pop, which destroys the frame. After the pop add() finds the
        // enclosing object or array, or none for the root.
        DefaultsRecord record = std::move(m_stack.back().record);
        m_stack.pop_back();
        // Only a record whose sole key is $bytes becomes a byte array; with another key beside it,
        // it stays a record.
        if (record.size() == 1 && record.contains(QStringLiteral("$bytes")))
            return add(QVariant(
                QByteArray::fromBase64(record.value(QStringLiteral("$bytes")).toString().toLatin1())));
        return add(toVariant(record));
    }
    bool start_array(std::size_t) { return push(false); }
    bool end_array() {
        QVariantList list = std::move(m_stack.back().list);
        m_stack.pop_back();
        return add(QVariant(std::move(list)));
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        // The library's own prefix ("[json.exception.parse_error.101] ") says nothing to a user.
        std::string what = e.what();
        if (const auto end = what.find("] "); what.starts_with('[') && end != std::string::npos)
            what.erase(0, end + 2);
        error = QString::fromStdString(what);
        return false;
    }

    QVariant root;
    QString error;
    bool tooDeep = false;

private:
    struct Frame {
        bool isRecord;
        DefaultsRecord record;
        QVariantList list;
        QString key;
    };

    bool push(bool isRecord) {
        // The outermost object counts too: 65 levels pass and the 66th stops the parse. No
        // parse_error() follows such a stop, so tooDeep carries the reason.
        if (m_stack.size() >= maxDepth) {
            tooDeep = true;
            return false;
        }
        m_stack.push_back(Frame{isRecord, {}, {}, {}});
        return true;
    }
    // Puts a finished value into the innermost open frame. A key that comes twice keeps its first
    // place and takes the later value, as DefaultsRecord::insert() replaces in place.
    bool add(QVariant v) {
        if (m_stack.empty())
            root = std::move(v);
        else if (m_stack.back().isRecord)
            m_stack.back().record.insert(m_stack.back().key, v);
        else
            m_stack.back().list.append(std::move(v));
        return true;
    }

    // QString::fromUtf8 would drop a text's leading U+FEFF, taking it for a byte-order mark.
    QString text(const Json::string_t& s) {
        return m_decoder.decode(QByteArrayView(s.data(), qsizetype(s.size())));
    }

    std::vector<Frame> m_stack;
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless};
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of the \uXXXX escape at i, or -1.
int escapedUnit(const QByteArray& text, qsizetype i) {
    // Also covers an i at the very end of the text, where the look behind a high surrogate can
    // land.
    if (text.size() - i < 6 || text[i] != '\\' || text[i + 1] != 'u')
        return -1;
    int unit = 0;
    for (qsizetype k = 2; k < 6; ++k) {
        const int h = hexValue(text[i + k]);
        if (h < 0)
            return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// The parser takes only paired surrogates; a lone one becomes \ufffd in place (same length). The
// text is copied only when it holds one.
void replaceLoneSurrogates(QByteArray& text) {
    qsizetype i = 0;
    while ((i = text.indexOf('\\', i)) >= 0) {
        const int unit = escapedUnit(text, i);
        if (unit < 0) {
            i += 2;  // an escaped character, also an escaped backslash
            continue;
        }
        // With no escape behind it escapedUnit() gives -1, which becomes 0xffff here. That is no
        // low surrogate, so the unit counts as lone.
        if (QChar::isHighSurrogate(char16_t(unit)) &&
            QChar::isLowSurrogate(char16_t(escapedUnit(text, i + 6)))) {
            i += 12;
            continue;
        }
        if (QChar::isSurrogate(char16_t(unit)))
            std::memcpy(text.data() + i, "\\ufffd", 6);
        i += 6;
    }
}

}  // namespace

QByteArray DefaultsJson::write(const DefaultsRecord& values) {
    TreeWriter writer(true);
    writer.record(values);
    writer.put('\n');
    return writer.take();
}

QByteArray DefaultsJson::writeLine(const DefaultsRecord& values) {
    TreeWriter writer(false);
    writer.record(values);
    return writer.take();
}

std::optional<DefaultsRecord> DefaultsJson::parse(const QByteArray& json, QString* error) {
    auto fail = [error](const QString& what) -> std::optional<DefaultsRecord> {
        if (error)
            *error = what;
        return std::nullopt;
    };
    // Outside a string the parser takes a NUL for the end of the text, so whatever follows would
    // be dropped without an error.
    if (const qsizetype nul = json.indexOf('\0'); nul >= 0)
        return fail(QStringLiteral("NUL byte at offset %1").arg(nul));
    QByteArray text = json.startsWith("\xef\xbb\xbf") ? json.sliced(3) : json;
    replaceLoneSurrogates(text);
    TreeBuilder builder;
    auto run = [&builder](const QByteArray& input) {
        // The second run must not see the frames or the error of the first.
        builder = TreeBuilder();
        try {
            Json::sax_parse(input.constData(), input.constData() + input.size(), &builder);
        } catch (const std::exception& e) {
            builder.error = QString::fromStdString(e.what());
        }
    };
    run(text);
    // The parser refuses what is not UTF-8; such bytes of a hand-edited file read as U+FFFD.
    if (!builder.error.isEmpty() && !QByteArrayView(text).isValidUtf8())
        run(QString::fromUtf8(text).toUtf8());
    // Asked before the root is judged: after such a stop the error is empty and the root invalid,
    // and the caller would only hear "not an object".
    if (builder.tooDeep)
        return fail(QStringLiteral("nested too deeply"));
    if (!builder.error.isEmpty())
        return fail(builder.error);
    // This also refuses a root that is only a $bytes object, since end_object() has made a byte
    // array of it.
    if (!isRecord(builder.root))
        return fail(QStringLiteral("not an object"));
    return toRecord(builder.root);
}
