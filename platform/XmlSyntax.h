#pragma once

#include <QtGlobal>

// The few character classes of XML that the passes before the parser and the path rules share.
class XmlSyntax {
public:
    // libxml2's names and texts (xmlChar) as C strings.
    static const char* chars(const unsigned char* text) { return reinterpret_cast<const char*>(text); }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameStart(unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    }
    static bool isNameChar(unsigned char c) {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }
    // C0 controls that XML forbids; each becomes a space instead of failing the whole document.
    static bool isForbiddenControl(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

    // Where a document type declaration that starts before at ends (after its '>').
    static qsizetype doctypeEnd(const char* s, qsizetype n, qsizetype at);
};
