/*
 * Runs one blocking libcurl transfer on the calling thread. A fetch checks the thread's stop
 * token, the curl handle and the kind of file in that order; then CurlTransfer sets up the handle
 * and turns the result code into a document or an error. The handle and the stop token belong to
 * the thread and need no lock, while the limits are shared by the process and are copied in and
 * out under a mutex.
 */
#include "platform/DocumentFetcher.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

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
    // Created at the thread's first fetch and cleaned up when the thread ends. If creation fails,
    // the null stays, so every later fetch on this thread fails too.
    thread_local CurlHandle handle(curl_easy_init());
    return handle.get();
}

// A FIFO or a device behind a file address would block the read for ever.
bool isLocalNonRegularFile(const QByteArray& encoded) {
    const QUrl url = QUrl::fromEncoded(encoded);
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    struct stat info {};
    // stat follows symbolic links, so a link to a FIFO is caught, and a directory counts as
    // non-regular too. A path that cannot be examined answers false, which leaves a missing file
    // for the transfer to report.
    return ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) == 0 && !S_ISREG(info.st_mode);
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

std::optional<DocumentError> DocumentFetcher::refusal(const QString& address) {
    if (!isLocalNonRegularFile(encodedAddress(address)))
        return std::nullopt;
    return DocumentError{CURLE_READ_ERROR, QStringLiteral("libcurl"),
                         QStringLiteral("%1 is not a regular file").arg(address.trimmed())};
}

QByteArray DocumentFetcher::encodedAddress(const QString& address) {
    const QString trimmed = address.trimmed();
    const bool ascii =
        std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return trimmed.toUtf8();
    const QUrl url(trimmed);
    return url.isValid() && !url.scheme().isEmpty() ? url.toEncoded() : trimmed.toUtf8();
}

std::optional<FetchedDocument> DocumentFetcher::fetch(const QString& address, DocumentError* error) {
    return fetch(FetchRequest{address, {}, {}}, error);
}

namespace {
thread_local std::stop_token currentStop;
}  // namespace

// The outer token is kept here while the new one takes its place, so nested scopes must end in
// reverse order, on the thread that made them.
DocumentFetcher::StopScope::StopScope(std::stop_token stop)
    : m_previous(std::exchange(currentStop, std::move(stop))) {}

DocumentFetcher::StopScope::~StopScope() {
    currentStop = std::move(m_previous);
}

std::stop_token DocumentFetcher::threadStop() {
    return currentStop;
}

DocumentError DocumentFetcher::stoppedError() {
    return DocumentError{CURLE_ABORTED_BY_CALLBACK, QStringLiteral("libcurl"),
                         QStringLiteral("the read was stopped")};
}

std::optional<FetchedDocument> DocumentFetcher::fetch(const FetchRequest& request, DocumentError* error) {
    if (currentStop.stop_requested()) {
        if (error)
            *error = stoppedError();
        return std::nullopt;
    }
    CURL* curl = threadHandle();
    if (!curl) {
        if (error)
            *error = DocumentError{CURLE_FAILED_INIT, QStringLiteral("libcurl"),
                                   QStringLiteral("cannot create a curl handle")};
        return std::nullopt;
    }
    if (const std::optional<DocumentError> refused = refusal(request.address)) {
        if (error)
            *error = *refused;
        return std::nullopt;
    }
    // Clears the options of the previous fetch but keeps its live connections for reuse; it has to
    // come before setUp.
    curl_easy_reset(curl);
    CurlTransfer transfer(request, limits());
    transfer.setUp(curl, currentStop);
    const CURLcode code = curl_easy_perform(curl);
    return transfer.finish(code, error);
}
