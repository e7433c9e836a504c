#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// libxml2 reads a CDATA section one character at a time; real feeds put kilobytes of HTML in
// each description's. A section whose bytes the parser would pass on unchanged (valid UTF-8, only
// characters XML allows, no carriage return, which it would turn into a line feed) is taken out
// of the text before the parse and put back where a marker instruction stands in its place.
struct XmlCdataSplice {
    static constexpr char marker[] = "<?orvanta-cdata?>";
    static constexpr char target[] = "orvanta-cdata";
    static constexpr qsizetype minSection = 128;

    // The text with long plain sections taken out, or none when there is none to take (or the
    // text already holds a marker).
    static std::optional<XmlCdataSplice> take(const char* s, qsizetype n);

    QByteArray text;
    std::vector<QByteArrayView> sections;  // in document order, into the original bytes
};
