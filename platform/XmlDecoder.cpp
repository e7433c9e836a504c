/*
 * Chooses an encoding from the first bytes, the XML declaration or the transport's label, in that
 * order, then turns the text into UTF-8. The choice is made once in forDocument and kept as a
 * kind, an iconv name and a start offset; decode then acts on the kind. Bytes that cannot be
 * converted are replaced rather than refused, so decode answers none only when iconv does not open
 * the chosen encoding.
 */
#include "platform/XmlDecoder.h"

#include <iconv.h>

#include <QRegularExpression>
#include <QString>
#include <QUtf8StringView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/ShiftJis.h"
#include "platform/XmlSyntax.h"

namespace {

// A position at or past the end answers false, because the remaining length is compared before a
// byte is read.
bool bytesAt(const QByteArray& data, qsizetype at, std::initializer_list<unsigned char> bytes) {
    if (data.size() - at < static_cast<qsizetype>(bytes.size()))
        return false;
    for (unsigned char b : bytes)
        if (static_cast<unsigned char>(data[at++]) != b)
            return false;
    return true;
}

struct Sniffed {
    QByteArray label;  // as written, or the mark's encoding
    // Offset of the first byte to decode, past blanks and a mark.
    qsizetype start = 0;
    bool fromBytes = false;
};

QByteArray declaredEncoding(const QByteArray& data, qsizetype at) {
    if (!bytesAt(data, at, {'<', '?', 'x', 'm', 'l'}))
        return {};
    const qsizetype end = data.indexOf("?>", at);
    // A declaration longer than this counts as having no encoding, which bounds the text the
    // expression is run on.
    if (end < 0 || end - at > 1024)
        return {};
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*(['\"])([A-Za-z][A-Za-z0-9._:-]*)\\1"));
    // Latin-1 maps each byte to one character, so bytes in another encoding cannot upset the
    // match. The back-reference makes the closing quote equal the opening one.
    const QRegularExpressionMatch match =
        encoding.match(QString::fromLatin1(data.constData() + at, end - at));
    return match.hasMatch() ? match.captured(2).toLatin1() : QByteArray();
}

Sniffed sniff(const QByteArray& data, const QByteArray& charset) {
    // These patterns have no mark to skip, so the text starts at 0. They are tested before blanks
    // are skipped, since that loop steps by single bytes and would lose the alignment of wide
    // characters.
    if (bytesAt(data, 0, {0x00, 0x00, 0x00, '<'}))
        return {"UTF-32BE", 0, true};
    if (bytesAt(data, 0, {'<', 0x00, 0x00, 0x00}))
        return {"UTF-32LE", 0, true};
    if (bytesAt(data, 0, {0x00, '<', 0x00, '?'}))
        return {"UTF-16BE", 0, true};
    if (bytesAt(data, 0, {'<', 0x00, '?', 0x00}))
        return {"UTF-16LE", 0, true};
    qsizetype p = 0;
    while (p < data.size() && XmlSyntax::isSpace(data[p]))
        ++p;
    static const struct {
        std::initializer_list<unsigned char> mark;
        const char* encoding;
    } marks[] = {{{0xEF, 0xBB, 0xBF}, "UTF-8"},
                 {{0x00, 0x00, 0xFE, 0xFF}, "UTF-32BE"},
                 {{0xFF, 0xFE, 0x00, 0x00}, "UTF-32LE"},
                 {{0xFE, 0xFF}, "UTF-16BE"},
                 {{0xFF, 0xFE}, "UTF-16LE"}};
    // The table's order matters: FF FE 00 00 also begins with the UTF-16LE mark, so the UTF-32LE
    // entry has to come first.
    for (const auto& m : marks)
        if (bytesAt(data, p, m.mark))
            return {m.encoding, p + static_cast<qsizetype>(m.mark.size()), true};
    const QByteArray declared = declaredEncoding(data, p);
    // Two line feeds before a declaration naming Shift_JIS give start 2 and that label, whatever
    // the transport said.
    return {declared.isEmpty() ? charset : declared, p, false};
}

// Converts bytes to UTF-8 with iconv. A byte that does not convert becomes U+FFFD, or with
// c1ForInvalid the C1 control of the same number (windows-1252 leaves five bytes unassigned).
std::optional<QByteArray> iconvToUtf8(const char* from, const char* data, qsizetype size, bool c1ForInvalid) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out;
    // Only a first guess, which the loop enlarges when needed: 10 input bytes start with 36 bytes
    // of room.
    out.resize(size * 2 + 16);
    char* inPtr = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        // On failure iconv leaves both pointers just after what it did convert, so the next round
        // resumes there and nothing is converted twice.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // Growing below four free bytes as well guarantees room for the two or three bytes written
        // by hand below. The input pointer has not moved, so the same byte is simply tried again.
        if (errno == E2BIG || outLeft < 4) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            // The resize may move the buffer, so the output pointer is rebuilt from its offset.
            outPtr = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        const unsigned char bad = static_cast<unsigned char>(*inPtr);
        // Code points U+0080 to U+009F are C2 followed by the same byte in UTF-8: 0x81 becomes C2
        // 81.
        if (c1ForInvalid && bad >= 0x80 && bad <= 0x9F) {
            *outPtr++ = static_cast<char>(0xC2);
            *outPtr++ = static_cast<char>(bad);
            outLeft -= 2;
        } else {
            std::memcpy(outPtr, "\xEF\xBF\xBD", 3);
            outPtr += 3;
            outLeft -= 3;
        }
        ++inPtr;
        --inLeft;
        // Returns the descriptor to its initial state, so the bytes after the bad one are read
        // afresh.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.resize(outPtr - out.data());
    return out;
}

}  // namespace

XmlDecoder XmlDecoder::forDocument(const QByteArray& data, const QByteArray& charset) {
    const Sniffed sniffed = sniff(data, charset);
    XmlDecoder decoder;
    decoder.m_start = sniffed.start;
    decoder.m_fromBytes = sniffed.fromBytes;
    const QByteArray label = sniffed.label.trimmed().toLower();
    // What the bytes themselves show overrules the label lists, and the name goes to iconv with
    // its byte order spelled out. Only the UTF-8 mark avoids a conversion.
    if (sniffed.fromBytes) {
        decoder.m_iconvName = sniffed.label;
        decoder.m_kind = label == "utf-8" ? Kind::Utf8 : Kind::Iconv;
        return decoder;
    }
    // A label of an ASCII-compatible document that claims UTF-16 is a mistake.
    static const char* const utf8[] = {"",         "utf-8",  "utf8",           "unicode-1-1-utf-8",
                                       "us-ascii", "ascii",  "utf-16",         "utf-16le",
                                       "utf-16be", "utf-32", "iso-10646-ucs-2"};
    static const char* const sjis[] = {"shift_jis",  "shift-jis",   "x-sjis", "ms_kanji", "sjis",
                                       "csshiftjis", "windows-31j", "cp932",  "ms932",    "x-ms-cp932"};
    static const char* const eucjp[] = {"euc-jp", "eucjp", "x-euc-jp", "cseucpkdfmtjapanese"};
    static const char* const latin[] = {"iso-8859-1",   "iso8859-1", "iso_8859-1", "latin1", "l1",
                                        "windows-1252", "cp1252",    "x-cp1252",   "cp819",  "ibm819"};
    auto in = [&label](const auto& names) {
        return std::any_of(std::begin(names), std::end(names),
                           [&label](const char* name) { return label == name; });
    };
    // The empty entry covers a document with neither a declaration nor a transport label.
    if (in(utf8)) {
        decoder.m_kind = Kind::Utf8;
    } else if (in(sjis)) {
        decoder.m_kind = Kind::Cp932;
    } else if (in(eucjp)) {
        decoder.m_iconvName = "EUC-JP-MS";
        decoder.m_kind = Kind::Iconv;
    } else if (in(latin)) {
        decoder.m_kind = Kind::Windows1252;
    } else if (iconv_t probe = iconv_open("UTF-8", label.constData());
               probe == reinterpret_cast<iconv_t>(-1)) {
        decoder.m_kind = Kind::Utf8;  // an unknown label counts as none
    } else {
        // The probe only tests that iconv knows the name; decode opens a descriptor of its own.
        iconv_close(probe);
        decoder.m_iconvName = label;
        decoder.m_kind = Kind::Iconv;
    }
    return decoder;
}

std::optional<XmlDecoder::Reading> XmlDecoder::decode(const char* text, qsizetype size) const {
    Reading reading;
    switch (m_kind) {
        case Kind::Utf8:
            reading.encoding = "UTF-8";
            if (!QUtf8StringView(text, size).isValidUtf8()) {
                if (m_fromBytes) {
                    // The mark settled that this is UTF-8, so broken sequences become U+FFFD
                    // instead of the whole text being read as windows-1252.
                    reading.converted = QString::fromUtf8(text, size).toUtf8();
                } else {
                    // What browsers do with such bytes.
                    reading.converted = iconvToUtf8("CP1252", text, size, true).value_or(QByteArray());
                    reading.encoding = "windows-1252";
                    reading.notUtf8 = true;
                }
                // A conversion that came out empty leaves the bytes as they stand.
                if (reading.converted->isEmpty())
                    reading.converted.reset();
            }
            break;
        case Kind::Cp932:
            // Wraps the caller's bytes without copying them; the wrapper lives only for this call.
            reading.converted = ShiftJis::decode(QByteArray::fromRawData(text, size)).toUtf8();
            reading.encoding = "CP932";
            break;
        case Kind::Windows1252:
            reading.converted = iconvToUtf8("CP1252", text, size, true).value_or(QByteArray());
            reading.encoding = "windows-1252";
            break;
        case Kind::Iconv: {
            std::optional<QByteArray> converted = iconvToUtf8(m_iconvName.constData(), text, size, false);
            // Reached when iconv does not open the encoding, not when single bytes are bad, as
            // those have become U+FFFD.
            if (!converted)
                return std::nullopt;
            reading.converted = std::move(converted);
            reading.encoding = m_iconvName;
            break;
        }
    }
    return reading;
}
