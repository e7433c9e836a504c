/*
 * Writes a DefaultsRecord as JSON and reads it back, with RapidJSON handling the structure. In
 * write(), TreeWriter walks the tree and hands strings and numbers to the library's writer as
 * finished text, so that writer adds just punctuation and white space. In parse(), the reader
 * sends events to TreeBuilder, which keeps a stack of the open objects and arrays and leaves the
 * finished tree in root. A failed read gives nullopt, not a partial record.
 */
#pragma once

// The store's reader and writer as they were on RapidJSON 1.1.0, kept as a peer the benchmark
// measures against. Debian's RapidJSON has undefined behaviour on some inputs (a null stack pointer
// offset on "{}", clz(0) and a signed overflow in its number code), which rules it out for the store.

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/DefaultsRecord.h"

namespace rapid {
namespace {

// The library lays out the structure; strings and numbers are spelled here, in the exact form
// the file has always had: 17 significant digits, floats keep a ".0", and surrogates, \b and \f
// are \u escapes.

void appendEscapedUtf8(std::string& out, const char* p, qsizetype n) {
    static constexpr char hex[] = "0123456789abcdef";
    const char* run = p;
    const char* const end = p + n;
    for (; p != end; ++p) {
        // Unsigned, because where char is signed the bytes of a multi-byte character would be
        // negative and pass for control characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
        }
    }
    out.append(run, end);
}

void appendQuoted(std::string& out, const QString& s) {
    out += '"';
    const auto* units = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(units[i]))
            continue;
        const QByteArray utf8 = QStringView(units + run, i - run).toUtf8();
        appendEscapedUtf8(out, utf8.constData(), utf8.size());
        // Each unit on its own, so that a lone one survives the write.
        out += "\\u" + QByteArray::number(units[i], 16).rightJustified(4, '0').toStdString();
        run = i + 1;
    }
    // run is still 0 only when no surrogate was found; then the whole string is converted at once.
    const QByteArray utf8 = run == 0 ? s.toUtf8() : QStringView(units + run, n - run).toUtf8();
    appendEscapedUtf8(out, utf8.constData(), utf8.size());
    out += '"';
}

// A template over the writer, so one walk serves both the compact and the indented layout. It
// refers to the writer, which must outlive it.
template <typename Writer>
class TreeWriter {
public:
    explicit TreeWriter(Writer& writer) : m_writer(writer) {}

    void record(const DefaultsRecord& record) {
        m_writer.StartObject();
        for (const auto& [key, value] : record.entries()) {
            // The library tells keys from values by their alternating order, and sets colons and
            // commas by it, so each key must be followed by exactly one value.
            raw(key, rapidjson::kStringType);
            // The loop's own value hides the method of that name, hence this->.
            this->value(value);
        }
        m_writer.EndObject();
    }

    void value(const QVariant& v) {
        // Comes before the switch so that a record is not judged by its type id.
        if (isRecord(v)) {
            record(toRecord(v));
            return;
        }
        switch (v.metaType().id()) {
            case QMetaType::Bool:
                m_writer.Bool(v.toBool());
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
            case QMetaType::UChar:
                number(QByteArray::number(v.toLongLong()));
                return;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                // JSON cannot spell infinity or NaN, so both are stored as null.
                if (!std::isfinite(d)) {
                    m_writer.Null();
                    return;
                }
                // 17 digits bring the same double back. 2.0 gives "2" and becomes "2.0"; without
                // that the reader would report an integer.
                QByteArray n = QByteArray::number(d, 'g', 17);
                // Keep floats floats across a restart.
                if (!n.contains('.') && !n.contains('e'))
                    n += ".0";
                number(n);
                return;
            }
            case QMetaType::QString:
                raw(v.toString(), rapidjson::kStringType);
                return;
            case QMetaType::QByteArray: {
                // Passed as one raw value because the indenting writer would spread a real object
                // over several lines.
                const QByteArray bytes = "{\"$bytes\": \"" + v.toByteArray().toBase64() + "\"}";
                m_writer.RawValue(bytes.constData(), size_t(bytes.size()), rapidjson::kObjectType);
                return;
            }
            case QMetaType::QStringList:
            case QMetaType::QVariantList: {
                m_writer.StartArray();
                for (const QVariant& item : v.toList())
                    value(item);
                m_writer.EndArray();
                return;
            }
            case QMetaType::QVariantMap: {
                DefaultsRecord r;
                const QVariantMap map = v.toMap();
                for (auto it = map.begin(); it != map.end(); ++it)
                    r.insert(it.key(), it.value());
                record(r);
                return;
            }
            default:
                if (v.canConvert<QString>())
                    raw(v.toString(), rapidjson::kStringType);
                else
                    m_writer.Null();
        }
    }

private:
    // RawValue() copies the text out as it stands, so the quotes and escapes must already be in
    // it. The scratch string is used up before the call returns, which lets nested values share it
    // and its memory.
    void raw(const QString& text, rapidjson::Type type) {
        m_scratch.clear();
        appendQuoted(m_scratch, text);
        m_writer.RawValue(m_scratch.data(), m_scratch.size(), type);
    }
    void number(const QByteArray& text) {
        m_writer.RawValue(text.constData(), size_t(text.size()), rapidjson::kNumberType);
    }

    Writer& m_writer;
    std::string m_scratch;
};

