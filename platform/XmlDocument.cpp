#include "platform/XmlDocument.h"

#include <iconv.h>
#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/entities.h>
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
#include <deque>
#include <limits>
#include <mutex>
#include <string_view>

#include "platform/ShiftJis.h"
#include "platform/XmlEncoding.h"
#include "platform/XmlErrorCollector.h"
#include "platform/XmlMender.h"

namespace {

const char* chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// ---- The tree the parser streams into ----

constexpr quint32 none = std::numeric_limits<quint32>::max();

}  // namespace

struct XmlTree {
    struct Element {
        const xmlChar* name;  // in the dictionary; "prefix:name" when the prefix is undeclared
        const xmlChar* uri;   // in the dictionary, or null
        quint32 parent, firstChild = none, lastChild = none, nextSibling = none;
        quint32 textBegin = 0, textEnd = 0;
        quint32 attributesBegin = 0, attributesEnd = 0;
    };
    struct Attribute {
        const xmlChar* name;
        bool namespaced;
        quint32 element;
        quint32 valueBegin, valueEnd;
    };

    XmlTree() = default;
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;
    ~XmlTree() {
        if (dict)
            xmlDictFree(dict);
    }

    QByteArrayView text(quint32 begin, quint32 end) const {
        return QByteArrayView(allText.constData() + begin, end - begin);
    }

    xmlDictPtr dict = nullptr;
    std::vector<Element> elements;  // [0] is the document node
    std::vector<Attribute> attributes;
    QByteArray allText;                       // every text and CDATA node, in document order
    QByteArray values;                        // attribute values
    std::vector<const xmlChar*> defaultUris;  // of every xmlns="..." declaration
    const xmlChar* rdfUri = nullptr;          // of the first "rdf" and "dc" bindings
    const xmlChar* dcUri = nullptr;
    bool hasRdf = false, hasDc = false;
};

namespace {

// What one parse collects: the errors, and the tree while it grows.
struct Builder {
    XmlErrorCollector errors;
    XmlTree* tree = nullptr;
    std::vector<quint32> open;  // the elements not yet closed, innermost last
    bool rootSeen = false;
    // HTML named entities resolved during the parse, for the fast attempt on unmended text.
    bool resolveHtmlEntities = false;
    bool needsMending = false;
    std::deque<xmlEntity> entities;
    std::deque<QByteArray> entityTexts;
    // The CDATA sections taken out before the parse, and how many markers put one back.
    const std::vector<QByteArrayView>* sections = nullptr;
    size_t sectionsPlaced = 0;
};

Builder& builderOf(void* user) {
    return *static_cast<Builder*>(static_cast<xmlParserCtxtPtr>(user)->_private);
}

void collectFromParser(void* user, xmlErrorPtr error) {
    builderOf(user).errors.take(error);
}

// Entities are refused outright: stopping here keeps external entities (local files) and
// expansion bombs from ever being resolved.
void refuseEntity(void* user, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    builderOf(user).errors.entityDeclared = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(user));
}

