#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <limits>
#include <vector>

struct _xmlDict;

// The compact tree a parse streams into: elements, attributes and one buffer of all text in
// document order, so an element's string value is one slice of it. Far cheaper to build, walk
// and free than libxml2's tree. Names and namespace addresses are interned in the parser's
// dictionary, which the tree keeps: equal ones are the same pointer.
struct XmlTree {
    static constexpr quint32 none = std::numeric_limits<quint32>::max();

    struct Element {
        const unsigned char* name;  // in the dictionary; "prefix:name" when the prefix is undeclared
        const unsigned char* uri;   // in the dictionary, or null
        quint32 parent, firstChild = none, lastChild = none, nextSibling = none;
        quint32 textBegin = 0, textEnd = 0;
        quint32 attributesBegin = 0, attributesEnd = 0;
    };
    struct Attribute {
        const unsigned char* name;
        bool namespaced;
        quint32 element;
        quint32 valueBegin, valueEnd;
    };

    XmlTree() = default;
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;
    ~XmlTree();

    QByteArrayView text(quint32 begin, quint32 end) const {
        return QByteArrayView(allText.constData() + begin, end - begin);
    }

    _xmlDict* dict = nullptr;       // one reference held
    std::vector<Element> elements;  // [0] is the document node
    std::vector<Attribute> attributes;
    QByteArray allText;                             // every text and CDATA node, in document order
    QByteArray values;                              // attribute values
    std::vector<const unsigned char*> defaultUris;  // of every xmlns="..." declaration
    const unsigned char* rdfUri = nullptr;          // of the first "rdf" and "dc" bindings
    const unsigned char* dcUri = nullptr;
    bool hasRdf = false, hasDc = false;
};
