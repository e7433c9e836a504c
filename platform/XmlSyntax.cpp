/*
 * Finds the '>' that closes a document type declaration, passing over those in quotes or the
 * bracketed subset; without one, the answer is n.
 */
#include "platform/XmlSyntax.h"

qsizetype XmlSyntax::doctypeEnd(const char* s, qsizetype n, qsizetype at) {
    char quote = 0;
    int depth = 0;
    for (; at < n; ++at) {
        const char c = s[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            return at + 1;
        }
    }
    return n;
}