void refuseUnparsedEntity(void* user, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuseEntity(user, nullptr, 0, nullptr, nullptr, nullptr);
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// An HTML name in text becomes its characters, as the mending pass would make it. Anywhere else
// (an attribute value, the DTD) the parser inserts only an entity's first byte, so the parse is
// stopped there and the document is mended and parsed again.
xmlEntityPtr htmlEntity(void* user, const xmlChar* name) {
    Builder& builder = builderOf(user);
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
    if (!builder.resolveHtmlEntities)
        return nullptr;
    const XmlMender::HtmlEntity* entity = XmlMender::findHtmlEntity(chars(name), std::strlen(chars(name)));
    if (!entity)
        return nullptr;
    if (ctxt->instate != XML_PARSER_CONTENT) {
        builder.needsMending = true;
        xmlStopParser(ctxt);
        return nullptr;
    }
    QByteArray& text = builder.entityTexts.emplace_back();
    appendUtf8(text, entity->first);
    if (entity->second)
        appendUtf8(text, entity->second);
    xmlEntity& made = builder.entities.emplace_back();
    std::memset(&made, 0, sizeof made);
    made.type = XML_ENTITY_DECL;
    made.name = name;
    made.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    made.content = reinterpret_cast<xmlChar*>(text.data());
    made.length = static_cast<int>(text.size());
    return &made;
}

quint32 offset(qsizetype size) {
    return static_cast<quint32>(size);
}

void startElement(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                  const xmlChar** attributes) {
    Builder& builder = builderOf(user);
    XmlTree& tree = *builder.tree;
    xmlDictPtr dict = static_cast<xmlParserCtxtPtr>(user)->dict;
    for (int i = 0; i < namespaceCount; ++i) {
        const xmlChar* nsPrefix = namespaces[2 * i];
        const xmlChar* href = namespaces[2 * i + 1];
        if (!nsPrefix) {
            if (href &&
                std::find(tree.defaultUris.begin(), tree.defaultUris.end(), href) == tree.defaultUris.end())
                tree.defaultUris.push_back(href);
        } else if (!tree.hasRdf && std::strcmp(chars(nsPrefix), "rdf") == 0) {
            tree.hasRdf = true;
            tree.rdfUri = href;
        } else if (!tree.hasDc && std::strcmp(chars(nsPrefix), "dc") == 0) {
            tree.hasDc = true;
            tree.dcUri = href;
        }
    }

    const quint32 index = offset(static_cast<qsizetype>(tree.elements.size()));
    const quint32 parent = builder.open.empty() ? 0 : builder.open.back();
    // An element whose prefix is undeclared keeps its whole name and no namespace.
    const xmlChar* name = localname;
    if (prefix && !uri)
        if (const xmlChar* qualified = xmlDictQLookup(dict, prefix, localname))
            name = qualified;
    XmlTree::Element element{name, uri, parent};
    element.textBegin = offset(tree.allText.size());
    element.attributesBegin = offset(static_cast<qsizetype>(tree.attributes.size()));
    // Defaulted attributes come from the DTD, which the reader does not apply.
    for (int i = 0; i < attributeCount - defaultedCount; ++i) {
        const xmlChar** a = attributes + 5 * i;
        const xmlChar* attributeName = a[0];
        if (a[1] && !a[2])
            if (const xmlChar* qualified = xmlDictQLookup(dict, a[1], a[0]))
                attributeName = qualified;
        XmlTree::Attribute attribute{attributeName, a[2] != nullptr, index, offset(tree.values.size()), 0};
        // Without entity substitution the parser hands an escaped ampersand on as "&#38;".
        const char* value = chars(a[3]);
        const char* end = chars(a[4]);
        while (value < end) {
            const char* amp =
                static_cast<const char*>(std::memchr(value, '&', static_cast<size_t>(end - value)));
            if (!amp) {
                tree.values.append(value, end - value);
                break;
            }
            tree.values.append(value, amp - value);
            tree.values.append('&');
            value = amp + (end - amp >= 5 && std::memcmp(amp, "&#38;", 5) == 0 ? 5 : 1);
        }
        attribute.valueEnd = offset(tree.values.size());
        tree.attributes.push_back(attribute);
    }
    element.attributesEnd = offset(static_cast<qsizetype>(tree.attributes.size()));
    tree.elements.push_back(element);
    XmlTree::Element& up = tree.elements[parent];
    if (up.lastChild == none)
        up.firstChild = index;
    else
        tree.elements[up.lastChild].nextSibling = index;
    up.lastChild = index;
    builder.open.push_back(index);
    builder.rootSeen = true;
}

void endElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
    Builder& builder = builderOf(user);
    if (builder.open.empty())
        return;
    builder.tree->elements[builder.open.back()].textEnd = offset(builder.tree->allText.size());
    builder.open.pop_back();
}

void characters(void* user, const xmlChar* text, int length) {
    Builder& builder = builderOf(user);
    if (!builder.open.empty())
        builder.tree->allText.append(chars(text), length);
}

void instruction(void* user, const xmlChar* target, const xmlChar*) {
    Builder& builder = builderOf(user);
    if (!builder.sections || std::strcmp(chars(target), XmlMender::cdataTarget) != 0)
        return;
    // A marker where no CDATA section may stand (outside the root) means the document is not
    // what the parse took it for: it is read again the slow way.
    if (builder.open.empty() || builder.sectionsPlaced >= builder.sections->size()) {
        builder.needsMending = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(user));
        return;
    }
    const QByteArrayView section = (*builder.sections)[builder.sectionsPlaced++];
    builder.tree->allText.append(section.data(), section.size());
}

