/*
 * Gives back the tree's dictionary reference when the tree dies.
 */
#include "platform/XmlTree.h"

#include <libxml/tree.h>

XmlTree::~XmlTree() {
    if (dict)
        xmlDictFree(dict);
}
