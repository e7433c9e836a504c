#pragma once

#include <cstddef>

// One of the HTML named character references, which feeds use as if XML knew them.
struct HtmlEntity {
    const char* name;        // without the semicolon
    char32_t first, second;  // second is 0 for a name of one character

    // The entity of that name, or null.
    static const HtmlEntity* find(const char* name, size_t length);
};