struct ParseAttempt {
    std::unique_ptr<XmlTree> tree;
    XmlErrorCollector errors;
    bool needsMending = false;
    int parserError = 0;
};

// One run of the parser over UTF-8 text into a tree of our own; no libxml2 tree is made.
ParseAttempt parseInto(const char* text, qsizetype size, bool resolveHtmlEntities,
                       const XmlMender::Spliced* spliced = nullptr) {
    ParseAttempt attempt;
    Builder builder;
    builder.resolveHtmlEntities = resolveHtmlEntities;
    qsizetype textSize = size;
    if (spliced) {
        builder.sections = &spliced->sections;
        text = spliced->text.constData();
        size = spliced->text.size();
    }
    auto tree = std::make_unique<XmlTree>();
    tree->elements.reserve(static_cast<size_t>(size / 64 + 16));
    tree->elements.push_back(XmlTree::Element{nullptr, nullptr, none});
    tree->elements[0].textBegin = 0;
    tree->allText.reserve(textSize + textSize / 16 + 64);
    builder.tree = tree.get();

    XmlErrorCollector::ThreadGuard guard(&builder.errors);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        attempt.errors.code = XML_ERR_NO_MEMORY;
        attempt.errors.message = QStringLiteral("cannot create an XML parser");
        return attempt;
    }
    xmlSAXHandler* sax = ctxt->sax;
    std::memset(sax, 0, sizeof *sax);
    sax->initialized = XML_SAX2_MAGIC;
    sax->startElementNs = &startElement;
    sax->endElementNs = &endElement;
    sax->characters = &characters;
    sax->ignorableWhitespace = &characters;
    sax->cdataBlock = &characters;
    sax->processingInstruction = &instruction;
    sax->getEntity = &htmlEntity;
    sax->entityDecl = &refuseEntity;
    sax->unparsedEntityDecl = &refuseUnparsedEntity;
    sax->serror = &collectFromParser;
    ctxt->_private = &builder;

    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT | XML_PARSE_IGNORE_ENC;
    xmlFreeDoc(xmlCtxtReadMemory(ctxt.get(), text, static_cast<int>(size), nullptr, "UTF-8", options));
    attempt.errors = builder.errors;
    attempt.needsMending = builder.needsMending;
    attempt.parserError = ctxt->errNo;
    if (builder.sections && builder.sectionsPlaced != builder.sections->size())
        attempt.needsMending = true;  // a marker the parser did not report (in the DTD)
    if (ctxt->wellFormed && builder.rootSeen && !builder.errors.entityDeclared && !attempt.needsMending) {
        tree->elements[0].textEnd = offset(tree->allText.size());
        // The names and namespaces point into the parser's dictionary: it stays with the tree.
        tree->dict = ctxt->dict;
        xmlDictReference(tree->dict);
        attempt.tree = std::move(tree);
    }
    return attempt;
}

}  // namespace

bool XmlNode::isElement() const {
    return m_tree && !m_attribute && m_index != 0;
}

QString XmlNode::localName() const {
    if (!m_tree || (!m_attribute && m_index == 0))
        return {};
    const xmlChar* name = m_attribute ? m_tree->attributes[m_index].name : m_tree->elements[m_index].name;
    return QString::fromUtf8(chars(name));
}

QByteArrayView XmlNode::stringValueUtf8() const {
    if (!m_tree)
        return {};
    if (m_attribute) {
        const XmlTree::Attribute& a = m_tree->attributes[m_index];
        return QByteArrayView(m_tree->values.constData() + a.valueBegin, a.valueEnd - a.valueBegin);
    }
    const XmlTree::Element& e = m_tree->elements[m_index];
    return m_tree->text(e.textBegin, e.textEnd);
}

QString XmlNode::stringValue() const {
    return QString::fromUtf8(stringValueUtf8());
}

XmlNode XmlNode::parent() const {
    if (!m_tree)
        return XmlNode();
    const quint32 up = m_attribute ? m_tree->attributes[m_index].element : m_tree->elements[m_index].parent;
    return up == none || up == 0 ? XmlNode() : XmlNode(m_tree, up, false);
}

