/*
 * Walks the text once, stopping only at ampersands, '<' and forbidden controls, and hands each to
 * a helper that returns where to resume. Edits go through one function that copies the untouched
 * stretch before them, so they must arrive in ascending order without overlap. The tail is
 * appended at the end, and only if something changed.
 */
#include "platform/XmlMender.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "platform/HtmlEntity.h"
#include "platform/XmlSyntax.h"

namespace {

bool isXmlPredefined(const char* name, size_t length) {
    static const char* const names[] = {"amp", "lt", "gt", "quot", "apos"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) {
        return std::strlen(n) == length && std::memcmp(n, name, length) == 0;
    });
}

}  // namespace

std::optional<QByteArray> XmlMender::run() {
    static const auto special = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[static_cast<size_t>(c)] = XmlSyntax::isForbiddenControl(static_cast<char32_t>(c));
        table['&'] = table['<'] = true;
        return table;
    }();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!special[c]) {
            ++i;
        } else if (c == '<') {
            i = skipMarkup(i);
        } else if (c == '&') {
            i = reference(i);
        } else {
            replace(i, i + 1, " ");
            ++i;
        }
    }
    if (!m_changed)
        return std::nullopt;
    m_out.append(s + m_copied, n - m_copied);
    return std::move(m_out);
}

// m_copied is the source offset up to which input is already dealt with. For "a & b", replacing 2
// to 3 appends "a " and "&amp;" and sets it to 3; run() later adds " b".
void XmlMender::replace(qsizetype from, qsizetype to, const char* with) {
    if (!m_changed) {
        m_changed = true;
        m_out.reserve(n + n / 32 + 64);
    }
    m_out.append(s + m_copied, from - m_copied);
    m_out.append(with);
    m_copied = to;
}

bool XmlMender::startsAt(qsizetype at, const char* text) const {
    const qsizetype length = static_cast<qsizetype>(std::strlen(text));
    return n - at >= length && std::memcmp(s + at, text, static_cast<size_t>(length)) == 0;
}

qsizetype XmlMender::find(qsizetype from, const char* text) const {
    const void* hit = memmem(s + from, static_cast<size_t>(n - from), text, std::strlen(text));
    // A miss gives n, so callers that add the terminator's length must clamp the sum to n.
    return hit ? static_cast<const char*>(hit) - s : n;
}

// References have no meaning inside these; forbidden controls are still replaced.
qsizetype XmlMender::skipMarkup(qsizetype at) {
    qsizetype end = at + 1;
    if (startsAt(at, "<![CDATA["))
        end = std::min(n, find(at + 9, "]]>") + 3);
    else if (startsAt(at, "<!--"))
        end = std::min(n, find(at + 4, "-->") + 3);
    else if (startsAt(at, "<?"))
        end = std::min(n, find(at + 2, "?>") + 2);
    else if (startsAt(at, "<!DOCTYPE"))
        end = XmlSyntax::doctypeEnd(s, n, at + 9);
    else
        return at + 1;
    for (qsizetype j = at; j < end; ++j)
        if (XmlSyntax::isForbiddenControl(static_cast<unsigned char>(s[j])))
            replace(j, j + 1, " ");
    return end;
}

qsizetype XmlMender::reference(qsizetype at) {
    qsizetype k = at + 1;
    if (k < n && s[k] == '#') {
        ++k;
        const bool hex = k < n && (s[k] == 'x' || s[k] == 'X');
        if (hex)
            ++k;
        const qsizetype digitsStart = k;
        char32_t value = 0;
        for (; k < n; ++k) {
            const char c = s[k];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            // Capped one past the last code point, so long digit runs cannot overflow: without it
            // &#x100000001; would wrap to 1 and be taken for a control.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
        }
        // Needs at least one digit and the semicolon: &#1; becomes a space, &#10; stays, and &#;
        // falls through to the literal ampersand below.
        if (k > digitsStart && k < n && s[k] == ';') {
            if (XmlSyntax::isForbiddenControl(value))
                replace(at, k + 1, " ");
            return k + 1;
        }
    } else {
        if (k < n && XmlSyntax::isNameStart(static_cast<unsigned char>(s[k])))
            while (k < n && XmlSyntax::isNameChar(static_cast<unsigned char>(s[k])))
                ++k;
        if (k > at + 1 && k < n && s[k] == ';') {
            const char* name = s + at + 1;
            const size_t length = static_cast<size_t>(k - at - 1);
            // XML defines these five itself, so they pass unchanged.
            if (!isXmlPredefined(name, length)) {
                // An unknown name is left for the parser to refuse.
                if (const HtmlEntity* entity = HtmlEntity::find(name, length)) {
                    QByteArray refs = "&#x" + QByteArray::number(entity->first, 16) + ';';
                    // Some names stand for two characters; a zero second means there is just one.
                    if (entity->second)
                        refs += "&#x" + QByteArray::number(entity->second, 16) + ';';
                    replace(at, k + 1, refs.constData());
                }
            }
            return k + 1;
        }
    }
    // An ampersand that starts no reference is a literal one.
    replace(at, at + 1, "&amp;");
    return at + 1;
}
