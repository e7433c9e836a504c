#pragma once

class XmlDocument;

// An element step resolved once against a document, so matching a node is a pointer comparison.
class XmlStep {
private:
    friend class XmlDocument;
    const unsigned char* m_name = nullptr;  // interned in the document's dictionary
    int m_namespace = 0;
    bool m_never = true;  // no element of the document can match
};