template <typename Writer>
QByteArray write(const DefaultsRecord& values, bool finalLineFeed) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    // SetIndent() exists only on the indenting writer; a plain if would not compile for the
    // compact one.
    if constexpr (std::is_same_v<Writer, rapidjson::PrettyWriter<rapidjson::StringBuffer>>)
        writer.SetIndent(' ', 2);
    TreeWriter<Writer>(writer).record(values);
    // Copies the text, since the buffer ends with this function.
    QByteArray out(buffer.GetString(), qsizetype(buffer.GetSize()));
    if (finalLineFeed)
        out += '\n';
    return out;
}

// ---- reading ----

constexpr std::size_t maxDepth = 65;

// Builds the value tree from the reader's events.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    // The reader calls these handlers in document order, and a false answer from one stops it.
    bool Null() { return add(QVariant()); }
    bool Bool(bool b) { return add(QVariant(b)); }
    // Integers are widened to qint64, so the stored type does not change with the size of the
    // number.
    bool Int(int i) { return add(QVariant(qint64(i))); }
    bool Uint(unsigned u) { return add(QVariant(qint64(u))); }
    bool Int64(int64_t i) { return add(QVariant(qint64(i))); }
    bool Uint64(uint64_t u) {
        // Above 9223372036854775807 a qint64 would overflow, so the value is kept as a double,
        // rounded if need be.
        if (u > uint64_t(std::numeric_limits<qint64>::max()))
            return add(QVariant(double(u)));
        return add(QVariant(qint64(u)));
    }
    bool Double(double d) { return add(QVariant(d)); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return add(QVariant(QString::fromUtf8(s, n))); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        // The key waits in its own object's frame until the value is complete. Objects nested in
        // that value have frames of their own and leave it alone.
        m_stack.back().key = QString::fromUtf8(s, n);
        return true;
    }
    bool StartObject() { return push(true); }
    bool EndObject(rapidjson::SizeType) {
        // The frame is emptied and popped before add(), so that the finished record goes to its
        // parent and not into itself.
        DefaultsRecord record = std::move(m_stack.back().record);
        m_stack.pop_back();
        // The counterpart of the byte form in TreeWriter::value(): only a record with "$bytes" as
        // its single key turns back into bytes.
        if (record.size() == 1 && record.contains(QStringLiteral("$bytes")))
            return add(QVariant(
                QByteArray::fromBase64(record.value(QStringLiteral("$bytes")).toString().toLatin1())));
        return add(toVariant(record));
    }
    bool StartArray() { return push(false); }
    bool EndArray(rapidjson::SizeType) {
        QVariantList list = std::move(m_stack.back().list);
        m_stack.pop_back();
        return add(QVariant(std::move(list)));
    }

    QVariant root;
    bool tooDeep = false;

private:
    // One open object or array. isRecord tells which of record and list is being filled; key
    // matters only for objects.
    struct Frame {
        bool isRecord;
        DefaultsRecord record;
        QVariantList list;
        QString key;
    };

    // Up to 65 objects and arrays may be open at once; the 66th is refused, and the false ends the
    // read with an error.
    bool push(bool isRecord) {
        if (m_stack.size() >= maxDepth) {
            tooDeep = true;
            return false;
        }
        m_stack.push_back(Frame{isRecord, {}, {}, {}});
        return true;
    }
    // Puts a finished value into the innermost open object or array. With none open, it is the
    // document itself.
    bool add(QVariant v) {
        if (m_stack.empty())
            root = std::move(v);
        else if (m_stack.back().isRecord)
            m_stack.back().record.insert(m_stack.back().key, v);
        else
            m_stack.back().list.append(std::move(v));
        return true;
    }

    // The innermost open object or array is at the back.
    std::vector<Frame> m_stack;
};

inline QByteArray serialize(const DefaultsRecord& values) {
    return write<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(values, true);
}

inline std::optional<DefaultsRecord> parse(const QByteArray& json) {
    // The stream takes a zero byte for the end of the text, so what follows one would be dropped
    // unnoticed.
    if (json.contains('\0'))
        return std::nullopt;
    // Without the store's lone-surrogate pass, which the benchmark's file does not need.
    QByteArray text(json.constData(), json.size());
    // Reading in place decodes strings over the source, so it works on a copy and json stays as it
    // was. TreeBuilder makes its own QStrings, so nothing in the result points into that copy.
    rapidjson::InsituStringStream stream(text.data());
    TreeBuilder builder;
    rapidjson::Reader reader;
    // Full precision rounds decimals correctly; the faster default can miss the last bit, and the
    // 17 digits written would not bring back the same double.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag>(stream, builder);
    // A refusal by the builder counts as an error too, so text nested too deeply ends here. A
    // document that is no record is refused as well.
    if (result.IsError() || !isRecord(builder.root))
        return std::nullopt;
    return toRecord(builder.root);
}

}  // namespace
}  // namespace rapid
