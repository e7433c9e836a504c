#include "platform/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <QRegularExpression>
#include <limits>
#include <mutex>

namespace {

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
const char* chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// The first error libxml2 reports for one parse or one query.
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

void collectFromParser(void* user, xmlErrorPtr error) {
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
    static_cast<ErrorCollector*>(ctxt->_private)->take(error);
}

// Entities are refused outright: stopping here keeps external entities (local files) and
// expansion bombs from ever being resolved.
void refuseEntity(void* user, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(user);
    static_cast<ErrorCollector*>(ctxt->_private)->entityDeclared = true;
    xmlStopParser(ctxt);
}

void refuseUnparsedEntity(void* user, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuseEntity(user, nullptr, 0, nullptr, nullptr, nullptr);
}

// Routes messages libxml2 raises outside a parser or XPath context (encoding set-up, for one)
// to a collector on this thread while it lives, instead of stderr.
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
struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr ctxt) const { xmlXPathFreeContext(ctxt); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

QString fromXml(xmlChar* owned) {
    if (!owned)
        return {};
    QString text = QString::fromUtf8(chars(owned));
    xmlFree(owned);
    return text;
}

bool startsWith(const QByteArray& data, std::initializer_list<unsigned char> bytes) {
    if (data.size() < static_cast<qsizetype>(bytes.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : bytes)
        if (static_cast<unsigned char>(data[i++]) != b)
            return false;
    return true;
}

// True when the bytes say their own encoding: a byte-order mark, the UTF-16/32 pattern of "<?",
// or an XML declaration with an encoding.
bool declaresEncoding(const QByteArray& data) {
    if (startsWith(data, {0xEF, 0xBB, 0xBF}) || startsWith(data, {0xFE, 0xFF}) ||
        startsWith(data, {0xFF, 0xFE}) || startsWith(data, {0x00, 0x00, 0xFE, 0xFF}) ||
        startsWith(data, {0x00, 0x3C, 0x00, 0x3F}) || startsWith(data, {0x3C, 0x00, 0x3F, 0x00}) ||
        startsWith(data, {0x00, 0x00, 0x00, 0x3C}) || startsWith(data, {0x3C, 0x00, 0x00, 0x00}))
        return true;
    if (!data.startsWith("<?xml"))
        return false;
    const qsizetype end = data.indexOf("?>");
    if (end < 0)
        return false;
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*['\"][A-Za-z][A-Za-z0-9._-]*['\"]"));
    return encoding.match(QString::fromLatin1(data.left(end))).hasMatch();
}

bool isPlainName(const QString& step) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9._-]*$"));
    return name.match(step).hasMatch();
}

// Private prefixes for the default namespaces; no path a caller writes uses them.
const char defaultPrefix[] = "_orvanta_default";

}  // namespace

bool XmlNode::isElement() const {
    return m_node && m_node->type == XML_ELEMENT_NODE;
}

QString XmlNode::localName() const {
    return m_node && m_node->name ? QString::fromUtf8(chars(m_node->name)) : QString();
}

QString XmlNode::stringValue() const {
    return m_node ? fromXml(xmlNodeGetContent(m_node)) : QString();
}

XmlNode XmlNode::parent() const {
    if (!m_node || !m_node->parent || m_node->parent->type != XML_ELEMENT_NODE)
        return XmlNode();
    return XmlNode(m_node->parent);
}

std::optional<QString> XmlNode::attribute(const QString& name) const {
    if (!isElement())
        return std::nullopt;
    const QByteArray key = name.toUtf8();
    if (!xmlHasNsProp(m_node, xml(key.constData()), nullptr))
        return std::nullopt;
    return fromXml(xmlGetNoNsProp(m_node, xml(key.constData())));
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
    std::call_once(initialised, [] { xmlInitParser(); });

    auto fail = [error](int code, const QString& message) {
        if (error)
            *error = DocumentError{code, QStringLiteral("libxml2"), message};
        return std::nullopt;
    };
    if (data.isEmpty())
        return fail(XML_ERR_DOCUMENT_EMPTY, QStringLiteral("the document is empty"));
    if (data.size() > std::numeric_limits<int>::max())
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    ErrorCollector collector;
    ThreadErrorGuard guard(&collector);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return fail(XML_ERR_NO_MEMORY, QStringLiteral("cannot create an XML parser"));
    ctxt->_private = &collector;
    ctxt->sax->serror = &collectFromParser;
    ctxt->sax->entityDecl = &refuseEntity;
    ctxt->sax->unparsedEntityDecl = &refuseUnparsedEntity;

    QByteArray encoding;
    if (!charset.isEmpty() && !declaresEncoding(data)) {
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(charset.constData());
        if (handler) {
            xmlCharEncCloseFunc(handler);
            encoding = charset;
        }
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), data.constData(), static_cast<int>(data.size()), nullptr,
                                      encoding.isEmpty() ? nullptr : encoding.constData(), options);
    XmlDocument document;
    document.m_doc.reset(doc);
    if (collector.entityDeclared)
        return fail(XML_ERR_USER_STOP,
                    QStringLiteral("the document declares entities, which are not accepted"));
    if (!doc || !xmlDocGetRootElement(doc)) {
        const int code =
            collector.code ? collector.code : (ctxt->errNo ? ctxt->errNo : XML_ERR_DOCUMENT_EMPTY);
        return fail(code, collector.message.isEmpty() ? QStringLiteral("the document is not well-formed XML")
                                                      : collector.message);
    }

    // Namespace declarations anywhere in the document, first binding of a prefix wins.
    for (xmlNodePtr node = xmlDocGetRootElement(doc); node;) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
                const QByteArray href = ns->href ? QByteArray(chars(ns->href)) : QByteArray();
                const QByteArray prefix = ns->prefix ? QByteArray(chars(ns->prefix)) : QByteArray();
                if (!ns->prefix) {
                    if (!href.isEmpty() && !document.m_defaultNamespaces.contains(href))
                        document.m_defaultNamespaces.append(href);
                } else if (prefix == "rdf" && !document.m_hasRdf) {
                    document.m_hasRdf = true;
                    document.m_rdfNamespace = href;
                } else if (prefix == "dc" && !document.m_hasDc) {
                    document.m_hasDc = true;
                    document.m_dcNamespace = href;
                }
            }
        }
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
    return std::optional<XmlDocument>(std::move(document));
}

