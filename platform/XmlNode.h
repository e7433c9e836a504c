#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

class XmlDocument;
struct XmlTree;

// A node of an XmlDocument (an element, an attribute or the document itself); valid while the
// document lives, also after the document was moved. A default-constructed node is null.
class XmlNode {
public:
    XmlNode() = default;

    bool isNull() const { return m_tree == nullptr; }
    bool isElement() const;
    QString localName() const;
    // For an element all descendant text (CDATA included); for an attribute its value.
    QString stringValue() const;
    // The same text as UTF-8 bytes inside the document (no copy).
    QByteArrayView stringValueUtf8() const;
    // The parent element (for an attribute: the element that carries it).
    XmlNode parent() const;
    // The attribute value, or none when the element has no such unprefixed attribute.
    std::optional<QString> attribute(const QString& name) const;
    // The same value as UTF-8 bytes inside the document (no copy).
    std::optional<QByteArrayView> attributeUtf8(const char* name) const;

    bool operator==(const XmlNode& other) const = default;

private:
    friend class XmlDocument;
    XmlNode(const XmlTree* tree, quint32 index, bool attribute)
        : m_tree(tree), m_index(index), m_attribute(attribute) {}
    const XmlTree* m_tree = nullptr;
    quint32 m_index = 0;
    bool m_attribute = false;
};
