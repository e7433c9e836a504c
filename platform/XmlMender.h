#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// What a tolerant reader does to a feed's text before the parse: it mends what real feeds get
// wrong (HTML entity names, bare ampersands, forbidden controls), and it takes long CDATA sections
// past the parser.
class XmlMender {
public:
    struct HtmlEntity {
        const char* name;
        char32_t first, second;
    };

    // The mended copy of the text, or none when it needs no change. Copies lazily: nothing is
    // copied while nothing needs a change.
    static std::optional<QByteArray> mend(const char* text, qsizetype size);
    static const HtmlEntity* findHtmlEntity(const char* name, size_t length);
    static bool isNameStart(unsigned char c);
    static bool isNameChar(unsigned char c);

    // libxml2 reads a CDATA section one character at a time; real feeds put kilobytes of HTML in
    // each description's. A section whose bytes the parser would pass on unchanged (valid UTF-8, only
    // characters XML allows, no carriage return, which it would turn into a line feed) is taken out
    // of the text before the parse and put back where a marker instruction stands in its place.
    static constexpr char cdataTarget[] = "orvanta-cdata";
    struct Spliced {
        QByteArray text;
        std::vector<QByteArrayView> sections;  // in document order, into the original bytes
    };
    static std::optional<Spliced> spliceCdata(const char* s, qsizetype n);
};
