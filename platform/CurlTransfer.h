#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <stop_token>

#include "platform/DocumentFetcher.h"

struct curl_slist;

// One transfer on a libcurl easy handle, set up with the fetcher's options and limits and judged
// by its rules, so that a single fetch and a batch of them behave alike. The handle keeps
// pointers into this object from setUp() until finish(): it must stay where it is meanwhile.
class CurlTransfer {
public:
    CurlTransfer(FetchRequest request, const DocumentFetcher::Limits& limits);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Sets every option on a fresh or reset easy handle (a CURL*). A stop requested later aborts
    // the transfer within about a second (libcurl asks its progress callback that often).
    void setUp(void* handle, std::stop_token stop = {});
    // Judges the ended transfer and detaches the handle from this object.
    std::optional<FetchedDocument> finish(int curlCode, DocumentError* error);

    const FetchRequest& request() const { return m_request; }

private:
    struct SlistDeleter {
        void operator()(curl_slist* list) const;
    };

    static size_t writeBody(char* data, size_t size, size_t count, void* user);
    static size_t readHeader(char* data, size_t size, size_t count, void* user);

    FetchRequest m_request;
    std::stop_token m_stop;
    DocumentFetcher::Limits m_limits;
    void* m_curl = nullptr;
    QByteArray m_url;
    QByteArray m_agent;
    std::unique_ptr<curl_slist, SlistDeleter> m_headers;
    bool m_conditional = false;
    char m_message[256] = {};  // CURL_ERROR_SIZE

    QByteArray m_body;
    bool m_overCap = false;
    bool m_sized = false;
    QByteArray m_etag;
    QByteArray m_lastModified;
};
