#include "platform/DocumentFetcher.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/CurlTransfer.h"

namespace {

std::mutex limitsMutex;
DocumentFetcher::Limits currentLimits;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

CURL* threadHandle() {
    DocumentFetcher::initialize();
    thread_local CurlHandle handle(curl_easy_init());
    return handle.get();
}

}  // namespace

void DocumentFetcher::initialize() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DocumentFetcher::Limits DocumentFetcher::limits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

void DocumentFetcher::setLimits(const Limits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

void DocumentFetcher::resetLimits() {
    setLimits(Limits{});
}

QByteArray DocumentFetcher::userAgent() {
    return QByteArrayLiteral("OrvantaRSS/" ORVANTA_VERSION);
}

std::optional<FetchedDocument> DocumentFetcher::fetch(const QString& address, DocumentError* error) {
    return fetch(FetchRequest{address, {}, {}}, error);
}

std::optional<FetchedDocument> DocumentFetcher::fetch(const FetchRequest& request, DocumentError* error) {
    CURL* curl = threadHandle();
    if (!curl) {
        if (error)
            *error = DocumentError{CURLE_FAILED_INIT, QStringLiteral("libcurl"),
                                   QStringLiteral("cannot create a curl handle")};
        return std::nullopt;
    }
    curl_easy_reset(curl);
    CurlTransfer transfer(request, limits());
    transfer.setUp(curl);
    const CURLcode code = curl_easy_perform(curl);
    return transfer.finish(code, error);
}
