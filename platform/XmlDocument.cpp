/*
 * Turns raw bytes into a libxml2 tree and answers simple child-step lookups on it. parse settles
 * the encoding, converts to UTF-8, mends what would needlessly fail, and runs the parser with
 * handlers that stop at entity declarations and record errors and namespace declarations. From
 * those records it builds three sorted lists of namespace pointers, which later name matching
 * searches instead of comparing URIs. Nodes point into the tree, and steps hold names from its
 * dictionary, so both belong to the document that gave them and must not outlive it.
 */
#include "platform/XmlDocument.h"

#include <iconv.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <QRegularExpression>
#include <QUtf8StringView>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

#include "platform/ShiftJis.h"

namespace {

const char* chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// The first error libxml2 reports for one parse, and what the parse saw on the way.
struct ErrorCollector {
    int code = 0;
    QString message;
    bool entityDeclared = false;
    std::vector<const xmlNs*> declarations;  // every namespace declaration, in document order

    void take(const xmlError* error) {
        // Warnings do not count, and the first error is kept because later ones often only follow
        // from it. Code 0 doubles as "nothing yet".
        if (!error || error->level < XML_ERR_ERROR || code != 0)
            return;
        code = error->code;
        message = QString::fromUtf8(error->message ? error->message : "").trimmed();
        if (error->line > 0)
            message += QStringLiteral(" (line %1)").arg(error->line);
    }
};

void collectStructured(void* user, xmlErrorPtr error) {
    static_cast<ErrorCollector*>(user)->take(error);
}

void collectFromParser(void* user, xmlErrorPtr error) {
    // libxml2 passes the parser context as user data here; parse has put the collector into its
    // _private field.
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
    static_cast<ErrorCollector*>(ctxt->_private)->take(error);
}

// Entities are refused outright: stopping here keeps external entities (local files) and
// expansion bombs from ever being resolved.
void refuseEntity(void* user, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
    // Stopping raises an error of its own. The flag lets parse name the real reason whatever the
    // collector recorded.
    static_cast<ErrorCollector*>(ctxt->_private)->entityDeclared = true;
    xmlStopParser(ctxt);
}

// Entities with NDATA arrive through a callback of their own. refuseEntity uses nothing but the
// context, so the other arguments can be empty.
void refuseUnparsedEntity(void* user, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuseEntity(user, nullptr, 0, nullptr, nullptr, nullptr);
}

// Notes the namespace declarations while the element is fresh in the cache, which saves a walk
// over the whole tree afterwards.
void startElement(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                  const xmlChar** attributes) {
    // The standard handler has to run first: it creates the element, makes it ctxt->node and hangs
    // the declarations on its nsDef list, which is read below.
    xmlSAX2StartElementNs(user, localname, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaultedCount, attributes);
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
    if (namespaceCount > 0 && ctxt->node)
        for (xmlNsPtr ns = ctxt->node->nsDef; ns; ns = ns->next)
            static_cast<ErrorCollector*>(ctxt->_private)->declarations.push_back(ns);
}

// Routes messages libxml2 raises outside a parser context (encoding set-up, for one) to a
// collector on this thread while it lives, instead of stderr.
class ThreadErrorGuard {
public:
    // The previous handler is saved before the new one goes in and is put back by the destructor,
    // so an early return from parse restores it as well.
    explicit ThreadErrorGuard(ErrorCollector* collector)
        : m_savedHandler(xmlStructuredError), m_savedContext(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(collector, &collectStructured);
    }
    ~ThreadErrorGuard() { xmlSetStructuredErrorFunc(m_savedContext, m_savedHandler); }
    ThreadErrorGuard(const ThreadErrorGuard&) = delete;
    ThreadErrorGuard& operator=(const ThreadErrorGuard&) = delete;

private:
    xmlStructuredErrorFunc m_savedHandler;
    void* m_savedContext;
};

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// ---- Which encoding the bytes are in ----

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool bytesAt(const QByteArray& data, qsizetype at, std::initializer_list<unsigned char> bytes) {
    // The length is checked first, so a short rest answers false and the loop does not read past
    // the end.
    if (data.size() - at < static_cast<qsizetype>(bytes.size()))
        return false;
    for (unsigned char b : bytes)
        if (static_cast<unsigned char>(data[at++]) != b)
            return false;
    return true;
}

struct Sniffed {
    QByteArray label;  // as written, or the mark's encoding
    qsizetype start = 0;
    bool fromBytes = false;  // a byte-order mark or the UTF-16/32 pattern of "<?" said it
};

QByteArray declaredEncoding(const QByteArray& data, qsizetype at) {
    if (!bytesAt(data, at, {'<', '?', 'x', 'm', 'l'}))
        return {};
    const qsizetype end = data.indexOf("?>", at);
    // The search for the end of the declaration is not trusted beyond 1024 bytes; a later "?>"
    // would belong to something else.
    if (end < 0 || end - at > 1024)
        return {};
    // The closing quote must equal the opening one, and the label is the second group:
    // encoding='Shift_JIS' gives Shift_JIS. Reading the bytes as Latin-1 maps each to one
    // character, so the match works before the real encoding is known.
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*(['\"])([A-Za-z][A-Za-z0-9._:-]*)\\1"));
    const QRegularExpressionMatch match =
        encoding.match(QString::fromLatin1(data.constData() + at, end - at));
    return match.hasMatch() ? match.captured(2).toLatin1() : QByteArray();
}

Sniffed sniff(const QByteArray& data, const QByteArray& charset) {
    // These four patterns are a "<" in wide characters without a mark. Nothing is to be skipped,
    // so start stays 0.
    if (bytesAt(data, 0, {0x00, 0x00, 0x00, '<'}))
        return {"UTF-32BE", 0, true};
    if (bytesAt(data, 0, {'<', 0x00, 0x00, 0x00}))
        return {"UTF-32LE", 0, true};
    if (bytesAt(data, 0, {0x00, '<', 0x00, '?'}))
        return {"UTF-16BE", 0, true};
    if (bytesAt(data, 0, {'<', 0x00, '?', 0x00}))
        return {"UTF-16LE", 0, true};
    // Blank lines are passed over first, so that a mark or a declaration behind them is still
    // found; start then points behind both blanks and mark.
    qsizetype p = 0;
    while (p < data.size() && isXmlSpace(data[p]))
        ++p;
    // The order matters: the UTF-16LE mark FF FE is also the beginning of the UTF-32LE mark FF FE
    // 00 00, so the longer one has to be tried first.
    static const struct {
        std::initializer_list<unsigned char> mark;
        const char* encoding;
    } marks[] = {{{0xEF, 0xBB, 0xBF}, "UTF-8"},
                 {{0x00, 0x00, 0xFE, 0xFF}, "UTF-32BE"},
                 {{0xFF, 0xFE, 0x00, 0x00}, "UTF-32LE"},
                 {{0xFE, 0xFF}, "UTF-16BE"},
                 {{0xFF, 0xFE}, "UTF-16LE"}};
    for (const auto& m : marks)
        if (bytesAt(data, p, m.mark))
            return {m.encoding, p + static_cast<qsizetype>(m.mark.size()), true};
    // Without a mark, the document's own declaration wins over the charset the caller passed in.
    // Both may be empty, which decoderFor reads as UTF-8.
    const QByteArray declared = declaredEncoding(data, p);
    return {declared.isEmpty() ? charset : declared, p, false};
}

enum class Decoder { Utf8, Cp932, Windows1252, Iconv };

// Labels as browsers read them: the Japanese labels name their Microsoft supersets, and a
// label of an ASCII-compatible document that claims UTF-16 is a mistake.
Decoder decoderFor(const Sniffed& sniffed, QByteArray* iconvName) {
    const QByteArray label = sniffed.label.trimmed().toLower();
    // What the bytes themselves showed is final. It must not reach the tables below, where a label
    // of "utf-16" is taken for a mistake and read as UTF-8.
    if (sniffed.fromBytes) {
        *iconvName = sniffed.label;
        return label == "utf-8" ? Decoder::Utf8 : Decoder::Iconv;
    }
    static const char* const utf8[] = {"",         "utf-8",  "utf8",           "unicode-1-1-utf-8",
                                       "us-ascii", "ascii",  "utf-16",         "utf-16le",
                                       "utf-16be", "utf-32", "iso-10646-ucs-2"};
    static const char* const sjis[] = {"shift_jis",  "shift-jis",   "x-sjis", "ms_kanji", "sjis",
                                       "csshiftjis", "windows-31j", "cp932",  "ms932",    "x-ms-cp932"};
    static const char* const eucjp[] = {"euc-jp", "eucjp", "x-euc-jp", "cseucpkdfmtjapanese"};
    static const char* const latin[] = {"iso-8859-1",   "iso8859-1", "iso_8859-1", "latin1", "l1",
                                        "windows-1252", "cp1252",    "x-cp1252",   "cp819",  "ibm819"};
    auto in = [&label](const auto& names) {
        return std::any_of(std::begin(names), std::end(names),
                           [&label](const char* name) { return label == name; });
    };
    if (in(utf8))
        return Decoder::Utf8;
    if (in(sjis))
        return Decoder::Cp932;
    if (in(eucjp)) {
        *iconvName = "EUC-JP-MS";
        return Decoder::Iconv;
    }
    if (in(latin))
        return Decoder::Windows1252;
    // Asks iconv whether it knows the label, so that a misspelt one falls back to UTF-8 instead of
    // failing the parse later.
    iconv_t probe = iconv_open("UTF-8", label.constData());
    if (probe == reinterpret_cast<iconv_t>(-1))
        return Decoder::Utf8;  // an unknown label counts as none
    iconv_close(probe);
    *iconvName = label;
    return Decoder::Iconv;
}

// Converts bytes to UTF-8 with iconv. A byte that does not convert becomes U+FFFD, or with
// c1ForInvalid the C1 control of the same number (windows-1252 leaves five bytes unassigned).
std::optional<QByteArray> iconvToUtf8(const char* from, const char* data, qsizetype size, bool c1ForInvalid) {
    // None means that the encoding itself is unknown to iconv; bad bytes in the data do not make
    // the conversion fail.
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out;
    out.resize(size * 2 + 16);
    char* inPtr = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // A full buffer is not bad input: the buffer is doubled and the same byte tried again.
        // Demanding four free bytes also makes sure that the two or three written below fit.
        if (errno == E2BIG || outLeft < 4) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        const unsigned char bad = static_cast<unsigned char>(*inPtr);
        // U+0080 to U+009F are C2 followed by the same byte value in UTF-8, so the unassigned byte
        // 81 becomes C2 81, which is U+0081.
        if (c1ForInvalid && bad >= 0x80 && bad <= 0x9F) {
            *outPtr++ = static_cast<char>(0xC2);
            *outPtr++ = static_cast<char>(bad);
            outLeft -= 2;
        } else {
            std::memcpy(outPtr, "\xEF\xBF\xBD", 3);
            outPtr += 3;
            outLeft -= 3;
        }
        ++inPtr;
        --inLeft;
        // Puts the converter back into its initial state before it resumes behind the skipped
        // byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.resize(outPtr - out.data());
    return out;
}

// ---- What a tolerant reader mends before the parse ----

struct HtmlEntity {
    const char* name;
    // second is 0 for a name that stands for a single code point.
    char32_t first, second;
};
// Must be sorted by name in plain byte order, upper case before lower case: findHtmlEntity
// searches it by halves and would miss names in a list ordered otherwise.
const HtmlEntity htmlEntities[] = {
#include "platform/HtmlEntities.inc"
};

const HtmlEntity* findHtmlEntity(const char* name, size_t length) {
    const std::string_view key(name, length);
    // lower_bound gives the first name not less than the key, which may be a different name or the
    // end, hence the test for equality.
    const HtmlEntity* it = std::lower_bound(
        std::begin(htmlEntities), std::end(htmlEntities), key,
        [](const HtmlEntity& e, std::string_view k) { return std::string_view(e.name) < k; });
    return it != std::end(htmlEntities) && std::string_view(it->name) == key ? it : nullptr;
}

bool isXmlPredefined(const char* name, size_t length) {
    static const char* const names[] = {"amp", "lt", "gt", "quot", "apos"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) {
        return std::strlen(n) == length && std::memcmp(n, name, length) == 0;
    });
}

bool isNameStart(unsigned char c) {
    // Bytes from 0x80 up are parts of UTF-8 sequences and are let through unchecked. This is wider
    // than XML's own rule, which the parser applies afterwards.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
// C0 controls that XML forbids; each becomes a space instead of failing the whole document.
bool isForbiddenControl(char32_t c) {
    // Takes a code point rather than a byte because reference() passes it the value of a numeric
    // reference too.
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Copies the text lazily: nothing is copied while nothing needs a change.
class Mender {
public:
    // Keeps the pointer without copying, so the text must outlive the Mender. run gives its buffer
    // away and is meant to be called once.
    Mender(const char* data, qsizetype size) : s(data), n(size) {}

    // Answers the mended copy, or none when the text needs no change.
    std::optional<QByteArray> run() {
        // Marks the bytes that need a closer look, so ordinary text costs one table lookup per
        // byte. NUL is among the forbidden controls.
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
        // replace copies up to the last change; the unchanged tail is added here.
        m_out.append(s + m_copied, n - m_copied);
        return std::move(m_out);
    }

private:
    // m_copied is the input position up to which everything is already in m_out, so calls must
    // come in ascending order and must not overlap. For "a&b", replace(1, 2, "&amp;") appends "a"
    // and "&amp;" and sets m_copied to 2; run then adds "b", giving "a&amp;b".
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
        // A text that is not found gives n, the end of the input. Callers add the terminator's
        // length and cap at n, so an unterminated section runs to the end.
        const void* hit = memmem(s + from, static_cast<size_t>(n - from), text, std::strlen(text));
        return hit ? static_cast<const char*>(hit) - s : n;
    }
    // References have no meaning inside these; forbidden controls are still replaced.
    qsizetype skipMarkup(qsizetype at) {
        // For an ordinary tag just the "<" is passed over, so references in its attribute values
        // are mended like those in text. The four special kinds are skipped whole, because an
        // ampersand in them must stay as it is.
        qsizetype end = at + 1;
        if (startsAt(at, "<![CDATA["))
            end = std::min(n, find(at + 9, "]]>") + 3);
        else if (startsAt(at, "<!--"))
            end = std::min(n, find(at + 4, "-->") + 3);
        else if (startsAt(at, "<?"))
            end = std::min(n, find(at + 2, "?>") + 2);
        else if (startsAt(at, "<!DOCTYPE"))
            end = doctypeEnd(at + 9);
        else
            return at + 1;
        for (qsizetype j = at; j < end; ++j)
            if (isForbiddenControl(static_cast<unsigned char>(s[j])))
                replace(j, j + 1, " ");
        return end;
    }
    // Finds the ">" that closes the DOCTYPE, ignoring those in quotes or in the bracketed internal
    // subset. In <!DOCTYPE a [<!ELEMENT b ANY>]> the first ">" lies at depth 1 and is passed over;
    // the second ends it.
    qsizetype doctypeEnd(qsizetype at) const {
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
    // Looks at one ampersand and returns the position where scanning goes on. A complete reference
    // is kept, blanked or translated; anything else, such as "&" before a space or "&nbsp" without
    // its semicolon, has the ampersand escaped.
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
                // Capped just above the last Unicode code point, so a long number cannot wrap
                // round: "&#x100000001;" would otherwise end up as 1 and pass for a control
                // character. The capped value is left for the parser to refuse.
                value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
            }
            // At least one digit and the semicolon are required, so "&#;" and "&#x;" become
            // literal text.
            if (k > digitsStart && k < n && s[k] == ';') {
                // "&#1;" turns into a space, while "&#10;" is a line feed and stays.
                if (isForbiddenControl(value))
                    replace(at, k + 1, " ");
                return k + 1;
            }
        } else {
            if (k < n && isNameStart(static_cast<unsigned char>(s[k])))
                while (k < n && isNameChar(static_cast<unsigned char>(s[k])))
                    ++k;
            if (k > at + 1 && k < n && s[k] == ';') {
                const char* name = s + at + 1;
                const size_t length = static_cast<size_t>(k - at - 1);
                if (!isXmlPredefined(name, length)) {
                    // An unknown name is left for the parser to refuse.
                    if (const HtmlEntity* entity = findHtmlEntity(name, length)) {
                        // XML knows five names without a declaration, so an HTML name is rewritten
                        // as a numeric reference: U+00A0 becomes "&#xa0;". As a reference the
                        // character remains data, even where it is a "<".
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
        // The text behind the ampersand has not been dealt with yet, so scanning resumes right
        // after it.
        return at + 1;
    }

    const char* s;
    qsizetype n;
    QByteArray m_out;
    qsizetype m_copied = 0;
    bool m_changed = false;
};

}  // namespace

bool XmlNode::isElement() const {
    return m_node && m_node->type == XML_ELEMENT_NODE;
}

QString XmlNode::localName() const {
    return m_node && m_node->name ? QString::fromUtf8(chars(m_node->name)) : QString();
}

namespace {

bool isText(const xmlNode* node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// All descendant text of node in document order, without a copy through libxml2's buffers.
void appendDescendantText(const xmlNode* node, QByteArray& out) {
    // Walks with parent and sibling links instead of recursion, so deep nesting costs no stack.
    // Comments and processing instructions contribute nothing.
    const xmlNode* child = node->children;
    while (child) {
        if (isText(child)) {
            if (child->content)
                out.append(chars(child->content));
        } else if (child->type == XML_ELEMENT_NODE && child->children) {
            child = child->children;
            continue;
        }
        // At the last sibling, climbs until an ancestor has a next sibling or the start node is
        // reached. Stopping there keeps the walk from running on into the start node's own
        // siblings.
        while (child && !child->next && child != node)
            child = child->parent;
        if (!child || child == node)
            break;
        child = child->next;
    }
}

}  // namespace

QString XmlNode::stringValue() const {
    if (!m_node)
        return {};
    if (isText(m_node) || m_node->type == XML_COMMENT_NODE || m_node->type == XML_PI_NODE)
        return QString::fromUtf8(chars(m_node->content));
    // Attributes keep their value in text children as elements do.
    const xmlNode* first = m_node->children;
    if (!first)
        return {};
    // The usual case of a single text child is converted directly, without the intermediate
    // buffer.
    if (!first->next && isText(first))
        return QString::fromUtf8(chars(first->content));
    QByteArray text;
    appendDescendantText(m_node, text);
    return QString::fromUtf8(text);
}

XmlNode XmlNode::parent() const {
    // The root element's parent is the document node, which is no element, so the climb ends there
    // with a null node.
    if (!m_node || !m_node->parent || m_node->parent->type != XML_ELEMENT_NODE)
        return XmlNode();
    return XmlNode(m_node->parent);
}

std::optional<QString> XmlNode::attribute(const QString& name) const {
    if (!isElement())
        return std::nullopt;
    const QByteArray key = name.toUtf8();
    // Attributes in a namespace are passed over, so "about" does not find "rdf:about". An
    // attribute that is present but empty gives an empty string, unlike a missing one.
    for (xmlAttrPtr attr = m_node->properties; attr; attr = attr->next)
        if (!attr->ns && std::strcmp(chars(attr->name), key.constData()) == 0)
            return XmlNode(reinterpret_cast<xmlNodePtr>(attr)).stringValue();
    return std::nullopt;
}

void XmlDocument::Deleter::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

XmlDocument::XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

std::optional<XmlDocument> XmlDocument::parse(const QByteArray& data, const QByteArray& charset,
                                              DocumentError* error) {
    static std::once_flag initialised;
    // libxml2's global set-up has to be finished before several threads parse at once.
    std::call_once(initialised, [] { xmlInitParser(); });

    auto fail = [error](int code, const QString& message) {
        if (error)
            *error = DocumentError{code, QStringLiteral("libxml2"), message};
        return std::nullopt;
    };
    // A first bound, taken before the conversions multiply the size. The finished text is measured
    // again before its length is narrowed to int.
    if (data.size() > std::numeric_limits<int>::max() / 4)
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    // Bring the text to UTF-8 first; the parser is then told to ignore the declaration.
    const Sniffed sniffed = sniff(data, charset);
    QByteArray iconvName;
    const Decoder decoder = decoderFor(sniffed, &iconvName);
    const char* text = data.constData() + sniffed.start;
    qsizetype size = data.size() - sniffed.start;
    QByteArray decoded;
    XmlDocument document;
    switch (decoder) {
        case Decoder::Utf8:
            document.m_encoding = "UTF-8";
            // Valid UTF-8 is parsed where it lies, without a copy. Otherwise it depends on the
            // evidence: after a byte-order mark the text is still UTF-8 and bad bytes become
            // U+FFFD, but without one the whole text is read again as windows-1252.
            if (!QUtf8StringView(text, size).isValidUtf8()) {
                if (sniffed.fromBytes) {
                    decoded = QString::fromUtf8(text, size).toUtf8();
                } else {
                    // What feedparser and browsers do with such bytes.
                    decoded = iconvToUtf8("CP1252", text, size, true).value_or(QByteArray());
                    document.m_encoding = "windows-1252";
                    document.m_notUtf8 = true;
                }
            }
            break;
        case Decoder::Cp932:
            decoded = ShiftJis::decode(QByteArray::fromRawData(text, size)).toUtf8();
            document.m_encoding = "CP932";
            break;
        case Decoder::Windows1252:
            decoded = iconvToUtf8("CP1252", text, size, true).value_or(QByteArray());
            document.m_encoding = "windows-1252";
            break;
        case Decoder::Iconv:
            if (auto converted = iconvToUtf8(iconvName.constData(), text, size, false)) {
                decoded = std::move(*converted);
                document.m_encoding = iconvName;
            } else {
                return fail(XML_ERR_UNSUPPORTED_ENCODING,
                            QStringLiteral("the encoding %1 is not supported").arg(QLatin1String(iconvName)));
            }
            break;
    }
    // With the UTF-8 decoder, decoded is filled only when the text was repaired; if it is empty,
    // the original bytes stand. The other decoders always replace the text, even by an empty one.
    if (decoder != Decoder::Utf8 || !decoded.isEmpty()) {
        text = decoded.constData();
        size = decoded.size();
    }
    // Some publishing systems send blank lines (or a mark after them) before the declaration.
    for (;;) {
        while (size > 0 && isXmlSpace(*text)) {
            ++text;
            --size;
        }
        // A U+FEFF that survived the conversion is removed here, and the loop then looks for
        // blanks again. XML accepts the declaration only at the very start of the text.
        if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
            text += 3;
            size -= 3;
            continue;
        }
        break;
    }
    // Runs after the conversion because it looks for single ASCII bytes, and in UTF-8 those never
    // occur inside a longer sequence. The result has to live until the parse is over, since text
    // then points into it.
    const std::optional<QByteArray> mended = Mender(text, size).run();
    if (mended) {
        text = mended->constData();
        size = mended->size();
    }
    if (size == 0)
        return fail(XML_ERR_DOCUMENT_EMPTY, QStringLiteral("the document is empty"));
    if (size > std::numeric_limits<int>::max())
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    // Declared before the guard and the parser context, which both refer to it, so it is destroyed
    // after them.
    ErrorCollector collector;
    ThreadErrorGuard guard(&collector);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return fail(XML_ERR_NO_MEMORY, QStringLiteral("cannot create an XML parser"));
    ctxt->_private = &collector;
    // These handlers must be in place before the read starts. startElement calls the standard
    // handler itself, or no tree would be built.
    ctxt->sax->serror = &collectFromParser;
    ctxt->sax->entityDecl = &refuseEntity;
    ctxt->sax->unparsedEntityDecl = &refuseUnparsedEntity;
    ctxt->sax->startElementNs = &startElement;

    // NONET forbids network access. IGNORE_ENC is needed because the declaration may still say
    // Shift_JIS, for example, while the text is UTF-8 by now. COMPACT stores short texts inside
    // their nodes, which requires that the tree is not changed afterwards.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT | XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), text, static_cast<int>(size), nullptr, "UTF-8", options);
    // Handing the tree over at once lets the error returns below free it.
    document.m_doc.reset(doc);
    // Tested before the general failure, since a stopped parse yields no usable tree either and
    // would be reported with a less telling message.
    if (collector.entityDeclared)
        return fail(XML_ERR_USER_STOP,
                    QStringLiteral("the document declares entities, which are not accepted"));
    if (!doc || !xmlDocGetRootElement(doc)) {
        // Prefers the error recorded first, then the parser's own number, and names an empty
        // document when neither is set.
        const int code =
            collector.code ? collector.code : (ctxt->errNo ? ctxt->errNo : XML_ERR_DOCUMENT_EMPTY);
        return fail(code, collector.message.isEmpty() ? QStringLiteral("the document is not well-formed XML")
                                                      : collector.message);
    }

    // Namespace declarations anywhere in the document; the first binding of a prefix wins.
    const std::vector<const xmlNs*>& declarations = collector.declarations;
    // Every distinct default namespace of the document counts, not just the root's, whereas rdf
    // and dc are each bound to one URI.
    QByteArrayList defaultUris;
    QByteArray rdfUri, dcUri;
    for (const xmlNs* ns : declarations) {
        const QByteArray href = ns->href ? QByteArray(chars(ns->href)) : QByteArray();
        if (!ns->prefix) {
            if (!defaultUris.contains(href))
                defaultUris.append(href);
        } else if (std::strcmp(chars(ns->prefix), "rdf") == 0 && !document.m_hasRdf) {
            document.m_hasRdf = true;
            rdfUri = href;
        } else if (std::strcmp(chars(ns->prefix), "dc") == 0 && !document.m_hasDc) {
            document.m_hasDc = true;
            dcUri = href;
        }
    }
    // A step compares names by the namespace's URI, so a prefixed declaration of a default
    // namespace's URI counts as well.
    for (const xmlNs* ns : declarations) {
        const QByteArray href = ns->href ? QByteArray(chars(ns->href)) : QByteArray();
        // With xmlns="u" on one element and xmlns:x="u" on another, both declarations land in this
        // list, so a step "item" finds <item> and <x:item> alike. An empty URI means no namespace
        // and belongs here too.
        if (href.isEmpty() || defaultUris.contains(href))
            document.m_defaultNs.push_back(ns);
        if (document.m_hasRdf && href == rdfUri)
            document.m_rdfNs.push_back(ns);
        if (document.m_hasDc && href == dcUri)
            document.m_dcNs.push_back(ns);
    }
    // Sorted by address, which the binary searches in namespaceMatches rely on.
    for (auto* list : {&document.m_defaultNs, &document.m_rdfNs, &document.m_dcNs})
        std::sort(list->begin(), list->end());
    // The lists hold addresses inside the tree. Moving the document passes on ownership and leaves
    // the tree where it is, so they stay valid.
    return std::optional<XmlDocument>(std::move(document));
}

bool XmlDocument::declaresPrefix(const QString& prefix) const {
    return (prefix == QLatin1String("rdf") && m_hasRdf) || (prefix == QLatin1String("dc") && m_hasDc);
}

bool XmlDocument::namespaceMatches(const _xmlNs* own, StepNamespace ns) const {
    switch (ns) {
        case StepNamespace::Default:
            // An unprefixed step accepts elements without a namespace as well as those in any of
            // the document's default namespaces.
            return !own || !own->href || !own->href[0] ||
                   std::binary_search(m_defaultNs.begin(), m_defaultNs.end(), own);
        case StepNamespace::Rdf:
            return own && std::binary_search(m_rdfNs.begin(), m_rdfNs.end(), own);
        case StepNamespace::Dc:
            return own && std::binary_search(m_dcNs.begin(), m_dcNs.end(), own);
        case StepNamespace::Undeclared:
            return false;
    }
    return false;
}

bool XmlDocument::matches(const _xmlNode* node, const char* name, StepNamespace ns) const {
    return node->type == XML_ELEMENT_NODE && std::strcmp(chars(node->name), name) == 0 &&
           namespaceMatches(node->ns, ns);
}

bool XmlDocument::matches(const _xmlNode* node, const XmlStep& step) const {
    if (step.m_never || node->type != XML_ELEMENT_NODE)
        return false;
    // Names in one dictionary are stored once, so equal names have equal addresses and comparing
    // pointers is enough. That holds only for a step made by this same document. The text
    // comparison serves trees without a dictionary.
    const bool named = step.m_name ? node->name == step.m_name
                                   : std::strcmp(chars(node->name), step.m_text.constData()) == 0;
    return named && namespaceMatches(node->ns, static_cast<StepNamespace>(step.m_namespace));
}

// The reader's paths are plain child steps, so they are walked on the tree directly: no XPath
// compilation, no node-set merging, and a default namespace costs nothing.
std::optional<QList<XmlNode>> XmlDocument::query(const QString& path, int* errorCode) const {
    // None means the path itself was refused, with the reason in errorCode; a path that simply
    // matches nothing gives an empty list and code 0.
    auto fail = [errorCode](int code) {
        if (errorCode)
            *errorCode = code;
        return std::nullopt;
    };
    if (errorCode)
        *errorCode = 0;
    QByteArray expression = path.toUtf8();
    // The walk starts at the document node in any case, so "/a/b" and "a/b" mean the same. A
    // second slash leaves an empty part, which is refused below.
    if (expression.startsWith('/'))
        expression.remove(0, 1);
    struct Step {
        QByteArray name;
        StepNamespace ns = StepNamespace::Default;
        bool attribute = false;
    };
    std::vector<Step> steps;
    const QList<QByteArray> parts = expression.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        Step step;
        QByteArray part = parts[i];
        // An attribute may come last only. An "@" in an earlier step stays in the name and fails
        // the name check.
        if (part.startsWith('@') && i == parts.size() - 1) {
            step.attribute = true;
            part.remove(0, 1);
        }
        const qsizetype colon = part.indexOf(':');
        if (colon >= 0 && !step.attribute) {
            const QByteArray prefix = part.left(colon);
            // Just rdf and dc can be resolved, and only when the document declares them. Another
            // well-formed prefix, as in "foo:item", is reported as undefined; an empty or
            // malformed one, as in ":item", is a syntax error.
            if (prefix == "rdf" && m_hasRdf)
                step.ns = StepNamespace::Rdf;
            else if (prefix == "dc" && m_hasDc)
                step.ns = StepNamespace::Dc;
            else if (!prefix.isEmpty() && std::all_of(prefix.begin(), prefix.end(), [](char c) {
                         return isNameChar(static_cast<unsigned char>(c)) && c != ':';
                     }))
                return fail(XML_XPATH_UNDEF_PREFIX_ERROR);
            else
                return fail(XML_XPATH_EXPR_ERROR);
            part.remove(0, colon + 1);
        }
        // isNameStart and isNameChar accept a colon, so it is excluded here; this also refuses a
        // second colon and a prefixed attribute.
        if (part.isEmpty() || !isNameStart(static_cast<unsigned char>(part[0])) ||
            !std::all_of(part.begin(), part.end(),
                         [](char c) { return isNameChar(static_cast<unsigned char>(c)) && c != ':'; }))
            return fail(XML_XPATH_EXPR_ERROR);
        step.name = part;
        steps.push_back(step);
    }

    QList<XmlNode> context{XmlNode(reinterpret_cast<xmlNodePtr>(m_doc.get()))};
    // Each step replaces the context by its matches: "/rdf:RDF/item" goes from the document to the
    // root element to its items. A node has one parent, so no result can appear twice and document
    // order is kept.
    for (const Step& step : steps) {
        QList<XmlNode> next;
        for (const XmlNode& node : context) {
            if (step.attribute) {
                // For a path such as "@version" the context is the document node, which shares
                // only its leading fields with xmlNode and has no attribute list.
                if (node.m_node->type != XML_ELEMENT_NODE)
                    continue;
                for (xmlAttrPtr attr = node.m_node->properties; attr; attr = attr->next)
                    if (!attr->ns && std::strcmp(chars(attr->name), step.name.constData()) == 0)
                        next.append(XmlNode(reinterpret_cast<xmlNodePtr>(attr)));
                continue;
            }
            for (xmlNodePtr child = node.m_node->children; child; child = child->next)
                if (matches(child, step.name.constData(), step.ns))
                    next.append(XmlNode(child));
        }
        context = std::move(next);
    }
    return context;
}

QList<XmlNode> XmlDocument::childElements(const XmlNode& element, const QString& name) const {
    QList<XmlNode> children;
    if (!element.isElement())
        return children;
    const QByteArray key = name.toUtf8();
    for (xmlNodePtr child = element.m_node->children; child; child = child->next)
        if (matches(child, key.constData(), StepNamespace::Default))
            children.append(XmlNode(child));
    return children;
}

XmlDocument::StepNamespace XmlDocument::stepNamespace(const char* prefix) const {
    // No prefix means the default namespaces. An unknown prefix is no error here, unlike in query.
    if (!prefix || !prefix[0])
        return StepNamespace::Default;
    if (std::strcmp(prefix, "dc") == 0 && m_hasDc)
        return StepNamespace::Dc;
    if (std::strcmp(prefix, "rdf") == 0 && m_hasRdf)
        return StepNamespace::Rdf;
    return StepNamespace::Undeclared;
}

XmlStep XmlDocument::step(const char* name, const char* prefix) const {
    XmlStep step;
    const StepNamespace ns = stepNamespace(prefix);
    step.m_namespace = static_cast<int>(ns);
    // namespaceMatches answers false for Undeclared, so this step finds nothing.
    if (ns == StepNamespace::Undeclared)
        return step;
    // The parser interns every element name in the document's dictionary: a name that is not
    // there names no element.
    if (m_doc->dict) {
        // Looks the name up without adding it. If it is absent, m_never lets matches answer at
        // once, before any name is compared.
        step.m_name = xmlDictExists(m_doc->dict, reinterpret_cast<const xmlChar*>(name), -1);
        step.m_never = !step.m_name;
    } else {
        step.m_text = name;
        step.m_never = false;
    }
    return step;
}

XmlNode XmlDocument::firstMatch(_xmlNode* from, const XmlStep& step) const {
    // The search includes from itself, so callers pass the first child or the sibling after the
    // current node.
    for (xmlNodePtr node = from; node; node = node->next)
        if (matches(node, step))
            return XmlNode(node);
    return XmlNode();
}

XmlNode XmlDocument::firstChildElement(const XmlNode& element, const XmlStep& step) const {
    return element.isElement() ? firstMatch(element.m_node->children, step) : XmlNode();
}

XmlNode XmlDocument::firstChildElement(const XmlNode& element) const {
    if (!element.isElement())
        return XmlNode();
    xmlNodePtr child = element.m_node->children;
    // Passes over text, such as the line breaks between elements, and comments; without any
    // element the result is a null node.
    while (child && child->type != XML_ELEMENT_NODE)
        child = child->next;
    return XmlNode(child);
}

XmlNode XmlDocument::nextSiblingElement(const XmlNode& node) const {
    if (node.isNull())
        return XmlNode();
    // Together with firstChildElement this visits an element's child elements in document order; a
    // null node ends the loop.
    xmlNodePtr next = node.m_node->next;
    while (next && next->type != XML_ELEMENT_NODE)
        next = next->next;
    return XmlNode(next);
}

bool XmlDocument::matches(const XmlNode& node, const XmlStep& step) const {
    return !node.isNull() && matches(node.m_node, step);
}

XmlNode XmlDocument::nextSiblingElement(const XmlNode& node, const XmlStep& step) const {
    // Starts behind node, so feeding each result back in reaches the next match instead of finding
    // the same one again.
    return node.isNull() ? XmlNode() : firstMatch(node.m_node->next, step);
}
