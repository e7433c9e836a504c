#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

#include "platform/DocumentError.h"

// The body of a fetched document and what the transport said about it.
struct FetchedDocument {
    QByteArray body;
    QByteArray charset;  // from the HTTP Content-Type, empty when none was given
    QString effectiveUrl;
};

// Fetches a document over http, https or file with libcurl. Redirects are followed (at most
// five, and only to http or https); slow, stalled, oversized or failed transfers are answered
// with a DocumentError naming libcurl's code or the HTTP status. Safe to call from any thread:
// each thread keeps one curl handle of its own (kept for connection reuse) for its lifetime.
class DocumentFetcher {
public:
    struct Limits {
        std::chrono::milliseconds connectTimeout{10'000};
        long lowSpeedBytesPerSecond = 100;
        std::chrono::seconds lowSpeedTime{20};  // libcurl counts whole seconds
        std::chrono::milliseconds totalTimeout{60'000};
        qint64 maxBodyBytes = 16 * 1024 * 1024;
        long maxRedirects = 5;
    };

    static std::optional<FetchedDocument> fetch(const QString& address, DocumentError* error = nullptr);

    // Initialises libcurl once per process. fetch() calls it too; calling it early from main()
    // keeps the initialisation off the reading threads.
    static void initialize();

    // Process-wide limits for every later fetch; tests shorten them and restore the defaults.
    static Limits limits();
    static void setLimits(const Limits& limits);
    static void resetLimits();

    static QByteArray userAgent();

    // The address as libcurl gets it: a non-ASCII address in its encoded form (punycode host,
    // percent-encoded path and query); an ASCII one as written.
    static QByteArray encodedAddress(const QString& address);
};