std::optional<QString> XmlNode::attribute(const QString& name) const {
    if (!isElement())
        return std::nullopt;
    const QByteArray key = name.toUtf8();
    const XmlTree::Element& e = m_tree->elements[m_index];
    for (quint32 i = e.attributesBegin; i < e.attributesEnd; ++i) {
        const XmlTree::Attribute& a = m_tree->attributes[i];
        if (!a.namespaced && std::strcmp(chars(a.name), key.constData()) == 0)
            return XmlNode(m_tree, i, true).stringValue();
    }
    return std::nullopt;
}

XmlDocument::XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

std::optional<XmlDocument> XmlDocument::parse(const QByteArray& data, const QByteArray& charset,
                                              DocumentError* error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    auto fail = [error](int code, const QString& message) {
        if (error)
            *error = DocumentError{code, QStringLiteral("libxml2"), message};
        return std::nullopt;
    };
    if (data.size() > std::numeric_limits<int>::max() / 4)
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    const XmlEncoding::Sniffed sniffed = XmlEncoding::sniff(data, charset);
    QByteArray iconvName;
    const XmlEncoding::Decoder decoder = XmlEncoding::decoderFor(sniffed, &iconvName);
    // Some publishing systems send blank lines (or a mark after them) before the declaration.
    auto skipLeadingBlanks = [](const char*& text, qsizetype& size) {
        for (;;) {
            while (size > 0 && XmlEncoding::isXmlSpace(*text)) {
                ++text;
                --size;
            }
            if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
                text += 3;
                size -= 3;
                continue;
            }
            break;
        }
    };
    XmlDocument document;
    const char* text = data.constData() + sniffed.start;
    qsizetype size = data.size() - sniffed.start;

    // Most feeds are well-formed UTF-8: they are parsed as they stand, without a copy. The parser
    // checks the UTF-8 itself, so only a document that fails goes through the checks and mends
    // below, which then decide its reading as if the first attempt had never been made.
    if (decoder == XmlEncoding::Decoder::Utf8) {
        const char* fastText = text;
        qsizetype fastSize = size;
        skipLeadingBlanks(fastText, fastSize);
        if (fastSize > 0) {
            const std::optional<XmlMender::Spliced> spliced = XmlMender::spliceCdata(fastText, fastSize);
            ParseAttempt attempt = parseInto(fastText, fastSize, true, spliced ? &*spliced : nullptr);
            if (attempt.tree) {
                document.m_tree = std::move(attempt.tree);
                document.m_encoding = "UTF-8";
                return std::optional<XmlDocument>(std::move(document));
            }
            if (attempt.errors.entityDeclared)
                return fail(XML_ERR_USER_STOP,
                            QStringLiteral("the document declares entities, which are not accepted"));
        }
    }

    // Bring the text to UTF-8 first; the parser is then told to ignore the declaration.
    QByteArray decoded;
    switch (decoder) {
        case XmlEncoding::Decoder::Utf8:
            document.m_encoding = "UTF-8";
            if (!QUtf8StringView(text, size).isValidUtf8()) {
                if (sniffed.fromBytes) {
                    decoded = QString::fromUtf8(text, size).toUtf8();
                } else {
                    // What feedparser and browsers do with such bytes.
                    decoded = XmlEncoding::iconvToUtf8("CP1252", text, size, true).value_or(QByteArray());
                    document.m_encoding = "windows-1252";
                    document.m_notUtf8 = true;
                }
            }
            break;
        case XmlEncoding::Decoder::Cp932:
            decoded = ShiftJis::decode(QByteArray::fromRawData(text, size)).toUtf8();
            document.m_encoding = "CP932";
            break;
        case XmlEncoding::Decoder::Windows1252:
            decoded = XmlEncoding::iconvToUtf8("CP1252", text, size, true).value_or(QByteArray());
            document.m_encoding = "windows-1252";
            break;
        case XmlEncoding::Decoder::Iconv:
            if (auto converted = XmlEncoding::iconvToUtf8(iconvName.constData(), text, size, false)) {
                decoded = std::move(*converted);
                document.m_encoding = iconvName;
            } else {
                return fail(XML_ERR_UNSUPPORTED_ENCODING,
                            QStringLiteral("the encoding %1 is not supported").arg(QLatin1String(iconvName)));
            }
            break;
    }
    if (decoder != XmlEncoding::Decoder::Utf8 || !decoded.isEmpty()) {
        text = decoded.constData();
        size = decoded.size();
    }
    skipLeadingBlanks(text, size);
    const std::optional<QByteArray> mended = XmlMender::mend(text, size);
    if (mended) {
        text = mended->constData();
        size = mended->size();
    }
    if (size == 0)
        return fail(XML_ERR_DOCUMENT_EMPTY, QStringLiteral("the document is empty"));
    if (size > std::numeric_limits<int>::max())
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    ParseAttempt attempt = parseInto(text, size, false);
    if (attempt.errors.entityDeclared)
        return fail(XML_ERR_USER_STOP,
                    QStringLiteral("the document declares entities, which are not accepted"));
    if (!attempt.tree) {
        const int code = attempt.errors.code
                             ? attempt.errors.code
                             : (attempt.parserError ? attempt.parserError : XML_ERR_DOCUMENT_EMPTY);
        return fail(code, attempt.errors.message.isEmpty()
                              ? QStringLiteral("the document is not well-formed XML")
                              : attempt.errors.message);
    }
    document.m_tree = std::move(attempt.tree);
    return std::optional<XmlDocument>(std::move(document));
}

