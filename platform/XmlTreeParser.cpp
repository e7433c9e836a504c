#include "platform/XmlTreeParser.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/HtmlEntity.h"
#include "platform/XmlCdataSplice.h"
#include "platform/XmlSyntax.h"

namespace {

constexpr quint32 none = XmlTree::none;

// The first error libxml2 reports for one parse, and what the parse saw on the way.
struct ErrorCollector {
    int code = 0;
    QString message;
    bool entityDeclared = false;

    void take(const xmlError* error) {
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

// Routes messages libxml2 raises outside a parser context (encoding set-up, for one) to a
// collector on this thread while it lives, instead of stderr.
class ThreadErrorGuard {
public:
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

// What one parse collects: the errors, and the tree while it grows.
struct Builder {
    ErrorCollector errors;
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
    const HtmlEntity* entity = HtmlEntity::find(XmlSyntax::chars(name), std::strlen(XmlSyntax::chars(name)));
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
        } else if (!tree.hasRdf && std::strcmp(XmlSyntax::chars(nsPrefix), "rdf") == 0) {
            tree.hasRdf = true;
            tree.rdfUri = href;
        } else if (!tree.hasDc && std::strcmp(XmlSyntax::chars(nsPrefix), "dc") == 0) {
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
        const char* value = XmlSyntax::chars(a[3]);
        const char* end = XmlSyntax::chars(a[4]);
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
        builder.tree->allText.append(XmlSyntax::chars(text), length);
}

void instruction(void* user, const xmlChar* target, const xmlChar*) {
    Builder& builder = builderOf(user);
    if (!builder.sections || std::strcmp(XmlSyntax::chars(target), XmlCdataSplice::target) != 0)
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

}  // namespace

XmlTreeParser::Attempt XmlTreeParser::parse(const char* text, qsizetype size, bool resolveHtmlEntities,
                                            const XmlCdataSplice* spliced) {
    Attempt attempt;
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

    ThreadErrorGuard guard(&builder.errors);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        attempt.errorCode = XML_ERR_NO_MEMORY;
        attempt.errorMessage = QStringLiteral("cannot create an XML parser");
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
    attempt.errorCode = builder.errors.code;
    attempt.errorMessage = builder.errors.message;
    attempt.entityDeclared = builder.errors.entityDeclared;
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
