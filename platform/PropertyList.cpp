/*
 * Converts between XML property lists and trees of QVariants, in both directions. Reading pulls
 * tokens from a QXmlStreamReader and descends recursively, one value() call per element; writing
 * mirrors that recursion over the variant types and emits elements into a byte array. Both sides
 * share the depth limit and stop at the first failure, whose reason is kept while the calls unwind
 * and then reaches the caller through the optional error pointer. The file variants wrap the
 * in-memory ones: a size-capped read before parsing, and a write that begins only after the whole
 * tree has been serialised.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <limits>

#include "platform/SmallFile.h"

namespace {

// Deeper nesting than this is hostile input, not a list someone wrote; it would only eat the stack.
constexpr int kMaxDepth = 256;

// writeDTD() puts this out as it stands, so the string has to be the complete declaration, quotes
// and brackets included.
const QString kDocType = QStringLiteral(
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");

// Recursive-descent parser over one token stream. The methods rely on the stream's position:
// value() and text() are entered on a start element and, on success, leave the stream on the
// matching end element, so that the next nextElement() call moves on to the sibling. A method that
// breaks this would make its caller take the wrong element for a child.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_xml(data) {}

    // Skips the prolog up to the root element, then takes exactly one value from inside <plist>.
    // It consumes the stream, so it can run once per Reader.
    std::optional<QVariant> document() {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
                case QXmlStreamReader::DTD:
                    // The DTD token comes before the root element, so a document with entity
                    // declarations is turned away before any content could refer to them. A plain
                    // DOCTYPE without declarations passes.
                    if (!m_xml.entityDeclarations().isEmpty())
                        return fail(QStringLiteral("the document declares entities"));
                    break;
                case QXmlStreamReader::StartElement: {
                    if (m_xml.name() != u"plist")
                        return fail(QStringLiteral("not a property list (the root element is <%1>)")
                                        .arg(m_xml.name().toString()));
                    // A missing version attribute is accepted; only one that is present and
                    // differs from 1.0 is refused.
                    const QStringView version = m_xml.attributes().value(QStringLiteral("version"));
                    if (!version.isEmpty() && version != u"1.0")
                        return fail(
                            QStringLiteral("property list version %1 is not read").arg(version.toString()));
                    std::optional<QVariant> root;
                    while (nextElement()) {
                        // The check comes before the second value is parsed, so
                        // <plist><true/><true/></plist> fails at the second element.
                        if (root)
                            return fail(QStringLiteral("a property list holds one value"));
                        root = value(0);
                        if (!root)
                            return std::nullopt;
                    }
                    // nextElement() answers false for the closing </plist> as well as for a
                    // failure, so the two have to be told apart here. Without this check a
                    // document cut off after its first value would pass as complete.
                    if (m_xml.hasError() || !m_error.isEmpty())
                        return fail();
                    if (!root)
                        return fail(QStringLiteral("the property list is empty"));
                    // Only comments and white space may follow; the reader reports anything else.
                    while (!m_xml.atEnd())
                        m_xml.readNext();
                    if (m_xml.hasError())
                        return fail();
                    return root;
                }
                default:
                    break;
            }
        }
        // Reached when the input ends or breaks before any start element. The empty reason makes
        // fail() use the XML reader's own message.
        return fail(m_xml.hasError() ? QString() : QStringLiteral("no XML document"));
    }

    QString error() const { return m_error; }

private:
    // Advances to the next child element of the current one; false at its end (or on error).
    bool nextElement() {
        // Comments and white space between elements are passed over; other text ends the walk with
        // a recorded error. Since false also stands for the normal end, callers must ask failed()
        // afterwards.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
                case QXmlStreamReader::StartElement:
                    return true;
                case QXmlStreamReader::EndElement:
                    return false;
                case QXmlStreamReader::Characters:
                    if (!m_xml.isWhitespace()) {
                        fail(QStringLiteral("text outside a value"));
                        return false;
                    }
                    break;
                case QXmlStreamReader::EntityReference:
                    fail(QStringLiteral("an entity reference"));
                    return false;
                default:
                    break;
            }
        }
        return false;
    }

    // The text of a leaf element; none when it holds elements.
    std::optional<QString> text() {
        // A child element inside a leaf raises an error in the reader itself, so hasError() covers
        // both malformed XML and something like <string><true/></string>.
        QString result = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return fail();
        return result;
    }

    // Parses the element the stream stands on, calling itself for children. The root has depth 0,
    // so 256 levels below it are accepted and a value at depth 257 is refused.
    std::optional<QVariant> value(int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("values nested too deeply"));
        const QString name = m_xml.name().toString();
        if (name == u"array") {
            QVariantList list;
            while (nextElement()) {
                std::optional<QVariant> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(*item);
            }
            // The loop also ends when nextElement() failed. Returning the list without asking
            // would hand out a truncated array as if it were whole; fail() without a reason keeps
            // the one already recorded.
            return failed() ? fail() : std::optional<QVariant>(list);
        }
        if (name == u"dict") {
            QVariantMap map;
            while (nextElement()) {
                // Children are taken in pairs, a <key> and then whatever value follows it. The
                // check catches a value without a key at the place where it stands.
                if (m_xml.name() != u"key")
                    return fail(
                        QStringLiteral("<%1> where a dict needs a <key>").arg(m_xml.name().toString()));
                const std::optional<QString> key = text();
                if (!key)
                    return std::nullopt;
                // Two cases end up here: the dict closed right after a key, which gets its own
                // message, or the stream failed, where the empty reason lets the earlier or the
                // XML reader's error stand.
                if (!nextElement())
                    return fail(failed() ? QString()
                                         : QStringLiteral("the key \"%1\" has no value").arg(*key));
                std::optional<QVariant> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                // A repeated key replaces the earlier entry, so the last value in the document
                // wins. The map sorts by key, so the document's order is not kept.
                map.insert(*key, *item);
            }
            return failed() ? fail() : std::optional<QVariant>(map);
        }
        if (name == u"true" || name == u"false") {
            const std::optional<QString> content = text();
            if (!content)
                return std::nullopt;
            // Both <true/> and <true> </true> are accepted, but <true>no</true> is refused.
            if (!content->trimmed().isEmpty())
                return fail(QStringLiteral("<%1> holds text").arg(name));
            return QVariant(name == u"true");
        }
        // The remaining kinds are all leaves, so the text is read once before the name is looked
        // at. An unknown element therefore gets the message at the end only if it holds no child
        // elements.
        const std::optional<QString> content = text();
        if (!content)
            return std::nullopt;
        // Strings keep their white space exactly; the numbers and dates below are trimmed first,
        // so line breaks around them do no harm.
        if (name == u"string")
            return QVariant(*content);
        if (name == u"integer")
            return integer(content->trimmed());
        if (name == u"real")
            return real(content->trimmed());
        if (name == u"date") {
            // An offset in the text is honoured: 2024-01-02T03:04:05+02:00 becomes 01:04:05 UTC. A
            // text without any zone is taken as local time before the conversion.
            QDateTime date = QDateTime::fromString(content->trimmed(), Qt::ISODate);
            if (!date.isValid())
                return fail(QStringLiteral("\"%1\" is not a date").arg(*content));
            return QVariant(date.toUTC());
        }
        if (name == u"data") {
            QByteArray base64 = content->toLatin1();
            // Encoded data is usually wrapped and indented. The strict decoding below aborts on
            // any character outside the alphabet, white space included, so the layout has to go
            // first.
            base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            const QByteArray::FromBase64Result decoded =
                QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("<data> is not base64"));
            return QVariant(*decoded);
        }
        return fail(QStringLiteral("<%1> is not a property-list value").arg(name));
    }

    // Takes decimal, or hexadecimal after 0x or -0x: 0x1F gives 31 and -0x10 gives -16. Base 10 is
    // passed explicitly, so 010 means ten, not octal eight. A number outside the signed 64-bit
    // range is an error, not clipped.
    std::optional<QVariant> integer(const QString& text) {
        bool ok = false;
        const bool hex = text.startsWith(u"0x") || text.startsWith(u"-0x");
        qlonglong number = hex ? text.toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not an integer").arg(text));
        return QVariant(number);
    }

    // The names of the non-finite values are matched first, in any letter case, and include the
    // spellings that Writer puts out. What remains must be a number as a whole; one too large for
    // a double, such as 1e999, is refused instead of becoming infinity.
    std::optional<QVariant> real(const QString& text) {
        const QString lower = text.toLower();
        if (lower == u"nan")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (lower == u"-inf" || lower == u"-infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a real").arg(text));
        return QVariant(number);
    }

    // Errors have two sources, the XML reader and the rules of this class; a loop that ended has
    // to ask for both.
    bool failed() const { return m_xml.hasError() || !m_error.isEmpty(); }

    // Records the first reason (the XML reader's own when none is given) with its place.
    std::nullopt_t fail(const QString& reason = {}) {
        // Later calls made while the recursion unwinds leave the first reason alone, so the
        // message names the original cause and its position. The returned nullopt converts to each
        // optional type used here, which lets callers write return fail(...).
        if (m_error.isEmpty()) {
            const QString why = reason.isEmpty() ? m_xml.errorString() : reason;
            m_error = QStringLiteral("line %1, column %2: %3")
                          .arg(m_xml.lineNumber())
                          .arg(m_xml.columnNumber())
                          .arg(why.isEmpty() ? QStringLiteral("malformed document") : why);
        }
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

// XML 1.0 has no way to write most control characters, nor a lone surrogate.
bool isXmlText(const QString& text) {
    // Walks UTF-16 units. A high surrogate must be followed by a low one and the pair is stepped
    // over together, so a low surrogate met on its own is known to be stray. Tab, line feed and
    // carriage return are the control characters below 0x20 that pass.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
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

// Counterpart of Reader. Output goes straight into the caller's byte array, which must outlive the
// Writer and holds a partial document after a failure, so it may be used only when document()
// answered true.
class Writer {
public:
    explicit Writer(QByteArray* out) : m_xml(out) {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(-1);  // one tab, as these files are usually laid out
    }

    bool document(const QVariant& root) {
        m_xml.writeStartDocument();
        m_xml.writeDTD(kDocType);
        m_xml.writeStartElement(QStringLiteral("plist"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        // On a refused value the open elements are left unclosed, since the caller throws the
        // output away.
        if (!value(root, 0))
            return false;
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        return !m_xml.hasError();
    }

    QString error() const { return m_error; }

private:
    bool string(const QString& element, const QString& text) {
        // Checked before the element is started, so that a bad text gives a clear reason. Dict
        // keys go through here too and obey the same rule.
        if (!isXmlText(text))
            return fail(QStringLiteral("a text holds a character XML cannot carry"));
        m_xml.writeTextElement(element, text);
        return true;
    }

    bool value(const QVariant& v, int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("values nested too deeply"));
        // The choice goes by the exact stored type, without trying conversions: a variant of a
        // type not listed is refused even if it could be turned into a string.
        switch (v.typeId()) {
            case QMetaType::QString:
                return string(QStringLiteral("string"), v.toString());
            case QMetaType::Bool:
                m_xml.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                return true;
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::Long:
            case QMetaType::LongLong:
                m_xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
                return true;
            // Unsigned types have a branch of their own because toLongLong() would turn values
            // above 9223372036854775807 negative.
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                m_xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong()));
                return true;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                // Non-finite values get names that Reader::real() understands. Others are written
                // with 17 significant digits, enough for any double to read back as the same
                // value; 0.1 comes out as 0.10000000000000001.
                QString text;
                if (std::isnan(d))
                    text = QStringLiteral("nan");
                else if (std::isinf(d))
                    text = d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
                else
                    text = QString::number(d, 'g', 17);
                m_xml.writeTextElement(QStringLiteral("real"), text);
                return true;
            }
            case QMetaType::QDateTime:
                // The format ends in a literal Z, so the time must be converted to UTC first or
                // the text would name another moment. Fractions of a second are dropped.
                m_xml.writeTextElement(QStringLiteral("date"), v.toDateTime().toUTC().toString(
                                                                   QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
                return true;
            case QMetaType::QByteArray:
                m_xml.writeTextElement(QStringLiteral("data"),
                                       QString::fromLatin1(v.toByteArray().toBase64()));
                return true;
            // toList() turns a string list into a list of string variants, so both kinds share the
            // loop.
            case QMetaType::QStringList:
            case QMetaType::QVariantList: {
                m_xml.writeStartElement(QStringLiteral("array"));
                const QVariantList list = v.toList();
                for (const QVariant& item : list) {
                    if (!value(item, depth + 1))
                        return false;
                }
                m_xml.writeEndElement();
                return true;
            }
            case QMetaType::QVariantMap: {
                m_xml.writeStartElement(QStringLiteral("dict"));
                const QVariantMap map = v.toMap();
                // The map iterates in key order, so equal maps give the same text however they
                // were filled.
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    // The key must be written before its value, and && keeps the value from being
                    // written when the key was refused.
                    if (!string(QStringLiteral("key"), it.key()) || !value(it.value(), depth + 1))
                        return false;
                }
                m_xml.writeEndElement();
                return true;
            }
            default:
                return fail(
                    QStringLiteral("a %1 has no property-list form")
                        .arg(QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "null value")));
        }
    }

    bool fail(const QString& reason) {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }

    QXmlStreamWriter m_xml;
    QString m_error;
};

}  // namespace

std::optional<QVariant> PropertyList::read(const QByteArray& data, QString* error) {
    // The magic bytes of the binary form are checked first, because the XML parser would only
    // report a puzzling syntax error for such a file.
    if (data.startsWith("bplist")) {
        if (error)
            *error = QStringLiteral("a binary property list; only the XML form is read");
        return std::nullopt;
    }
    Reader reader(data);
    std::optional<QVariant> root = reader.document();
    // The error string is touched only on failure; on success it keeps whatever the caller had in
    // it.
    if (!root && error)
        *error = reader.error();
    return root;
}

std::optional<QVariant> PropertyList::readFile(const QString& path, QString* error) {
    const std::optional<QByteArray> data = SmallFile::read(path, kMaxFileSize, error);
    if (!data)
        return std::nullopt;
    return read(*data, error);
}

std::optional<QByteArray> PropertyList::write(const QVariant& value, QString* error) {
    QByteArray out;
    Writer writer(&out);
    if (!writer.document(value)) {
        // The Writer has no reason of its own when the failure came from the XML stream writer,
        // hence the general message.
        if (error)
            *error = writer.error().isEmpty() ? QStringLiteral("the document could not be written")
                                              : writer.error();
        return std::nullopt;
    }
    return out;
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, QString* error) {
    // Serialising comes before the file is opened, so a value that cannot be written leaves the
    // existing file as it was.
    const std::optional<QByteArray> data = write(value, error);
    if (!data)
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit() renames it over the target. On a failed or
    // short write commit() is never reached, and the temporary is discarded when the object goes
    // away.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
