/*
 * Turns a DefaultsRecord into JSON text and back by hand. For writing, writeRecord() and
 * writeValue() call each other down the tree and append to one buffer. For reading,
 * Parser::value() looks at the first character and descends into object(), array(), string() or
 * number(), all moving one shared position forward. Both sides keep two conventions that plain
 * JSON lacks: bytes are an object with the single key "$bytes", and a whole double keeps its ".0".
 * The first error ends the read, and no partial record comes back.
 */
#pragma once

// The store's JSON reader and writer as they were before the library took over, kept as the peer
// the benchmark measures against and as the proof that the library writes the same bytes.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/DefaultsRecord.h"

namespace legacy {
namespace {

// ---- writing ----

void writeString(QByteArray& out, const QString& s) {
    out += '"';
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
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
                if (u < 0x20 || QChar::isSurrogate(u)) {
                    // Surrogates are escaped so that a lone one survives the round trip.
                    out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
                } else {
                    // A unit that is no surrogate is a whole code point, so it can be converted on
                    // its own.
                    out += QString(c).toUtf8();
                }
        }
    }
    out += '"';
}

// Declared early because records and values nest in each other.
void writeValue(QByteArray& out, const QVariant& v, int indent);

// An indent below zero writes everything on one line.
constexpr int oneLine = -1'000'000;

// Starts a new line two spaces deep for each level: indent 2 gives a line feed and four spaces. A
// negative indent adds nothing, and oneLine is so far below zero that the one added per level does
// not bring it up to zero.
void writeIndent(QByteArray& out, int indent) {
    if (indent >= 0)
        out += '\n' + QByteArray(indent * 2, ' ');
}

void writeRecord(QByteArray& out, const DefaultsRecord& record, int indent) {
    // Without this an empty record would be spread over two lines by the indent before its closing
    // brace.
    if (record.isEmpty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, value] : record.entries()) {
        if (!first)
            out += ',';
        first = false;
        writeIndent(out, indent + 1);
        writeString(out, key);
        out += indent >= 0 ? ": " : ":";
        writeValue(out, value, indent + 1);
    }
    // The closing brace stands at the record's own level, one less than its members.
    writeIndent(out, indent);
    out += '}';
}

void writeValue(QByteArray& out, const QVariant& v, int indent) {
    // Asked before the switch, so a record is written as one whatever type id its QVariant
    // carries.
    if (isRecord(v)) {
        writeRecord(out, toRecord(v), indent);
        return;
    }
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            out += v.toBool() ? "true" : "false";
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
            out += QByteArray::number(v.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            // JSON has no spelling for infinity or NaN. The null written instead reads back as an
            // invalid QVariant, not as a number.
            if (!std::isfinite(d)) {
                out += "null";
                return;
            }
            // 17 significant digits are enough to get the same double back: 0.1 is written as
            // 0.10000000000000001. 3.0 gives "3" and gets its ".0" below, or number() would read
            // it as an integer; 1e+20 is left alone because its "e" already marks it.
            QByteArray n = QByteArray::number(d, 'g', 17);
            // Keep floats floats across a restart.
            if (!n.contains('.') && !n.contains('e'))
                n += ".0";
            out += n;
            return;
        }
        case QMetaType::QString:
            writeString(out, v.toString());
            return;
        case QMetaType::QByteArray:
            // Base64 has no character that needs escaping, so the text is put together directly.
            // It stays on one line at any indent: the bytes "abc" become {"$bytes": "YWJj"}.
            out += "{\"$bytes\": \"" + v.toByteArray().toBase64() + "\"}";
            return;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            // A QStringList goes through the same list form, so it reads back as a QVariantList of
            // strings.
            const QVariantList list = v.toList();
            if (list.isEmpty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i)
                    out += ',';
                writeIndent(out, indent + 1);
                writeValue(out, list[i], indent + 1);
            }
            writeIndent(out, indent);
            out += ']';
            return;
        }
        case QMetaType::QVariantMap: {
            // Copied into a record so that a map gets the same layout and escaping as one.
            DefaultsRecord record;
            const QVariantMap map = v.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                record.insert(it.key(), it.value());
            writeRecord(out, record, indent);
            return;
        }
        default:
            // Other types are stored as their text and read back as strings. What has no text
            // form, an invalid QVariant among them, becomes null.
            if (v.canConvert<QString>())
                writeString(out, v.toString());
            else
                out += "null";
    }
}

// ---- reading ----

class Parser {
public:
    // Only points into text, which must outlive the parser.
    explicit Parser(const QByteArray& text) : m_p(text.constData()), m_end(text.constData() + text.size()) {}

    // White space after the value is allowed, which the line feed at the end of serialize() needs.
    // Anything else there fails, but only if the value itself was good.
    std::optional<QVariant> document() {
        auto v = value(0);
        skipSpace();
        if (v && m_p != m_end)
            return fail("trailing characters");
        return v;
    }