// Without a default namespace an unprefixed XPath step already means "no namespace". With
// one, each default namespace gets a private prefix and the step accepts either form; self::
// tests keep this as fast as a plain step.
QString XmlDocument::rewrittenPath(const QString& path) const {
    QStringList steps = path.split(QLatin1Char('/'));
    if (!m_defaultNamespaces.isEmpty()) {
        for (QString& step : steps) {
            if (!isPlainName(step))
                continue;
            QString test = QStringLiteral("self::") + step;
            for (qsizetype i = 0; i < m_defaultNamespaces.size(); ++i)
                test +=
                    QStringLiteral(" or self::%1%2:%3").arg(QLatin1String(defaultPrefix)).arg(i).arg(step);
            step = QStringLiteral("*[%1]").arg(test);
        }
    }
    QString rewritten = steps.join(QLatin1Char('/'));
    if (!rewritten.startsWith(QLatin1Char('/')))
        rewritten.prepend(QLatin1Char('/'));
    return rewritten;
}

std::optional<QList<XmlNode>> XmlDocument::query(const QString& path, int* errorCode) const {
    auto fail = [errorCode](int code) {
        if (errorCode)
            *errorCode = code;
        return std::nullopt;
    };
    if (errorCode)
        *errorCode = 0;
    ErrorCollector collector;
    ThreadErrorGuard guard(&collector);
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(m_doc.get()));
    if (!context)
        return fail(XML_ERR_NO_MEMORY);
    context->node = reinterpret_cast<xmlNodePtr>(m_doc.get());
    context->error = &collectStructured;
    context->userData = &collector;
    if (m_hasRdf)
        xmlXPathRegisterNs(context.get(), xml("rdf"), xml(m_rdfNamespace.constData()));
    if (m_hasDc)
        xmlXPathRegisterNs(context.get(), xml("dc"), xml(m_dcNamespace.constData()));
    for (qsizetype i = 0; i < m_defaultNamespaces.size(); ++i) {
        const QByteArray prefix = defaultPrefix + QByteArray::number(i);
        xmlXPathRegisterNs(context.get(), xml(prefix.constData()), xml(m_defaultNamespaces[i].constData()));
    }

    const QByteArray expression = rewrittenPath(path).toUtf8();
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathEvalExpression(xml(expression.constData()), context.get()));
    if (!result)
        return fail(collector.code ? collector.code : XML_XPATH_EXPR_ERROR);
    if (result->type != XPATH_NODESET)
        return fail(XML_XPATH_INVALID_TYPE);
    QList<XmlNode> nodes;
    if (xmlNodeSetPtr set = result->nodesetval) {
        nodes.reserve(set->nodeNr);
        for (int i = 0; i < set->nodeNr; ++i)
            nodes.append(XmlNode(set->nodeTab[i]));
    }
    return nodes;
}

bool XmlDocument::matchesStepNamespace(const _xmlNode* element) const {
    if (!element->ns || !element->ns->href || !element->ns->href[0])
        return true;
    return m_defaultNamespaces.contains(QByteArray(chars(element->ns->href)));
}

QList<XmlNode> XmlDocument::childElements(const XmlNode& element, const QString& name) const {
    QList<XmlNode> children;
    if (!element.isElement())
        return children;
    const QByteArray key = name.toUtf8();
    for (xmlNodePtr child = element.m_node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && key == chars(child->name) && matchesStepNamespace(child))
            children.append(XmlNode(child));
    }
    return children;
}