bool XmlDocument::declaresPrefix(const QString& prefix) const {
    return (prefix == QLatin1String("rdf") && m_tree->hasRdf) ||
           (prefix == QLatin1String("dc") && m_tree->hasDc);
}

// Names and namespace addresses are interned in the document's dictionary: equal ones are the
// same pointer.
bool XmlDocument::namespaceMatches(const unsigned char* uri, StepNamespace ns) const {
    switch (ns) {
        case StepNamespace::Default:
            return !uri || !uri[0] ||
                   std::find(m_tree->defaultUris.begin(), m_tree->defaultUris.end(), uri) !=
                       m_tree->defaultUris.end();
        case StepNamespace::Rdf:
            return uri && uri == m_tree->rdfUri;
        case StepNamespace::Dc:
            return uri && uri == m_tree->dcUri;
        case StepNamespace::Undeclared:
            return false;
    }
    return false;
}

bool XmlDocument::matches(quint32 element, const char* name, StepNamespace ns) const {
    const XmlTree::Element& e = m_tree->elements[element];
    return element != 0 && std::strcmp(chars(e.name), name) == 0 && namespaceMatches(e.uri, ns);
}

bool XmlDocument::matches(quint32 element, const XmlStep& step) const {
    if (step.m_never || element == 0)
        return false;
    const XmlTree::Element& e = m_tree->elements[element];
    return e.name == step.m_name && namespaceMatches(e.uri, static_cast<StepNamespace>(step.m_namespace));
}

// The reader's paths are plain child steps, so they are walked on the tree directly: no XPath
// compilation, no node-set merging, and a default namespace costs nothing.
std::optional<QList<XmlNode>> XmlDocument::query(const QString& path, int* errorCode) const {
    auto fail = [errorCode](int code) {
        if (errorCode)
            *errorCode = code;
        return std::nullopt;
    };
    if (errorCode)
        *errorCode = 0;
    QByteArray expression = path.toUtf8();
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
        if (part.startsWith('@') && i == parts.size() - 1) {
            step.attribute = true;
            part.remove(0, 1);
        }
        const qsizetype colon = part.indexOf(':');
        if (colon >= 0 && !step.attribute) {
            const QByteArray prefix = part.left(colon);
            if (prefix == "rdf" && m_tree->hasRdf)
                step.ns = StepNamespace::Rdf;
            else if (prefix == "dc" && m_tree->hasDc)
                step.ns = StepNamespace::Dc;
            else if (!prefix.isEmpty() && std::all_of(prefix.begin(), prefix.end(), [](char c) {
                         return XmlMender::isNameChar(static_cast<unsigned char>(c)) && c != ':';
                     }))
                return fail(XML_XPATH_UNDEF_PREFIX_ERROR);
            else
                return fail(XML_XPATH_EXPR_ERROR);
            part.remove(0, colon + 1);
        }
        if (part.isEmpty() || !XmlMender::isNameStart(static_cast<unsigned char>(part[0])) ||
            !std::all_of(part.begin(), part.end(), [](char c) {
                return XmlMender::isNameChar(static_cast<unsigned char>(c)) && c != ':';
            }))
            return fail(XML_XPATH_EXPR_ERROR);
        step.name = part;
        steps.push_back(step);
    }

    const XmlTree& tree = *m_tree;
    std::vector<quint32> context{0};
    QList<XmlNode> attributes;
    for (const Step& step : steps) {
        std::vector<quint32> next;
        for (const quint32 node : context) {
            const XmlTree::Element& e = tree.elements[node];
            if (step.attribute) {
                if (node == 0)
                    continue;
                for (quint32 i = e.attributesBegin; i < e.attributesEnd; ++i)
                    if (!tree.attributes[i].namespaced &&
                        std::strcmp(chars(tree.attributes[i].name), step.name.constData()) == 0)
                        attributes.append(XmlNode(m_tree.get(), i, true));
                continue;
            }
            for (quint32 child = e.firstChild; child != none; child = tree.elements[child].nextSibling)
                if (matches(child, step.name.constData(), step.ns))
                    next.push_back(child);
        }
        if (step.attribute)
            return attributes;
        context = std::move(next);
    }
    QList<XmlNode> nodes;
    nodes.reserve(static_cast<qsizetype>(context.size()));
    for (const quint32 node : context)
        nodes.append(XmlNode(m_tree.get(), node, false));
    return nodes;
}

