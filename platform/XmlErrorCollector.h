#pragma once

#include <libxml/xmlerror.h>

#include <QString>

// The first error libxml2 reports for one parse, and what the parse saw on the way.
struct XmlErrorCollector {
    int code = 0;
    QString message;
    bool entityDeclared = false;

    void take(const xmlError* error);
    // A structured error handler for libxml2; user is the collector.
    static void collect(void* user, xmlErrorPtr error);

    // Routes messages libxml2 raises outside a parser context (encoding set-up, for one) to a
    // collector on this thread while it lives, instead of stderr.
    class ThreadGuard {
    public:
        explicit ThreadGuard(XmlErrorCollector* collector);
        ~ThreadGuard();
        ThreadGuard(const ThreadGuard&) = delete;
        ThreadGuard& operator=(const ThreadGuard&) = delete;

    private:
        xmlStructuredErrorFunc m_savedHandler;
        void* m_savedContext;
    };
};
