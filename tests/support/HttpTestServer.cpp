// Debian builds cpp-httplib as a shared library with these options; the header's struct layouts
// depend on them, so they must match.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif

#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

// State shared between the test's threads and the httplib threads that run serve(). The mutex
// guards the members from stopping to peakInFlight; port is written once, in the constructor, and
// read without it.
struct HttpTestServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    // Cuts short the waits in serve(), stall() and trickle() when the server shuts down.
    std::condition_variable stopped;
    bool stopping = false;
    QMap<QString, Handler> routes;
    QMap<QString, int> hits;
    QMap<QString, Request> last;
    QMap<QString, std::chrono::milliseconds> delays;
    QMap<QString, qint64> bytesByPath;
    qint64 totalBytes = 0;
    // Counts requests inside serve(). The bodies of stall() and trickle() are sent after serve()
    // has returned, so they no longer count here.
    int inFlight = 0;
    int peakInFlight = 0;

    void serve(const httplib::Request& in, httplib::Response& out);
    void stall(httplib::Response& out, std::chrono::milliseconds duration);
    void trickle(httplib::Response& out, std::chrono::milliseconds interval);
};

namespace {
QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
std::string str(const QByteArray& b) {
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Marks a route whose handler streams a stalling body instead of a fixed reply.
constexpr int stallStatus = -1;
// Negative values cannot clash with a real HTTP status. For both markers the reply's body carries
// the time in milliseconds as decimal text.
constexpr int trickleStatus = -2;
}  // namespace

// Records the request, waits out the path's delay, then replies. The handler is copied out and
// called without the lock, so it may be slow, or call methods of the server that lock the mutex
// themselves, without blocking other requests.
void HttpTestServer::Impl::serve(const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.method = bytes(in.method);
    request.path = bytes(in.path);
    // The query is cut from the raw target, still percent-encoded: "/feed?a=1" gives the path
    // "/feed" and the query "a=1".
    const size_t q = in.target.find('?');
    if (q != std::string::npos)
        request.query = bytes(in.target.substr(q + 1));
    // HTTP header names are case-insensitive, so they are stored in lower case.
    for (const auto& [name, value] : in.headers)
        request.headers.insert(bytes(name).toLower(), bytes(value));
    request.body = bytes(in.body);

    const QString path = QString::fromUtf8(request.path);
    Handler handler;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex);
        // Counted before the delay and the route check, so a test sees requests that are still
        // held up and those that end in 404.
        hits[path] += 1;
        last[path] = request;
        handler = routes.value(path);
        delay = delays.value(path, std::chrono::milliseconds(0));
        // Two overlapping requests raise inFlight to 1 and then 2; the peak stays 2 after both
        // have left.
        peakInFlight = std::max(peakInFlight, ++inFlight);
    }
    // Lowers the count on every return and when a handler throws. Its destructor locks the mutex,
    // which is not recursive, so no lock may outlive it: the one at the end of serve() is declared
    // later and therefore released first.
    struct Leave {
        Impl* impl;
        ~Leave() {
            std::lock_guard lock(impl->mutex);
            --impl->inFlight;
        }
    } leave{this};
    if (delay.count() > 0) {
        std::unique_lock lock(mutex);
        // The predicate ends the wait at once when stopping is already set, and ignores spurious
        // wake-ups.
        stopped.wait_for(lock, delay, [this] { return stopping; });
    }
    // The handler is empty when the path had no route on arrival; a route set during the delay
    // comes too late for this request.
    if (!handler) {
        out.status = 404;
        out.set_content("not found", "text/plain");
        return;
    }
    Reply reply = handler(request);
    if (reply.status == stallStatus) {
        stall(out, std::chrono::milliseconds(reply.body.toLongLong()));
        return;
    }
    if (reply.status == trickleStatus) {
        trickle(out, std::chrono::milliseconds(reply.body.toLongLong()));
        return;
    }
    out.status = reply.status;
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
        out.set_header(str(it.key()), str(it.value()));
    // A reply with neither body nor content type, such as a 304, sets no content at all.
    if (!reply.body.isEmpty() || !reply.contentType.isEmpty())
        out.set_content(str(reply.body), str(reply.contentType));
    std::lock_guard lock(mutex);
    // Only replies built from a handler's body get here: the 404 above, stalls and trickles add
    // nothing. Headers are not counted.
    bytesByPath[path] += reply.body.size();
    totalBytes += reply.body.size();
}

