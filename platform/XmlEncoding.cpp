/*
 * Chooses an encoding in two steps and supplies the conversion for what is not UTF-8. Sniffing
 * yields a label, the offset where text starts and whether the bytes themselves gave the label;
 * the decoder choice then weighs a label from the bytes differently from one merely written down.
 * Conversion replaces input that iconv rejects and carries on, so it yields nothing only when
 * iconv cannot open the encoding.
 */
#include "platform/XmlEncoding.h"

#include <iconv.h>

#include <QRegularExpression>
#include <cerrno>
#include <initializer_list>

namespace {

bool bytesAt(const QByteArray& data, qsizetype at, std::initializer_list<unsigned char> bytes) {
    // Needs at to be no larger than the size; a sequence cut off by the end of the data does not
    // match.
    if (data.size() - at < static_cast<qsizetype>(bytes.size()))
        return false;
    for (unsigned char b : bytes)
        if (static_cast<unsigned char>(data[at++]) != b)
            return false;
    return true;
}

QByteArray declaredEncoding(const QByteArray& data, qsizetype at) {
    if (!bytesAt(data, at, {'<', '?', 'x', 'm', 'l'}))
        return {};
    // An unterminated declaration, or one longer than 1024 bytes, counts as declaring nothing,
    // which bounds the text the expression has to search.
    const qsizetype end = data.indexOf("?>", at);
    if (end < 0 || end - at > 1024)
        return {};
    // The \1 demands the same quote that opened the value, so encoding='EUC-JP' gives EUC-JP while
    // mismatched quotes give nothing.
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*(['\"])([A-Za-z][A-Za-z0-9._:-]*)\\1"));
    const QRegularExpressionMatch match =
        encoding.match(QString::fromLatin1(data.constData() + at, end - at));
    return match.hasMatch() ? match.captured(2).toLatin1() : QByteArray();
}

}  // namespace

XmlEncoding::Sniffed XmlEncoding::sniff(const QByteArray& data, const QByteArray& charset) {
    if (bytesAt(data, 0, {0x00, 0x00, 0x00, '<'}))
        return {"UTF-32BE", 0, true};
    if (bytesAt(data, 0, {'<', 0x00, 0x00, 0x00}))
        return {"UTF-32LE", 0, true};
    if (bytesAt(data, 0, {0x00, '<', 0x00, '?'}))
        return {"UTF-16BE", 0, true};
    if (bytesAt(data, 0, {'<', 0x00, '?', 0x00}))
        return {"UTF-16LE", 0, true};
    // Leading blanks are stepped over before looking for a mark, and start moves with them: two
    // newlines and then EF BB BF give start 5.
    qsizetype p = 0;
    while (p < data.size() && isXmlSpace(data[p]))
        ++p;
    // Order matters: FF FE 00 00 also begins with the UTF-16LE mark FF FE, so the longer mark has
    // to be tried first.
    static const struct {
        std::initializer_list<unsigned char> mark;
        const char* encoding;
    } marks[] = {{{0xEF, 0xBB, 0xBF}, "UTF-8"},
                 {{0x00, 0x00, 0xFE, 0xFF}, "UTF-32BE"},
                 {{0xFF, 0xFE, 0x00, 0x00}, "UTF-32LE"},
                 {{0xFE, 0xFF}, "UTF-16BE"},
                 {{0xFF, 0xFE}, "UTF-16LE"}};
    for (const auto& m : marks)
        if (bytesAt(data, p, m.mark))
            return {m.encoding, p + static_cast<qsizetype>(m.mark.size()), true};
    const QByteArray declared = declaredEncoding(data, p);
    // Both may be empty; decoderFor reads an empty label as UTF-8.
    return {declared.isEmpty() ? charset : declared, p, false};
}

XmlEncoding::Decoder XmlEncoding::decoderFor(const Sniffed& sniffed, QByteArray* iconvName) {
    const QByteArray label = sniffed.label.trimmed().toLower();
    // A label taken from the bytes is used as it stands, so UTF-16LE goes to iconv here, while the
    // same label merely written in a declaration falls into the UTF-8 list below.
    if (sniffed.fromBytes) {
        *iconvName = sniffed.label;
        return label == "utf-8" ? Decoder::Utf8 : Decoder::Iconv;
    }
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
    if (in(utf8))
        return Decoder::Utf8;
    if (in(sjis))
        return Decoder::Cp932;
    if (in(eucjp)) {
        *iconvName = "EUC-JP-MS";
        return Decoder::Iconv;
    }
    if (in(latin))
        return Decoder::Windows1252;
    // Opened only to learn whether iconv knows the label, then closed again; iconvToUtf8 opens its
    // own descriptor.
    iconv_t probe = iconv_open("UTF-8", label.constData());
    if (probe == reinterpret_cast<iconv_t>(-1))
        return Decoder::Utf8;  // an unknown label counts as none
    iconv_close(probe);
    *iconvName = label;
    return Decoder::Iconv;
}

std::optional<QByteArray> XmlEncoding::iconvToUtf8(const char* from, const char* data, qsizetype size,
                                                   bool c1ForInvalid) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out;
    // A first guess, not a limit: 10 input bytes get 36, and the loop doubles that when it runs
    // short.
    out.resize(size * 2 + 16);
    char* inPtr = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // Having under 4 bytes left also counts as full, because the replacement below writes up
        // to 3. The input position stays put, so the next round resumes there; outPtr is rebuilt
        // since resizing may move the buffer.
        if (errno == E2BIG || outLeft < 4) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        const unsigned char bad = static_cast<unsigned char>(*inPtr);
        // Byte 0x81 becomes C2 81, the UTF-8 form of U+0081.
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
        // Returns the descriptor to its initial shift state, so the rejected byte does not affect
        // how the following ones are read.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.resize(outPtr - out.data());
    return out;
}
