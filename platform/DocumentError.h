#pragma once

#include <QString>

// Why a document could not be fetched or parsed: the numeric code of the library that failed
// (libcurl's CURLcode, an HTTP status, libxml2's xmlParserErrors) and that library's name.
struct DocumentError {
    int code = 0;
    QString domain;   // "libcurl", "http", "libxml2", "OrvantaRSS"
    QString message;  // one English sentence for logs and tools
};
