/*
 * Carries one document request over a libcurl handle that the caller supplies. setUp() puts the
 * request and limits on the handle, libcurl then calls back with header lines and body pieces
 * while the transfer runs, and finish() takes the handle's result code, detaches the handle and
 * returns a document or an error. The handle holds pointers into this object from setUp() to
 * finish(), so the object must neither move nor go in between.
 */
#include "platform/CurlTransfer.h"

#include <curl/curl.h>

#include <QList>
#include <algorithm>

static_assert(CURL_ERROR_SIZE == 256, "CurlTransfer's message buffer is CURL_ERROR_SIZE long");

namespace {

QByteArray charsetOf(const char* contentType) {
    // libcurl gives null when the answer named no content type.
    if (!contentType)
        return {};
    const QList<QByteArray> parts = QByteArray(contentType).split(';');
    for (const QByteArray& part : parts) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            // Cuts the eight characters of "charset=" from the text as it came; lower case serves
            // the comparison only. From text/xml; charset="Shift_JIS" the second part leaves the
            // quoted name, and the quotes go next, giving Shift_JIS.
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

// A validator goes back to the server as a header of its own; one that could end the line
// would let a server's answer write our next request.
bool isSafeHeaderValue(const QByteArray& value) {
    // An empty validator also fails, so a request without one sends no condition.
    return !value.isEmpty() && !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// libcurl asks this at least once a second, also while a server sends nothing.
int stopAsked(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero answer makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // finish() reports as a stopped read.
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

void CurlTransfer::SlistDeleter::operator()(curl_slist* list) const {
    curl_slist_free_all(list);
}

CurlTransfer::CurlTransfer(FetchRequest request, const DocumentFetcher::Limits& limits)
    : m_request(std::move(request)), m_limits(limits) {}

CurlTransfer::~CurlTransfer() = default;

size_t CurlTransfer::writeBody(char* data, size_t size, size_t count, void* user) {
    CurlTransfer* self = static_cast<CurlTransfer*>(user);
    const size_t bytes = size * count;
    // Checked before appending, so the body never grows past the cap; a body of exactly
    // maxBodyBytes still passes. The bytes are counted after libcurl has unpacked gzip or deflate,
    // so a small packed answer can reach the cap too.
    if (self->m_body.size() + static_cast<qint64>(bytes) > self->m_limits.maxBodyBytes) {
        // Remembered because the write error alone would not tell finish() that size was the
        // cause.
        self->m_overCap = true;
        return 0;  // makes libcurl abandon the transfer with CURLE_WRITE_ERROR
    }
    if (!self->m_sized) {
        // One allocation for an announced length; the cap above still decides what is kept.
        self->m_sized = true;
        curl_off_t length = -1;
        // An unknown length comes as -1 and reserves nothing. An announced one is held to the cap,
        // so a huge figure cannot claim the memory.
        if (curl_easy_getinfo(self->m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0)
            self->m_body.reserve(
                static_cast<qsizetype>(std::min<curl_off_t>(length, self->m_limits.maxBodyBytes)));
    }
    self->m_body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t CurlTransfer::readHeader(char* data, size_t size, size_t count, void* user) {
    CurlTransfer* self = static_cast<CurlTransfer*>(user);
    const size_t bytes = size * count;
    // libcurl hands over one whole header line for each call, with its line end, which the trim
    // removes.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // Every answer of a redirect chain starts afresh; only the last one's validators count.
        self->m_etag.clear();
        self->m_lastModified.clear();
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    // Passes over the blank line that ends the headers and lines without a name. The full count is
    // still returned, since any other number makes libcurl fail the transfer.
    if (colon <= 0)
        return bytes;
    const QByteArray name = line.left(colon).trimmed().toLower();
    // Split at the first colon only, so colons inside a tag or a time stay in the value.
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "etag")
        self->m_etag = value;
    else if (name == "last-modified")
        self->m_lastModified = value;
    return bytes;
}

void CurlTransfer::setUp(void* handle, std::stop_token stop) {
    CURL* curl = handle;
    m_curl = curl;
    // Kept as a member because the progress callback gets its address.
    m_stop = std::move(stop);
    m_url = DocumentFetcher::encodedAddress(m_request.address);
    m_agent = DocumentFetcher::userAgent();

    curl_easy_setopt(curl, CURLOPT_URL, m_url.constData());
    // Keeps libcurl from using signals for its time-outs, which do not go well with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A file address may be asked for directly, but no server can redirect a read to a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_limits.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limits.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytesPerSecond);
    // libcurl takes this time in seconds, unlike the two time-outs above. It ends a transfer that
    // stays below the speed limit for that long, even with total time left.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.lowSpeedTime.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_agent.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlTransfer::readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_message);
    // HTTP/2 where a TLS server offers it. A transfer to a host whose connection is still being
    // set up waits to learn whether it may share it rather than open another; over plain http
    // there is nothing to learn (it would only wait for the other transfer to end).
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    if (m_url.left(6).toLower() == "https:")
        curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    // Without a file, libcurl keeps the certificate store it was built with.
    if (!m_limits.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_limits.caFile.constData());
    // A token that can never be stopped needs no callback. Progress is off by default in libcurl,
    // so without the last option the callback would not be called.
    if (m_stop.stop_possible()) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &stopAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_stop);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    curl_slist* headers = curl_slist_append(
        nullptr,
        "Accept: application/rss+xml, application/atom+xml, application/rdf+xml, application/xml, "
        "text/xml;q=0.9, */*;q=0.8");
    if (isSafeHeaderValue(m_request.etag)) {
        headers = curl_slist_append(headers, ("If-None-Match: " + m_request.etag).constData());
        // Tells finish() that a 304 may be accepted.
        m_conditional = true;
    }
    if (isSafeHeaderValue(m_request.lastModified)) {
        headers = curl_slist_append(headers, ("If-Modified-Since: " + m_request.lastModified).constData());
        m_conditional = true;
    }
    // libcurl does not copy this list, so it is owned here until the transfer is over.
    m_headers.reset(headers);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers.get());
}

std::optional<FetchedDocument> CurlTransfer::finish(int curlCode, DocumentError* error) {
    CURL* curl = m_curl;
    const CURLcode code = static_cast<CURLcode>(curlCode);
    // The handle may outlive this object; it must not keep pointers into it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    // Turns the progress callback off, as it would read the stop token through the pointer cleared
    // next.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);

    if (code != CURLE_OK) {
        QString text;
        // Goes from the most exact cause to the most general. The cap comes first because libcurl
        // reports it as a plain write error; the last case falls back to libcurl's standard text
        // when the message buffer is empty.
        if (m_overCap)
            text = QStringLiteral("the document is larger than %1 bytes").arg(m_limits.maxBodyBytes);
        else if (code == CURLE_ABORTED_BY_CALLBACK && m_stop.stop_requested())
            text = QStringLiteral("the read was stopped");
        else if (code == CURLE_OPERATION_TIMEDOUT)
            text = QStringLiteral("the transfer timed out or stalled (%1)").arg(QString::fromUtf8(m_message));
        else
            text = QString::fromUtf8(m_message[0] ? m_message : curl_easy_strerror(code));
        fail(error, code, QStringLiteral("libcurl"), text);
        return std::nullopt;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* scheme = nullptr;
    curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
    // A file transfer has no HTTP status and reports 0, so the status is judged for http and https
    // only.
    const bool http = scheme && (qstricmp(scheme, "http") == 0 || qstricmp(scheme, "https") == 0);
    // Not modified is an answer only to a question we asked.
    const bool notModified = http && status == 304 && m_conditional;
    // Redirects have been followed by now, so whatever is outside 200 to 299 is an error,
    // including a 304 when no validator was sent.
    if (http && !notModified && (status < 200 || status >= 300)) {
        fail(error, static_cast<int>(status), QStringLiteral("http"),
             QStringLiteral("the server answered HTTP status %1").arg(status));
        return std::nullopt;
    }

    FetchedDocument document;
    document.notModified = notModified;
    // After a 304 the body stays empty and notModified tells the caller why.
    if (!notModified)
        document.body = std::move(m_body);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    document.charset = charsetOf(contentType);
    char* effective = nullptr;
    // The address after any redirects. The text belongs to the handle, so it is copied into the
    // document.
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    document.effectiveUrl = effective ? QString::fromUtf8(effective) : m_request.address;
    if (http) {
        document.etag = m_etag;
        document.lastModified = m_lastModified;
    }
    m_curl = nullptr;
    return document;
}