// Announces 1 MiB, sends the first 26 bytes and then goes silent, so the client is left waiting
// for the rest of a document cut off inside its first tag.
void HttpTestServer::Impl::stall(httplib::Response& out, std::chrono::milliseconds duration) {
    out.status = 200;
    const size_t announced = 1 << 20;
    out.set_content_provider(announced, "application/xml",
                             [this, duration](size_t offset, size_t, httplib::DataSink& sink) {
                                 // httplib calls the provider again with the offset reached so
                                 // far: the first call sends the head, the second, at offset 26,
                                 // does the waiting.
                                 if (offset == 0) {
                                     static const char head[] = "<?xml version=\"1.0\"?>\n<rss";
                                     sink.write(head, sizeof head - 1);
                                     return true;
                                 }
                                 // Hold the connection open without sending, but let go as soon as the server
                                 // stops or the client hangs up.
                                 const auto until = std::chrono::steady_clock::now() + duration;
                                 std::unique_lock lock(mutex);
                                 while (!stopping && std::chrono::steady_clock::now() < until) {
                                     // Waiting releases the mutex, so other requests go on
                                     // meanwhile. The 50 ms slices are there because a client
                                     // hanging up does not signal the condition variable.
                                     stopped.wait_for(lock, std::chrono::milliseconds(50));
                                     if (!sink.is_writable())
                                         break;
                                 }
                                 // Returning false gives up the response short of its announced
                                 // length, so the client sees a broken transfer and not a complete
                                 // body.
                                 return false;
                             });
}

// Sends one byte per interval, so the connection is never idle for long yet the body hardly grows.
// At 100 ms the 27 bytes of the head alone take about 2.7 s.
void HttpTestServer::Impl::trickle(httplib::Response& out, std::chrono::milliseconds interval) {
    out.status = 200;
    const size_t announced = 1 << 20;
    out.set_content_provider(announced, "application/xml",
                             [this, interval](size_t offset, size_t, httplib::DataSink& sink) {
                                 static const char head[] = "<?xml version=\"1.0\"?>\n<rss>";
                                 // After the head come spaces, which keep the XML incomplete but
                                 // not malformed.
                                 const char byte = offset < sizeof head - 1 ? head[offset] : ' ';
                                 if (!sink.write(&byte, 1))
                                     return false;
                                 std::unique_lock lock(mutex);
                                 stopped.wait_for(lock, interval, [this] { return stopping; });
                                 return !stopping && sink.is_writable();
                             });
}

