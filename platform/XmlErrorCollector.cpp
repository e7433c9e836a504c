/*
 * Keeps the first real error of a parse and, through the guard, redirects libxml2's thread-wide
 * handler for a scope.
 */
#include "platform/XmlErrorCollector.h"

#include <libxml/globals.h>

void XmlErrorCollector::take(const xmlError* error) {
    // A nonzero code marks the slot as taken, so follow-up errors cannot overwrite the first;
    // warnings are ignored.
    if (!error || error->level < XML_ERR_ERROR || code != 0)
        return;
    code = error->code;
    message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    if (error->line > 0)
        message += QStringLiteral(" (line %1)").arg(error->line);
}

void XmlErrorCollector::collect(void* user, xmlErrorPtr error) {
    static_cast<XmlErrorCollector*>(user)->take(error);
}

XmlErrorCollector::ThreadGuard::ThreadGuard(XmlErrorCollector* collector)
    : m_savedHandler(xmlStructuredError), m_savedContext(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(collector, &XmlErrorCollector::collect);
}

XmlErrorCollector::ThreadGuard::~ThreadGuard() {
    // Restores the saved pair, so nested guards must end in reverse order.
    xmlSetStructuredErrorFunc(m_savedContext, m_savedHandler);
}
