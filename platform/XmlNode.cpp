/*
 * Resolves a node, which is just a tree pointer, an index and an attribute flag, against the
 * tree's arrays. The flag picks which array the index refers to, and text comes back as slices of
 * the tree's buffers, converted to QString only in the QString variants.
 */
#include "platform/XmlNode.h"

#include <cstring>

#include "platform/XmlSyntax.h"
#include "platform/XmlTree.h"

bool XmlNode::isElement() const {
    // Index 0 is the document node among elements but an ordinary entry among attributes, so the
    // flag has to be tested as well.
    return m_tree && !m_attribute && m_index != 0;
}

QString XmlNode::localName() const {
    if (!m_tree || (!m_attribute && m_index == 0))
        return {};
    const unsigned char* name =
        m_attribute ? m_tree->attributes[m_index].name : m_tree->elements[m_index].name;
    return QString::fromUtf8(XmlSyntax::chars(name));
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
    // The document node is never handed out as a parent, so a top-level element answers null and
    // an upward walk ends there.
    return up == XmlTree::none || up == 0 ? XmlNode() : XmlNode(m_tree, up, false);
}

std::optional<QString> XmlNode::attribute(const QString& name) const {
    const std::optional<QByteArrayView> value = attributeUtf8(name.toUtf8().constData());
    return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
}

std::optional<QByteArrayView> XmlNode::attributeUtf8(const char* name) const {
    if (!isElement())
        return std::nullopt;
    const XmlTree::Element& e = m_tree->elements[m_index];
    for (quint32 i = e.attributesBegin; i < e.attributesEnd; ++i) {
        const XmlTree::Attribute& a = m_tree->attributes[i];
        // Prefixed attributes are skipped, so asking for "href" does not find "xlink:href".
        if (!a.namespaced && std::strcmp(XmlSyntax::chars(a.name), name) == 0)
            return XmlNode(m_tree, i, true).stringValueUtf8();
    }
    return std::nullopt;
}