HttpTestServer::HttpTestServer() : m_impl(std::make_unique<Impl>()) {
    Impl* impl = m_impl.get();
    auto route = [impl](const httplib::Request& in, httplib::Response& out) { impl->serve(in, out); };
    impl->server.Get(".*", route);
    impl->server.Post(".*", route);
    // One request per connection: a kept-alive idle connection would hold up the destructor.
    impl->server.set_keep_alive_max_count(1);
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0)
        throw std::runtime_error("HttpTestServer: cannot bind to 127.0.0.1");
    // Bound already: connections made before the thread accepts wait in the backlog.
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // stop() does nothing until the loop runs, so a server destroyed at once would never end.
    while (!impl->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Raises the flag and wakes the waiting requests before stopping the server; otherwise the join
// would last as long as the longest delay or stall.
HttpTestServer::~HttpTestServer() {
    {
        // Setting the flag under the lock keeps a request from checking it just before the change
        // and then sleeping through the notification.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->stopped.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

int HttpTestServer::port() const {
    return m_impl->port;
}

QString HttpTestServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_impl->port).arg(path);
}

// The lambda captures by value, so the route keeps its own body after the caller's arguments are
// gone.
void HttpTestServer::setBody(const QString& path, const QByteArray& body, const QByteArray& contentType,
                             int status) {
    setHandler(path, [=](const Request&) { return Reply{status, contentType, body, {}}; });
}

void HttpTestServer::setStatus(const QString& path, int status) {
    setHandler(path, [=](const Request&) { return Reply{status, "text/plain", QByteArray(), {}}; });
}

// Replaces any earlier route for the path. Requests already past the lookup in serve() finish with
// the old handler.
void HttpTestServer::setHandler(const QString& path, Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(handler);
}

void HttpTestServer::setTrickle(const QString& path, std::chrono::milliseconds interval) {
    const QByteArray ms = QByteArray::number(qint64(interval.count()));
    setHandler(path, [=](const Request&) { return Reply{trickleStatus, QByteArray(), ms, {}}; });
}

void HttpTestServer::setStall(const QString& path, std::chrono::milliseconds duration) {
    const QByteArray ms = QByteArray::number(static_cast<qlonglong>(duration.count()));
    setHandler(path, [=](const Request&) { return Reply{stallStatus, QByteArray(), ms, {}}; });
}

// Answers 304 when either validator comes back exactly as it was given. With the etag "v1", a
// first request gets 200 and the ETag header; a repeat with If-None-Match "v1" gets 304 without a
// body. An empty validator is neither sent nor compared.
void HttpTestServer::setConditionalBody(const QString& path, const QByteArray& body,
                                        const QByteArray& contentType, const QByteArray& etag,
                                        const QByteArray& lastModified) {
    setHandler(path, [=](const Request& request) {
        QMap<QByteArray, QByteArray> validators;
        if (!etag.isEmpty())
            validators.insert("ETag", etag);
        if (!lastModified.isEmpty())
            validators.insert("Last-Modified", lastModified);
        const bool unchanged =
            (!etag.isEmpty() && request.header("If-None-Match") == etag) ||
            (!lastModified.isEmpty() && request.header("If-Modified-Since") == lastModified);
        if (unchanged)
            return Reply{304, QByteArray(), QByteArray(), validators};
        return Reply{200, contentType, body, validators};
    });
}

// Delays are kept apart from routes: they can be set before or after the handler, and they outlast
// removeRoute(), whose 404 is then delayed too.
void HttpTestServer::setDelay(const QString& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->delays[path] = delay;
}

// The target goes into the Location header as it is, so it may be a full URL or just a path.
void HttpTestServer::setRedirect(const QString& path, const QString& target, int status) {
    const QByteArray location = target.toUtf8();
    setHandler(path, [=](const Request&) {
        return Reply{status, "text/plain", QByteArray(), {{"Location", location}}};
    });
}

// Later requests get 404; the hits, last request and byte counts of the path remain.
void HttpTestServer::removeRoute(const QString& path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.remove(path);
}

int HttpTestServer::hits(const QString& path) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->hits.value(path);
}

// Returns a copy, which later requests do not change; a path never requested gives a default
// Request.
HttpTestServer::Request HttpTestServer::lastRequest(const QString& path) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->last.value(path);
}

qint64 HttpTestServer::bytesServed(const QString& path) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->bytesByPath.value(path);
}

qint64 HttpTestServer::bytesServed() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->totalBytes;
}

int HttpTestServer::peakInFlight() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->peakInFlight;
}

int HttpTestServer::unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 9;  // discard: nothing listens there on a test machine
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 9;
    // The socket is bound but never listens, and is closed again, so a connection to this port is
    // refused.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
