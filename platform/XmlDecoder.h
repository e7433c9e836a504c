#pragma once

#include <QByteArray>
#include <optional>

// Which encoding a document's bytes are in, and those bytes as UTF-8. Labels are read as
// browsers read them: the Japanese labels name their Microsoft supersets (CP932, eucJP-ms),
// Latin-1 means windows-1252, and bytes labelled UTF-8 that are not are read as windows-1252.
class XmlDecoder {
public:
    // The document's own encoding (byte-order mark, else declaration) wins; charset (from the
    // transport) is used only when the document declares none.
    static XmlDecoder forDocument(const QByteArray& data, const QByteArray& charset);

    // Where the text starts: after blanks and a byte-order mark that follows them.
    qsizetype start() const { return m_start; }
    // True when the text is taken for UTF-8 and may be parsed as it stands.
    bool readsUtf8() const { return m_kind == Kind::Utf8; }
    // The iconv name of the encoding, for messages.
    QByteArray iconvName() const { return m_iconvName; }

    struct Reading {
        std::optional<QByteArray> converted;  // none: the bytes are UTF-8 as they stand
        QByteArray encoding;                  // "UTF-8", "CP932", "EUC-JP-MS", "windows-1252", ...
        bool notUtf8 = false;                 // bytes taken for UTF-8 were read as windows-1252
    };
    // The text from start() on as UTF-8, or none when iconv cannot convert from the encoding.
    std::optional<Reading> decode(const char* text, qsizetype size) const;

private:
    enum class Kind { Utf8, Cp932, Windows1252, Iconv };

    Kind m_kind = Kind::Utf8;
    QByteArray m_iconvName;
    qsizetype m_start = 0;
    bool m_fromBytes = false;  // a byte-order mark or the UTF-16/32 pattern of "<?" said it
};
