#include "platform/XmlMender.h"

#include <QUtf8StringView>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

const XmlMender::HtmlEntity htmlEntities[] = {
#include "platform/HtmlEntities.inc"
};

bool isXmlPredefined(const char* name, size_t length) {
    static const char* const names[] = {"amp", "lt", "gt", "quot", "apos"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) {
        return std::strlen(n) == length && std::memcmp(n, name, length) == 0;
    });
}

// C0 controls that XML forbids; each becomes a space instead of failing the whole document.
bool isForbiddenControl(char32_t c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Where a document type declaration that starts before at ends (after its '>').
qsizetype doctypeEnd(const char* s, qsizetype n, qsizetype at) {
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

class Mender {
public:
    Mender(const char* data, qsizetype size) : s(data), n(size) {}

    // Answers the mended copy, or none when the text needs no change.
    std::optional<QByteArray> run() {
        static const auto special = [] {
            std::array<bool, 256> table{};
            for (int c = 0; c < 0x20; ++c)
                table[static_cast<size_t>(c)] = isForbiddenControl(static_cast<char32_t>(c));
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

private:
    void replace(qsizetype from, qsizetype to, const char* with) {
        if (!m_changed) {
            m_changed = true;
            m_out.reserve(n + n / 32 + 64);
        }
        m_out.append(s + m_copied, from - m_copied);
        m_out.append(with);
        m_copied = to;
    }
    bool startsAt(qsizetype at, const char* text) const {
        const qsizetype length = static_cast<qsizetype>(std::strlen(text));
        return n - at >= length && std::memcmp(s + at, text, static_cast<size_t>(length)) == 0;
    }
    qsizetype find(qsizetype from, const char* text) const {
        const void* hit = memmem(s + from, static_cast<size_t>(n - from), text, std::strlen(text));
        return hit ? static_cast<const char*>(hit) - s : n;
    }
    // References have no meaning inside these; forbidden controls are still replaced.
    qsizetype skipMarkup(qsizetype at) {
        qsizetype end = at + 1;
        if (startsAt(at, "<![CDATA["))
            end = std::min(n, find(at + 9, "]]>") + 3);
        else if (startsAt(at, "<!--"))
            end = std::min(n, find(at + 4, "-->") + 3);
        else if (startsAt(at, "<?"))
            end = std::min(n, find(at + 2, "?>") + 2);
        else if (startsAt(at, "<!DOCTYPE"))
            end = doctypeEnd(s, n, at + 9);
        else
            return at + 1;
        for (qsizetype j = at; j < end; ++j)
            if (isForbiddenControl(static_cast<unsigned char>(s[j])))
                replace(j, j + 1, " ");
        return end;
    }
    qsizetype reference(qsizetype at) {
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
                value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
            }
            if (k > digitsStart && k < n && s[k] == ';') {
                if (isForbiddenControl(value))
                    replace(at, k + 1, " ");
                return k + 1;
            }
        } else {
            if (k < n && XmlMender::isNameStart(static_cast<unsigned char>(s[k])))
                while (k < n && XmlMender::isNameChar(static_cast<unsigned char>(s[k])))
                    ++k;
            if (k > at + 1 && k < n && s[k] == ';') {
                const char* name = s + at + 1;
                const size_t length = static_cast<size_t>(k - at - 1);
                if (!isXmlPredefined(name, length)) {
                    // An unknown name is left for the parser to refuse.
                    if (const XmlMender::HtmlEntity* entity = XmlMender::findHtmlEntity(name, length)) {
                        QByteArray refs = "&#x" + QByteArray::number(entity->first, 16) + ';';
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

    const char* s;
    qsizetype n;
    QByteArray m_out;
    qsizetype m_copied = 0;
    bool m_changed = false;
};

constexpr char cdataMarker[] = "<?orvanta-cdata?>";
constexpr qsizetype minSplicedCdata = 128;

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
        if (b[i] != 0xEF || (i + 2 < n && b[i + 1] == 0xBF && (b[i + 2] == 0xBE || b[i + 2] == 0xBF)))
            return false;
    }
    return QUtf8StringView(p, n).isValidUtf8();
}

}  // namespace

const XmlMender::HtmlEntity* XmlMender::findHtmlEntity(const char* name, size_t length) {
    const std::string_view key(name, length);
    const HtmlEntity* it = std::lower_bound(
        std::begin(htmlEntities), std::end(htmlEntities), key,
        [](const XmlMender::HtmlEntity& e, std::string_view k) { return std::string_view(e.name) < k; });
    return it != std::end(htmlEntities) && std::string_view(it->name) == key ? it : nullptr;
}

bool XmlMender::isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool XmlMender::isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

std::optional<QByteArray> XmlMender::mend(const char* text, qsizetype size) {
    return Mender(text, size).run();
}

std::optional<XmlMender::Spliced> XmlMender::spliceCdata(const char* s, qsizetype n) {
    auto find = [s, n](qsizetype from, const char* what) -> qsizetype {
        const void* hit = memmem(s + from, static_cast<size_t>(n - from), what, std::strlen(what));
        return hit ? static_cast<const char*>(hit) - s : -1;
    };
    auto startsAt = [s, n](qsizetype at, const char* what) {
        const qsizetype length = static_cast<qsizetype>(std::strlen(what));
        return n - at >= length && std::memcmp(s + at, what, static_cast<size_t>(length)) == 0;
    };
    if (find(0, "<![CDATA[") < 0 || find(0, cdataMarker) >= 0)
        return std::nullopt;
    Spliced spliced;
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
            if (length >= minSplicedCdata && isPlainCdata(s + at + 9, length)) {
                if (spliced.text.isEmpty())
                    spliced.text.reserve(n / 4 + 64);
                spliced.text.append(s + copied, at - copied);
                spliced.text.append(cdataMarker);
                spliced.sections.emplace_back(s + at + 9, length);
                copied = end + 3;
            }
            end += 3;
        } else if (startsAt(at, "<!--")) {
            end = find(at + 4, "-->");
            end = end < 0 ? n : end + 3;
        } else if (startsAt(at, "<?")) {
            end = find(at + 2, "?>");
            end = end < 0 ? n : end + 2;
        } else if (startsAt(at, "<!DOCTYPE")) {
            end = doctypeEnd(s, n, at + 9);
        } else {
            end = at + 1;
        }
        at = end;
    }
    if (spliced.sections.empty())
        return std::nullopt;
    spliced.text.append(s + copied, n - copied);
    return spliced;
}
