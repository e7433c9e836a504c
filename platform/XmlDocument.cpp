/*
 * Turns a document's bytes into a tree and answers path and step lookups on it. Parsing first
 * tries the text unchanged when it is taken for UTF-8, then falls back to converting, mending and
 * parsing again. The tree is a set of arrays in which elements refer to each other by index: index
 * 0 stands above the root element, and XmlTree::none ends a chain. Nodes handed out carry a
 * pointer to the tree and an index, so they must not be used once the tree is gone. A step
 * prepared by one document is compared by pointer and is valid for that document only.
 */
#include "platform/XmlDocument.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/XmlCdataSplice.h"
#include "platform/XmlDecoder.h"
#include "platform/XmlMender.h"
#include "platform/XmlSyntax.h"
#include "platform/XmlTree.h"
#include "platform/XmlTreeParser.h"

XmlDocument::XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

std::optional<XmlDocument> XmlDocument::parse(const QByteArray& data, const QByteArray& charset,
                                              DocumentError* error) {
    static std::once_flag initialised;
    // Threads that parse at the same time wait here until the library's global set-up is done.
    std::call_once(initialised, [] { xmlInitParser(); });

    auto fail = [error](int code, const QString& message) {
        if (error)
            *error = DocumentError{code, QStringLiteral("libxml2"), message};
        return std::nullopt;
    };
    // The quarter leaves room for growth in conversion: one windows-1252 byte can become three in
    // UTF-8, as 0x80 becomes E2 82 AC.
    if (data.size() > std::numeric_limits<int>::max() / 4)
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    const XmlDecoder decoder = XmlDecoder::forDocument(data, charset);
    // Some publishing systems send blank lines (or a mark after them) before the declaration.
    auto skipLeadingBlanks = [](const char*& text, qsizetype& size) {
        // Loops because blanks may stand on both sides of a mark: a line feed, EF BB BF and
        // another line feed are skipped as five bytes.
        for (;;) {
            while (size > 0 && XmlSyntax::isSpace(*text)) {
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
    const char* text = data.constData() + decoder.start();
    qsizetype size = data.size() - decoder.start();

    // Most feeds are well-formed UTF-8: they are parsed as they stand, without a copy. The parser
    // checks the UTF-8 itself, so only a document that fails goes through the checks and mends
    // below, which then decide its reading as if the first attempt had never been made.
    if (decoder.readsUtf8()) {
        // Works on copies, so that the second attempt still starts from the decoder's own offset.
        const char* fastText = text;
        qsizetype fastSize = size;
        skipLeadingBlanks(fastText, fastSize);
        // Text that is empty after skipping falls through to the size check below, which reports
        // it.
        if (fastSize > 0) {
            const std::optional<XmlCdataSplice> spliced = XmlCdataSplice::take(fastText, fastSize);
            XmlTreeParser::Attempt attempt =
                XmlTreeParser::parse(fastText, fastSize, true, spliced ? &*spliced : nullptr);
            if (attempt.tree) {
                document.m_tree = std::move(attempt.tree);
                document.m_encoding = "UTF-8";
                return std::optional<XmlDocument>(std::move(document));
            }
            // A document refused for its entities is not tried again; mending is only for other
            // failures.
            if (attempt.entityDeclared)
                return fail(XML_ERR_USER_STOP,
                            QStringLiteral("the document declares entities, which are not accepted"));
        }
    }

    // Bring the text to UTF-8 first; the parser is then told to ignore the declaration.
    std::optional<XmlDecoder::Reading> reading = decoder.decode(text, size);
    if (!reading)
        return fail(
            XML_ERR_UNSUPPORTED_ENCODING,
            QStringLiteral("the encoding %1 is not supported").arg(QLatin1String(decoder.iconvName())));
    document.m_encoding = reading->encoding;
    document.m_notUtf8 = reading->notUtf8;
    // From here text may point into the converted buffer, and later into the mended one. Both are
    // locals of this function and so outlive the second parse.
    if (reading->converted) {
        text = reading->converted->constData();
        size = reading->converted->size();
    }
    // Needed again because the decoder saw only the raw bytes: UTF-16 text with a line feed after
    // its mark still begins with that line feed once converted.
    skipLeadingBlanks(text, size);
    const std::optional<QByteArray> mended = XmlMender(text, size).run();
    if (mended) {
        text = mended->constData();
        size = mended->size();
    }
    if (size == 0)
        return fail(XML_ERR_DOCUMENT_EMPTY, QStringLiteral("the document is empty"));
    // Conversion and mending may have lengthened the text since the first size check.
    if (size > std::numeric_limits<int>::max())
        return fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("the document is too large"));

    XmlTreeParser::Attempt attempt = XmlTreeParser::parse(text, size, false);
    // Asked before the tree is looked at, so the entity message wins over a general parse error.
    if (attempt.entityDeclared)
        return fail(XML_ERR_USER_STOP,
                    QStringLiteral("the document declares entities, which are not accepted"));
    if (!attempt.tree) {
        // Takes the first code that is not zero, so a failure is never reported with code 0.
        const int code = attempt.errorCode
                             ? attempt.errorCode
                             : (attempt.parserError ? attempt.parserError : XML_ERR_DOCUMENT_EMPTY);
        return fail(code, attempt.errorMessage.isEmpty()
                              ? QStringLiteral("the document is not well-formed XML")
                              : attempt.errorMessage);
    }
    document.m_tree = std::move(attempt.tree);
    return std::optional<XmlDocument>(std::move(document));
}

// Knows only these two prefixes; another one answers false even when the document declares it.
bool XmlDocument::declaresPrefix(const QString& prefix) const {
    return (prefix == QLatin1String("rdf") && m_tree->hasRdf) ||
           (prefix == QLatin1String("dc") && m_tree->hasDc);
}

// Names and namespace addresses are interned in the document's dictionary: equal ones are the
// same pointer.
bool XmlDocument::namespaceMatches(const unsigned char* uri, StepNamespace ns) const {
    switch (ns) {
        case StepNamespace::Default:
            // The default namespace covers elements with no namespace, with an empty one, or with
            // an address listed in defaultUris. An unprefixed name can therefore match whether or
            // not the document sets a default.
            return !uri || !uri[0] ||
                   std::find(m_tree->defaultUris.begin(), m_tree->defaultUris.end(), uri) !=
                       m_tree->defaultUris.end();
        case StepNamespace::Rdf:
            // The null test keeps an element without a namespace from matching when rdfUri is null
            // too.
            return uri && uri == m_tree->rdfUri;
        case StepNamespace::Dc:
            return uri && uri == m_tree->dcUri;
        case StepNamespace::Undeclared:
            return false;
    }
    return false;
}

// Compares the name's characters, because a caller's name is not a dictionary pointer. Index 0 is
// no element and never matches.
bool XmlDocument::matches(quint32 element, const char* name, StepNamespace ns) const {
    const XmlTree::Element& e = m_tree->elements[element];
    return element != 0 && std::strcmp(XmlSyntax::chars(e.name), name) == 0 && namespaceMatches(e.uri, ns);
}

// The quick form for steps prepared by step(): the name is a pointer from this document's
// dictionary, so one comparison replaces the string compare.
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
    // Cleared first, so that an empty result with code 0 means nothing matched, while none comes
    // with a code.
    if (errorCode)
        *errorCode = 0;
    QByteArray expression = path.toUtf8();
    // Drops one slash only: "/rss/channel" equals "rss/channel", but "//item" leaves an empty part
    // and fails as a bad expression, as does an empty path.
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
        // An attribute is accepted only as the last step. Elsewhere the "@" stays in the part and
        // fails the name check.
        if (part.startsWith('@') && i == parts.size() - 1) {
            step.attribute = true;
            part.remove(0, 1);
        }
        const qsizetype colon = part.indexOf(':');
        // A prefixed attribute such as "@a:b" skips this block and is refused below for its colon.
        if (colon >= 0 && !step.attribute) {
            const QByteArray prefix = part.left(colon);
            // "dc:date" in a document without dc gives the undefined-prefix error, while ":date"
            // gives the expression error. An undeclared prefix is thus an error here, whereas
            // step() yields a step that matches nothing.
            if (prefix == "rdf" && m_tree->hasRdf)
                step.ns = StepNamespace::Rdf;
            else if (prefix == "dc" && m_tree->hasDc)
                step.ns = StepNamespace::Dc;
            else if (!prefix.isEmpty() && std::all_of(prefix.begin(), prefix.end(), [](char c) {
                         return XmlSyntax::isNameChar(static_cast<unsigned char>(c)) && c != ':';
                     }))
                return fail(XML_XPATH_UNDEF_PREFIX_ERROR);
            else
                return fail(XML_XPATH_EXPR_ERROR);
            part.remove(0, colon + 1);
        }
        if (part.isEmpty() || !XmlSyntax::isNameStart(static_cast<unsigned char>(part[0])) ||
            !std::all_of(part.begin(), part.end(), [](char c) {
                return XmlSyntax::isNameChar(static_cast<unsigned char>(c)) && c != ':';
            }))
            return fail(XML_XPATH_EXPR_ERROR);
        step.name = part;
        steps.push_back(step);
    }

    const XmlTree& tree = *m_tree;
    // Holds the elements reached so far, beginning above the root. For "/rss/channel/item" it goes
    // from index 0 to the rss element, then to its channel children, then to all their item
    // children.
    std::vector<quint32> context{0};
    QList<XmlNode> attributes;
    for (const Step& step : steps) {
        std::vector<quint32> next;
        for (const quint32 node : context) {
            const XmlTree::Element& e = tree.elements[node];
            if (step.attribute) {
                // A path that is only "@name" has no element to look at and gives an empty list.
                if (node == 0)
                    continue;
                // The range is half-open, so equal bounds mean no attributes. Attributes in a
                // namespace are left out even when their name matches.
                for (quint32 i = e.attributesBegin; i < e.attributesEnd; ++i)
                    if (!tree.attributes[i].namespaced &&
                        std::strcmp(XmlSyntax::chars(tree.attributes[i].name), step.name.constData()) == 0)
                        attributes.append(XmlNode(m_tree.get(), i, true));
                continue;
            }
            for (quint32 child = e.firstChild; child != XmlTree::none;
                 child = tree.elements[child].nextSibling)
                if (matches(child, step.name.constData(), step.ns))
                    next.push_back(child);
        }
        if (step.attribute)
            return attributes;
        // Every element has one parent, so no element can enter the new context twice. Once it is
        // empty, the remaining steps leave it empty.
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
    // Something that is not an element has no children. The index is used on this document's tree,
    // so the element must come from this document.
    if (!element.isElement())
        return children;
    const QByteArray key = name.toUtf8();
    for (quint32 child = m_tree->elements[element.m_index].firstChild; child != XmlTree::none;
         child = m_tree->elements[child].nextSibling)
        if (matches(child, key.constData(), StepNamespace::Default))
            children.append(XmlNode(m_tree.get(), child, false));
    return children;
}

XmlDocument::StepNamespace XmlDocument::stepNamespace(const char* prefix) const {
    // A null or empty prefix means the default namespace, not an undeclared one.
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
    // The name is not looked up, because namespaceMatches refuses an undeclared namespace for
    // every element.
    if (ns == StepNamespace::Undeclared)
        return step;
    // The parser interns every element name in the document's dictionary: a name that is not
    // there names no element.
    step.m_name = xmlDictExists(m_tree->dict, reinterpret_cast<const xmlChar*>(name), -1);
    // Lets matches() give up at once when the dictionary lacks the name.
    step.m_never = !step.m_name;
    return step;
}

// The search includes the starting element itself and moves along its siblings only, never down.
// Starting at XmlTree::none gives an empty node.
XmlNode XmlDocument::firstMatch(quint32 from, const XmlStep& step) const {
    for (quint32 node = from; node != XmlTree::none; node = m_tree->elements[node].nextSibling)
        if (matches(node, step))
            return XmlNode(m_tree.get(), node, false);
    return XmlNode();
}

// Together with nextSiblingElement and the same step this walks matching children without building
// a list. An empty node gives an empty node back, so lookups can be chained without tests in
// between.
XmlNode XmlDocument::firstChildElement(const XmlNode& element, const XmlStep& step) const {
    return element.isElement() ? firstMatch(m_tree->elements[element.m_index].firstChild, step) : XmlNode();
}

XmlNode XmlDocument::firstChildElement(const XmlNode& element) const {
    if (!element.isElement())
        return XmlNode();
    const quint32 child = m_tree->elements[element.m_index].firstChild;
    return child == XmlTree::none ? XmlNode() : XmlNode(m_tree.get(), child, false);
}

XmlNode XmlDocument::nextSiblingElement(const XmlNode& node) const {
    if (!node.isElement())
        return XmlNode();
    const quint32 next = m_tree->elements[node.m_index].nextSibling;
    return next == XmlTree::none ? XmlNode() : XmlNode(m_tree.get(), next, false);
}

bool XmlDocument::matches(const XmlNode& node, const XmlStep& step) const {
    return node.isElement() && matches(node.m_index, step);
}

// Starts after the given node, so a loop that passes back each result always moves on and ends
// with an empty node.
XmlNode XmlDocument::nextSiblingElement(const XmlNode& node, const XmlStep& step) const {
    return node.isElement() ? firstMatch(m_tree->elements[node.m_index].nextSibling, step) : XmlNode();
}
