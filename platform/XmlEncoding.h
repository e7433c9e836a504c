#pragma once

#include <QByteArray>
#include <optional>

// Which encoding a document's bytes are in, read as browsers read it (the byte-order mark, the
// UTF-16 and UTF-32 patterns of "<?", the declaration, then the transport's charset), and the
// conversion of the other encodings to UTF-8.
class XmlEncoding {
public:
    enum class Decoder { Utf8, Cp932, Windows1252, Iconv };

    struct Sniffed {
        QByteArray label;  // as written, or the mark's encoding
        qsizetype start = 0;
        bool fromBytes = false;  // a byte-order mark or the UTF-16/32 pattern of "<?" said it
    };

    static bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // The encoding's label and where the text starts; charset is the transport's label.
    static Sniffed sniff(const QByteArray& data, const QByteArray& charset);
    // Labels as browsers read them: the Japanese labels name their Microsoft supersets, and a
    // label of an ASCII-compatible document that claims UTF-16 is a mistake.
    static Decoder decoderFor(const Sniffed& sniffed, QByteArray* iconvName);
    // Converts bytes to UTF-8 with iconv. A byte that does not convert becomes U+FFFD, or with
    // c1ForInvalid the C1 control of the same number (windows-1252 leaves five bytes unassigned).
    static std::optional<QByteArray> iconvToUtf8(const char* from, const char* data, qsizetype size,
                                                 bool c1ForInvalid);
};
