#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <stop_token>

#include "platform/DocumentError.h"

// The body of a fetched document and what the transport said about it.
struct FetchedDocument {
    QByteArray body;
    QByteArray charset;  // from the HTTP Content-Type, empty when none was given
    QString effectiveUrl;
    // The validators the server gave (empty when none); a later request may send them back.
    QByteArray etag;
    QByteArray lastModified;
    // The server answered 304 to a conditional request: the document is the one those
    // validators came with, and the body is empty.
    bool notModified = false;
};

// What to fetch: the address, and the validators of the copy the caller already holds.
struct FetchRequest {
    QString address;
    QByteArray etag;          // sent as If-None-Match when not empty
    QByteArray lastModified;  // sent as If-Modified-Since when not empty

    bool operator==(const FetchRequest&) const = default;
};

// Fetches a document over http, https or file with libcurl. Redirects are followed (at most
// five, and only to http or https); slow, stalled, oversized or failed transfers are answered
// with a DocumentError naming libcurl's code or the HTTP status. Safe to call from any thread:
// each thread keeps one curl handle of its own (kept for connection reuse) for its lifetime.
// The transfer itself is CurlTransfer's, which DocumentBatch shares for many at once.
class DocumentFetcher {
public:
    struct Limits {
        std::chrono::milliseconds connectTimeout{10'000};
        long lowSpeedBytesPerSecond = 100;
        std::chrono::seconds lowSpeedTime{20};  // libcurl counts whole seconds
        std::chrono::milliseconds totalTimeout{60'000};
        qint64 maxBodyBytes = 16 * 1024 * 1024;
        long maxRedirects = 5;
        // Certificate authorities to trust instead of the system's (a test server's own); empty
        // for the system's.
        QByteArray caFile;
    };

    static std::optional<FetchedDocument> fetch(const QString& address, DocumentError* error = nullptr);
    // A conditional fetch when the request carries validators; a 304 answer is a success with
    // notModified set.
    static std::optional<FetchedDocument> fetch(const FetchRequest& request, DocumentError* error = nullptr);

    // Initialises libcurl once per process. fetch() calls it too; calling it early from main()
    // keeps the initialisation off the reading threads.
    static void initialize();

    // Process-wide limits for every later fetch; tests shorten them and restore the defaults.
    static Limits limits();
    static void setLimits(const Limits& limits);
    static void resetLimits();

    static QByteArray userAgent();

    // While it lives, every fetch on this thread gives up when stop is requested: one about to
    // start is refused, one running is aborted within about a second. Scopes nest.
    class StopScope {
    public:
        explicit StopScope(std::stop_token stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        std::stop_token m_previous;
    };
    // The stop of this thread's innermost scope (none outside one).
    static std::stop_token threadStop();
    // The failure a stopped read answers.
    static DocumentError stoppedError();

    // The address as libcurl gets it: a non-ASCII address in its encoded form (punycode host,
    // percent-encoded path and query); an ASCII one as written.
    static QByteArray encodedAddress(const QString& address);
    // Why an address is refused before any transfer starts (a file address that names a FIFO or
    // a device would block for ever); none when it may be fetched.
    static std::optional<DocumentError> refusal(const QString& address);
};
