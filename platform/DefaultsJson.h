#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/DefaultsRecord.h"

// The JSON form of the defaults store's value trees. The writer spells everything itself, straight
// from the typed values into one buffer, in the exact form the file has always had: two-space
// indents, 17 significant digits, floats keep a ".0", surrogates, \b and \f are \u escapes. The
// reader is nlohmann's event parser building the tree directly, so records keep their key order.
class DefaultsJson {
public:
    // Indented, with a final line feed: the file form.
    static QByteArray write(const DefaultsRecord& values);
    // The same JSON on one line, without the final line feed.
    static QByteArray writeLine(const DefaultsRecord& values);

    // A leading UTF-8 byte-order mark is skipped; a lone surrogate escape, which no Unicode text
    // holds, reads as U+FFFD, as does a byte that is not UTF-8. Every number reads as its value
    // (a whole number as an integer when it is spelled as one and fits, else as a double).
    static std::optional<DefaultsRecord> parse(const QByteArray& json, QString* error = nullptr);
};
