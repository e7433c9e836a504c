#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DocumentError.h"
#include "platform/XmlNode.h"
#include "platform/XmlStep.h"

struct XmlTree;

// A parsed XML document with the feed reader's path rules:
// - a path is a list of child steps ("rss/channel/item/title"), the last one may name an
//   attribute ("@href"); it is evaluated from the document node, so "feed/entry" means
//   "/feed/entry";
// - the prefixes "rdf" and "dc" mean whatever namespaces the document binds them to (anywhere in
//   it); a path using one the document never declares fails;
// - an unprefixed element step matches elements of that local name in no namespace or in a
//   default namespace the document declares, never an element of another namespace (so an
//   "itunes:title" is not a "title").
//
// Parsing reads what real feeds send: leading blank lines, a byte-order mark that contradicts the
// declaration (the mark wins), Shift_JIS and EUC-JP labels on text with vendor characters (read
// as CP932 and eucJP-ms), bytes labelled UTF-8 that are not (read as windows-1252), HTML named
// entities and bare ampersands. It never substitutes declared entities, loads a DTD or touches
// the network, and a document that declares any entity is refused. Parser messages are
// collected, not printed.
//
// The parser streams into a compact tree of its own (elements, attributes and one buffer of all
// text in document order, so an element's string value is one slice of it): far cheaper to
// build, walk and free than libxml2's tree.
class XmlDocument {
public:
    // The document's own encoding (byte-order mark, else declaration) wins; charset (from the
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
    // A step for a local name with an optional prefix ("rdf", "dc"), for the calls below.
    XmlStep step(const char* name, const char* prefix = nullptr) const;
    // The first child element of element that the step matches, or a null node.
    XmlNode firstChildElement(const XmlNode& element, const XmlStep& step) const;
    XmlNode firstChildElement(const XmlNode& element, const char* name, const char* prefix = nullptr) const {
        return firstChildElement(element, step(name, prefix));
    }
    // The next sibling element after node that the step matches, or a null node.
    XmlNode nextSiblingElement(const XmlNode& node, const XmlStep& step) const;
    // Any child element, for one pass over an element's children that tests several steps.
    XmlNode firstChildElement(const XmlNode& element) const;
    XmlNode nextSiblingElement(const XmlNode& node) const;
    bool matches(const XmlNode& node, const XmlStep& step) const;

    // True when the document binds the prefix ("rdf" or "dc") somewhere.
    bool declaresPrefix(const QString& prefix) const;

    // The encoding the bytes were read in ("UTF-8", "CP932", "EUC-JP-MS", "windows-1252", ...).
    QByteArray encoding() const { return m_encoding; }
    // True when bytes labelled UTF-8 (or not labelled) were not UTF-8 and were read as windows-1252.
    bool wasNotUtf8() const { return m_notUtf8; }

private:
    XmlDocument();
    enum class StepNamespace { Default, Rdf, Dc, Undeclared };
    StepNamespace stepNamespace(const char* prefix) const;
    bool matches(quint32 element, const XmlStep& step) const;
    bool matches(quint32 element, const char* name, StepNamespace ns) const;
    bool namespaceMatches(const unsigned char* uri, StepNamespace ns) const;
    XmlNode firstMatch(quint32 from, const XmlStep& step) const;

    std::unique_ptr<XmlTree> m_tree;
    QByteArray m_encoding;
    bool m_notUtf8 = false;
};