QList<XmlNode> XmlDocument::childElements(const XmlNode& element, const QString& name) const {
    QList<XmlNode> children;
    if (!element.isElement())
        return children;
    const QByteArray key = name.toUtf8();
    for (quint32 child = m_tree->elements[element.m_index].firstChild; child != none;
         child = m_tree->elements[child].nextSibling)
        if (matches(child, key.constData(), StepNamespace::Default))
            children.append(XmlNode(m_tree.get(), child, false));
    return children;
}

XmlDocument::StepNamespace XmlDocument::stepNamespace(const char* prefix) const {
    if (!prefix || !prefix[0])
        return StepNamespace::Default;
    if (std::strcmp(prefix, "dc") == 0 && m_tree->hasDc)
        return StepNamespace::Dc;
    if (std::strcmp(prefix, "rdf") == 0 && m_tree->hasRdf)
        return StepNamespace::Rdf;
    return StepNamespace::Undeclared;
}

XmlStep XmlDocument::step(const char* name, const char* prefix) const {
    XmlStep step;
    const StepNamespace ns = stepNamespace(prefix);
    step.m_namespace = static_cast<int>(ns);
    if (ns == StepNamespace::Undeclared)
        return step;
    // The parser interns every element name in the document's dictionary: a name that is not
    // there names no element.
    step.m_name = xmlDictExists(m_tree->dict, reinterpret_cast<const xmlChar*>(name), -1);
    step.m_never = !step.m_name;
    return step;
}

XmlNode XmlDocument::firstMatch(quint32 from, const XmlStep& step) const {
    for (quint32 node = from; node != none; node = m_tree->elements[node].nextSibling)
        if (matches(node, step))
            return XmlNode(m_tree.get(), node, false);
    return XmlNode();
}

XmlNode XmlDocument::firstChildElement(const XmlNode& element, const XmlStep& step) const {
    return element.isElement() ? firstMatch(m_tree->elements[element.m_index].firstChild, step) : XmlNode();
}

XmlNode XmlDocument::firstChildElement(const XmlNode& element) const {
    if (!element.isElement())
        return XmlNode();
    const quint32 child = m_tree->elements[element.m_index].firstChild;
    return child == none ? XmlNode() : XmlNode(m_tree.get(), child, false);
}

XmlNode XmlDocument::nextSiblingElement(const XmlNode& node) const {
    if (!node.isElement())
        return XmlNode();
    const quint32 next = m_tree->elements[node.m_index].nextSibling;
    return next == none ? XmlNode() : XmlNode(m_tree.get(), next, false);
}

bool XmlDocument::matches(const XmlNode& node, const XmlStep& step) const {
    return node.isElement() && matches(node.m_index, step);
}

XmlNode XmlDocument::nextSiblingElement(const XmlNode& node, const XmlStep& step) const {
    return node.isElement() ? firstMatch(m_tree->elements[node.m_index].nextSibling, step) : XmlNode();
}
