#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/DocumentError.h"

struct _xmlDoc;
struct _xmlNode;

class XmlDocument;

// A node of an XmlDocument; valid while the document lives. A default-constructed node is null.
class XmlNode {
public:
    XmlNode() = default;

    bool isNull() const { return m_node == nullptr; }
    bool isElement() const;
    QString localName() const;
    // For an element all descendant text (CDATA included); for an attribute its value.
    QString stringValue() const;
    // The parent element (for an attribute: the element that carries it).
    XmlNode parent() const;
    // The attribute value, or none when the element has no such unprefixed attribute.
    std::optional<QString> attribute(const QString& name) const;

    bool operator==(const XmlNode& other) const { return m_node == other.m_node; }
    const void* key() const { return m_node; }

private:
    friend class XmlDocument;
    explicit XmlNode(_xmlNode* node) : m_node(node) {}
    _xmlNode* m_node = nullptr;
};

// A parsed XML document with the feed reader's XPath rules:
// - the prefixes "rdf" and "dc" mean whatever namespaces the document binds them to (anywhere in
//   it); a path using one the document never declares fails;
// - an unprefixed element step matches elements of that local name in no namespace or in a
//   default namespace the document declares, never an element of another namespace (so an
//   "itunes:title" is not a "title");
// - a path is evaluated from the document node, so "feed/entry" means "/feed/entry".
//
// Parsing never substitutes entities, loads a DTD or touches the network, and a document that
// declares any entity is refused. Parser and XPath messages are collected, not printed.
class XmlDocument {
public:
    // The document's own encoding (byte-order mark or declaration) wins; charset (from the
    // transport) is used only when the document declares none.
    static std::optional<XmlDocument> parse(const QByteArray& data, const QByteArray& charset = {},
                                            DocumentError* error = nullptr);

    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    // The matching nodes in document order, or none with the libxml2 error code in errorCode.
    std::optional<QList<XmlNode>> query(const QString& path, int* errorCode = nullptr) const;

    // Child elements of element whose local name is name, by the same namespace rule as a step.
    QList<XmlNode> childElements(const XmlNode& element, const QString& name) const;

    // The path as it is handed to libxml2 (for diagnostics and tests).
    QString rewrittenPath(const QString& path) const;

private:
    XmlDocument();
    bool matchesStepNamespace(const _xmlNode* element) const;

    struct Deleter {
        void operator()(_xmlDoc* doc) const;
    };
    std::unique_ptr<_xmlDoc, Deleter> m_doc;
    QByteArrayList m_defaultNamespaces;        // URIs declared with xmlns="..." anywhere
    QByteArray m_rdfNamespace, m_dcNamespace;  // empty when the document never declares them
    bool m_hasRdf = false, m_hasDc = false;
};
