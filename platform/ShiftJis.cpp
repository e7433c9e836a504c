/*
 * Converts between Qt's UTF-16 text and CP932 through two iconv descriptors that each thread opens
 * for itself. encode refuses a text as a whole; encodeSubstituting tries that first and goes
 * through the text character by character when it fails. decode converts as far as it can, puts a
 * replacement character for the byte that stopped it and resumes behind that byte.
 */
#include "platform/ShiftJis.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace {

struct IconvCloser {
    void operator()(iconv_t* cd) const {
        iconv_close(*cd);
        delete cd;
    }
};
using IconvHandle = std::unique_ptr<iconv_t, IconvCloser>;

IconvHandle openConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return IconvHandle(new iconv_t(cd));
}

// Converts all of `in`; answers false when a character cannot be converted.
bool convert(iconv_t cd, const char* in, size_t inLength, QByteArray& out) {
    // A first guess at the room needed; the E2BIG branch doubles it when it falls short.
    out.resize(static_cast<qsizetype>(inLength * 2 + 16));
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inLength;
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    // Clears whatever conversion state an earlier, aborted call left in the descriptor, which is
    // used again and again.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            // Resizing may move the buffer, so the write position is kept as an offset and rebuilt
            // afterwards.
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        return false;
    }
    out.resize(outPtr - out.data());
    return true;
}

// A descriptor carries conversion state, so threads must not share one. When opening fails the
// handle stays null: encode then answers none and decode falls back to Latin-1. Naming the byte
// order (LE) keeps iconv from writing a byte-order mark.
thread_local IconvHandle toCp932 = openConverter("CP932", "UTF-16LE");
thread_local IconvHandle fromCp932 = openConverter("UTF-16LE", "CP932");

}  // namespace

namespace ShiftJis {

std::optional<QByteArray> encode(const QString& text) {
    if (!toCp932)
        return std::nullopt;
    QByteArray out;
    if (!convert(*toCp932, reinterpret_cast<const char*>(text.utf16()), static_cast<size_t>(text.size()) * 2,
                 out))
        return std::nullopt;
    return out;
}

QByteArray encodeSubstituting(const QString& text, QChar replacement) {
    if (auto whole = encode(text))
        return *whole;
    // Slow path only for lines that hold an unencodable character.
    const QByteArray substitute = encodeUnit(replacement.unicode()).value_or(QByteArray("?"));
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character and gets one substitute, not two; a lone surrogate
        // goes on to encodeUnit, which refuses it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (auto pair = encode(text.mid(i, 2)))
                out += *pair;
            else
                out += substitute;
            ++i;
            continue;
        }
        out += encodeUnit(c.unicode()).value_or(substitute);
    }
    return out;
}

std::optional<QByteArray> encodeUnit(char16_t unit) {
    if (QChar::isSurrogate(unit))
        return std::nullopt;
    return encode(QString(QChar(unit)));
}

QString decode(const QByteArray& bytes) {
    if (!fromCp932)
        return QString::fromLatin1(bytes);
    QString out;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    QByteArray chunk;
    while (left > 0) {
        // Decode what converts; replace one bad byte and go on.
        char* inPtr = const_cast<char*>(p);
        size_t inLeft = static_cast<size_t>(left);
        chunk.resize(static_cast<qsizetype>(inLeft * 2 + 16));
        char* outPtr = chunk.data();
        size_t outLeft = static_cast<size_t>(chunk.size());
        iconv(*fromCp932, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(*fromCp932, &inPtr, &inLeft, &outPtr, &outLeft);
        out += QString(reinterpret_cast<const QChar*>(chunk.constData()), (outPtr - chunk.data()) / 2);
        const qsizetype consumed = inPtr - p;
        p += consumed;
        left -= consumed;
        // Stepping over a single byte guarantees progress and lets the byte after it start a
        // character of its own.
        if (rc == static_cast<size_t>(-1) && left > 0) {
            out += QChar(QChar::ReplacementCharacter);
            ++p;
            --left;
        }
    }
    return out;
}

}  // namespace ShiftJis
