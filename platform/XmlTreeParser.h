#pragma once

#include <QString>
#include <memory>

#include "platform/XmlTree.h"

struct XmlCdataSplice;

// One run of libxml2's streaming parser over UTF-8 text into an XmlTree; no libxml2 tree is
// made. Entities are refused, no DTD is loaded, the network is never touched, and parser
// messages are collected, not printed. Reentrant: each run has its own parser.
class XmlTreeParser {
public:
    struct Attempt {
        std::unique_ptr<XmlTree> tree;  // set when the text was read whole and well-formed
        int errorCode = 0;              // the first error libxml2 reported, and its message
        QString errorMessage;
        bool entityDeclared = false;
        // The text must be mended and parsed again (an HTML name outside text content, a
        // marker where no CDATA section may stand).
        bool needsMending = false;
        int parserError = 0;  // the parser context's own error number
    };

    // With resolveHtmlEntities, HTML names in text content become their characters; with
    // spliced, its text is parsed in place of text and its sections go back at the markers.
    static Attempt parse(const char* text, qsizetype size, bool resolveHtmlEntities,
                         const XmlCdataSplice* spliced = nullptr);
};