    QString error;
    // begin must be the start of the text given to the constructor; after a failure this tells how
    // far the parser had got.
    qsizetype offset(const char* begin) const { return m_p - begin; }

private:
    // Keeps the first message, so an outer level cannot replace the cause. The nullopt it returns
    // fits each method's own optional type.
    std::nullopt_t fail(const char* what) {
        if (error.isEmpty())
            error = QString::fromLatin1(what);
        return std::nullopt;
    }

    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // The length is compared first, so memcmp() does not read past the end. The position moves
    // only on a match.
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    // The outermost value has depth 0 and each array or object adds one. Depth 64 is still read
    // and 65 fails, which bounds the recursion and with it the stack that a text can use up.
    std::optional<QVariant> value(int depth) {
        if (depth > 64)
            return fail("nested too deeply");
        skipSpace();
        if (m_p == m_end)
            return fail("unexpected end");
        switch (*m_p) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"': {
                auto s = string();
                if (!s)
                    return std::nullopt;
                return QVariant(*s);
            }
            case 't':
                if (literal("true"))
                    return QVariant(true);
                return fail("bad literal");
            case 'f':
                if (literal("false"))
                    return QVariant(false);
                return fail("bad literal");
            case 'n':
                // An optional holding an invalid QVariant: null is a value, while an empty
                // optional means failure.
                if (literal("null"))
                    return QVariant();
                return fail("bad literal");
            default:
                return number();
        }
    }

    // Collects whatever looks like part of a number and leaves the judgement to Qt's conversions:
    // "1-2" is taken whole and then refused. A character that starts no value also ends up here,
    // collects nothing and fails as a bad number.
    std::optional<QVariant> number() {
        const char* start = m_p;
        bool isFloat = false;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        while (m_p != m_end && (std::isdigit(static_cast<unsigned char>(*m_p)) || *m_p == '.' ||
                                *m_p == 'e' || *m_p == 'E' || *m_p == '+' || *m_p == '-')) {
            if (*m_p == '.' || *m_p == 'e' || *m_p == 'E')
                isFloat = true;
            ++m_p;
        }
        const QByteArray text(start, m_p - start);
        bool ok = false;
        if (!isFloat) {
            const qlonglong n = text.toLongLong(&ok);
            if (ok)
                return QVariant(static_cast<qint64>(n));
        }
        // Also reached by integers beyond 64 bits: 9223372036854775808 does not fit a qint64 and
        // becomes a double.
        const double d = text.toDouble(&ok);
        if (!ok)
            return fail("bad number");
        return QVariant(d);
    }

    // Copies stretches without escapes in one go, from run up to the next backslash or the closing
    // quote. For a\nb it flushes "a", adds a line feed and starts a new run at "b". Stepping by
    // bytes is sound because no byte of a multi-byte UTF-8 character equals a quote or a
    // backslash.
    std::optional<QString> string() {
        ++m_p;  // opening quote
        QString out;
        const char* run = m_p;
        auto flushRun = [&] { out += QString::fromUtf8(run, m_p - run); };
        while (m_p != m_end && *m_p != '"') {
            if (static_cast<unsigned char>(*m_p) < 0x20)
                return fail("control character in string");
            if (*m_p != '\\') {
                ++m_p;
                continue;
            }
            flushRun();
            // Leaves the loop, not just the escape, and ends in the "unterminated string" failure
            // below.
            if (++m_p == m_end)
                break;
            switch (*m_p) {
                case '"':
                    out += QLatin1Char('"');
                    break;
                case '\\':
                    out += QLatin1Char('\\');
                    break;
                case '/':
                    out += QLatin1Char('/');
                    break;
                case 'b':
                    out += QLatin1Char('\b');
                    break;
                case 'f':
                    out += QLatin1Char('\f');
                    break;
                case 'n':
                    out += QLatin1Char('\n');
                    break;
                case 'r':
                    out += QLatin1Char('\r');
                    break;
                case 't':
                    out += QLatin1Char('\t');
                    break;
                case 'u': {
                    // The position is on the "u", so five bytes are needed: it and four digits.
                    if (m_end - m_p < 5)
                        return fail("bad escape");
                    bool ok = false;
                    const uint unit = QByteArray(m_p + 1, 4).toUInt(&ok, 16);
                    if (!ok)
                        return fail("bad escape");
                    out += QChar(static_cast<char16_t>(unit));
                    // Stops on the last digit; the step after the switch goes past it.
                    m_p += 4;
                    break;
                }
                default:
                    return fail("bad escape");
            }
            ++m_p;
            run = m_p;
        }
        if (m_p == m_end)
            return fail("unterminated string");
        flushRun();
        ++m_p;
        return out;
    }

    // Called with the position on the opening bracket. The empty array is handled apart because
    // the loop expects a value each time round, which also makes "[1,]" fail.
    std::optional<QVariant> array(int depth) {
        ++m_p;
        QVariantList list;
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return QVariant(list);
        }
        for (;;) {
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            list.append(*v);
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated array");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return QVariant(list);
            }
            return fail("expected , or ]");
        }
    }

    // Called with the position on the opening brace. After a comma a key must follow, so a closing
    // brace there is refused.
    std::optional<QVariant> object(int depth) {
        ++m_p;
        DefaultsRecord record;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return toVariant(record);
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("expected a key");
            auto key = string();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected :");
            ++m_p;
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            record.insert(*key, *v);
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated object");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                break;
            }
            return fail("expected , or }");
        }
        // Undoes the byte form of writeValue(). The size is checked too, so a record that has
        // "$bytes" beside other keys stays a record.
        if (record.size() == 1 && record.contains(QStringLiteral("$bytes")))
            return QVariant(
                QByteArray::fromBase64(record.value(QStringLiteral("$bytes")).toString().toLatin1()));
        return toVariant(record);
    }

    const char* m_p;
    const char* m_end;
};

}  // namespace

// Starts at indent 0, which gives the layout with line breaks: a record with a = 1 becomes an
// opening brace, the line "a": 1 indented by two spaces, and a closing brace.
inline QByteArray serialize(const DefaultsRecord& values) {
    QByteArray out;
    writeRecord(out, values, 0);
    out += '\n';
    return out;
}

inline std::optional<DefaultsRecord> parse(const QByteArray& json) {
    Parser parser(json);
    auto v = parser.document();
    // The top level must be a record; a lone number or array is sound JSON but gives nullopt.
    if (!v || !isRecord(*v))
        return std::nullopt;
    return toRecord(*v);
}

}  // namespace legacy
