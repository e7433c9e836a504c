#include "platform/DocumentFetcher.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <QFile>
#include <QList>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

std::mutex limitsMutex;
DocumentFetcher::Limits currentLimits;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

CURL* threadHandle() {
    DocumentFetcher::initialize();
    thread_local CurlHandle handle(curl_easy_init());
    return handle.get();
}

struct Sink {
    CURL* curl = nullptr;
    QByteArray body;
    qint64 cap = 0;
    bool overCap = false;
    bool sized = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->body.size() + static_cast<qint64>(bytes) > sink->cap) {
        sink->overCap = true;
        return 0;  // makes libcurl abandon the transfer with CURLE_WRITE_ERROR
    }
    if (!sink->sized) {
        // One allocation for an announced length; the cap above still decides what is kept.
        sink->sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0)
            sink->body.reserve(static_cast<qsizetype>(std::min<curl_off_t>(length, sink->cap)));
    }
    sink->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

QByteArray charsetOf(const char* contentType) {
    if (!contentType)
        return {};
    const QList<QByteArray> parts = QByteArray(contentType).split(';');
    for (const QByteArray& part : parts) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray value = p.mid(8).trimmed();
            if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

void fail(DocumentError* error, int code, const QString& domain, const QString& message) {
    if (error)
        *error = DocumentError{code, domain, message};
}

// A FIFO or a device behind a file address would block the read for ever.
bool isLocalNonRegularFile(const QByteArray& encoded) {
    const QUrl url = QUrl::fromEncoded(encoded);
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    struct stat info {};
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
    CURL* curl = threadHandle();
    if (!curl) {
        fail(error, CURLE_FAILED_INIT, QStringLiteral("libcurl"),
             QStringLiteral("cannot create a curl handle"));
        return std::nullopt;
    }
    curl_easy_reset(curl);
    const Limits limits = DocumentFetcher::limits();
    const QByteArray url = encodedAddress(address);
    if (isLocalNonRegularFile(url)) {
        fail(error, CURLE_READ_ERROR, QStringLiteral("libcurl"),
             QStringLiteral("%1 is not a regular file").arg(address.trimmed()));
        return std::nullopt;
    }
    const QByteArray agent = userAgent();
    Sink sink;
    sink.curl = curl;
    sink.cap = limits.maxBodyBytes;
    char message[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(
        nullptr,
        "Accept: application/rss+xml, application/atom+xml, application/rdf+xml, application/xml, "
        "text/xml;q=0.9, */*;q=0.8"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(curl);
    // The handle outlives this call; it must not keep pointers into this frame.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    if (code != CURLE_OK) {
        QString text;
        if (sink.overCap)
            text = QStringLiteral("the document is larger than %1 bytes").arg(limits.maxBodyBytes);
        else if (code == CURLE_OPERATION_TIMEDOUT)
            text = QStringLiteral("the transfer timed out or stalled (%1)").arg(QString::fromUtf8(message));
        else
            text = QString::fromUtf8(message[0] ? message : curl_easy_strerror(code));
        fail(error, code, QStringLiteral("libcurl"), text);
        return std::nullopt;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* scheme = nullptr;
    curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
    const bool http = scheme && (qstricmp(scheme, "http") == 0 || qstricmp(scheme, "https") == 0);
    if (http && (status < 200 || status >= 300)) {
        fail(error, static_cast<int>(status), QStringLiteral("http"),
             QStringLiteral("the server answered HTTP status %1").arg(status));
        return std::nullopt;
    }

    FetchedDocument document;
    document.body = std::move(sink.body);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    document.charset = charsetOf(contentType);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    document.effectiveUrl = effective ? QString::fromUtf8(effective) : address;
    return document;
}
