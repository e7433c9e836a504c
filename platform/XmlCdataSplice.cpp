/*
 * Scans the raw text once for long CDATA sections and builds a shorter copy with a marker in place
 * of each. Sections that are short or fail the byte check stay in the copy. The views kept point
 * into the caller's buffer, which must outlive the result.
 */
#include "platform/XmlCdataSplice.h"

#include <QUtf8StringView>
#include <array>
#include <cstring>

#include "platform/XmlSyntax.h"

namespace {

bool isPlainCdata(const char* p, qsizetype n) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    // Forbidden controls and the carriage return, and the lead byte of U+FFFE and U+FFFF.
    static const auto special = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[static_cast<size_t>(c)] = c != '\t' && c != '\n';
        table[0xEF] = true;
        return table;
    }();
    for (qsizetype i = 0; i < n; ++i) {
        if (!special[b[i]])
            continue;
        // A lead byte of 0xEF alone is harmless: EF BC 81 passes, while EF BF BE ends the check.
        if (b[i] != 0xEF || (i + 2 < n && b[i + 1] == 0xBF && (b[i + 2] == 0xBE || b[i + 2] == 0xBF)))
            return false;
    }
    return QUtf8StringView(p, n).isValidUtf8();
}

}  // namespace

std::optional<XmlCdataSplice> XmlCdataSplice::take(const char* s, qsizetype n) {
    auto find = [s, n](qsizetype from, const char* what) -> qsizetype {
        const void* hit = memmem(s + from, static_cast<size_t>(n - from), what, std::strlen(what));
        return hit ? static_cast<const char*>(hit) - s : -1;
    };
    auto startsAt = [s, n](qsizetype at, const char* what) {
        const qsizetype length = static_cast<qsizetype>(std::strlen(what));
        return n - at >= length && std::memcmp(s + at, what, static_cast<size_t>(length)) == 0;
    };
    // A marker already in the input could not be told from an inserted one.
    if (find(0, "<![CDATA[") < 0 || find(0, marker) >= 0)
        return std::nullopt;
    XmlCdataSplice spliced;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < n) {
        const void* hit = std::memchr(s + at, '<', static_cast<size_t>(n - at));
        if (!hit)
            break;
        at = static_cast<const char*>(hit) - s;
        qsizetype end = -1;
        if (startsAt(at, "<![CDATA[")) {
            end = find(at + 9, "]]>");
            if (end < 0)
                break;  // the parser reports it
            const qsizetype length = end - (at + 9);
            // With the section opening at 100 and 128 bytes inside, the content is 109 to 236, end
            // is 237 and copying resumes at 240.
            if (length >= minSection && isPlainCdata(s + at + 9, length)) {
                if (spliced.text.isEmpty())
                    spliced.text.reserve(n / 4 + 64);
                spliced.text.append(s + copied, at - copied);
                spliced.text.append(marker);
                spliced.sections.emplace_back(s + at + 9, length);
                copied = end + 3;
            }
            end += 3;
        } else if (startsAt(at, "<!--")) {
            // Comments, instructions and the DOCTYPE are stepped over whole, so a CDATA opening
            // inside one is not taken for a section.
            end = find(at + 4, "-->");
            end = end < 0 ? n : end + 3;
        } else if (startsAt(at, "<?")) {
            end = find(at + 2, "?>");
            end = end < 0 ? n : end + 2;
        } else if (startsAt(at, "<!DOCTYPE")) {
            end = XmlSyntax::doctypeEnd(s, n, at + 9);
        } else {
            end = at + 1;
        }
        at = end;
    }
    if (spliced.sections.empty())
        return std::nullopt;
    // Also carries over an unterminated section that ended the loop.
    spliced.text.append(s + copied, n - copied);
    return spliced;
}
