#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// A real HTTP server on 127.0.0.1 for tests. It listens on a free port from construction on and
// serves from a background thread until it is destroyed. Routes may be added or replaced at any
// time, also while a client is connected; an unknown path answers 404.
//
//     HttpTestServer server;
//     server.setBody("/feed.xml", feedBytes, "application/rss+xml");
//     server.setStatus("/gone", 410);
//     server.setRedirect("/old", server.url("/feed.xml"));
//     server.setStall("/slow");                      // headers, a few bytes, then silence
//     server.setHandler("/echo", [](const HttpTestServer::Request& r) {
//         return HttpTestServer::Reply{200, "text/plain", r.header("user-agent")};
//     });
//     server.setDelay("/feed.xml", 100ms);           // answers only after a while
//     server.setConditionalBody("/c.xml", feedBytes, "application/rss+xml", "\"v1\"", lastModified);
//     fetch(server.url("/feed.xml"));
//     EXPECT_EQ(server.hits("/feed.xml"), 1);
//     EXPECT_EQ(server.bytesServed("/feed.xml"), feedBytes.size());
//
// Routes match the request path exactly (the query string is not part of it) for GET, HEAD and
// POST. Every answer closes its connection, so destroying the server never waits on an idle
// client; a stalling route lets go when the server is destroyed.
class HttpTestServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray query;                      // without the '?', empty when none
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    struct Reply {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        QMap<QByteArray, QByteArray> headers;  // extra response headers
    };

    using Handler = std::function<Reply(const Request&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port><path>"; path should start with '/'.
    QString url(const QString& path) const;

    // A fixed answer for path.
    void setBody(const QString& path, const QByteArray& body,
                 const QByteArray& contentType = "application/xml", int status = 200);
    // An empty answer with the given status.
    void setStatus(const QString& path, int status);
    // Any answer computed per request; runs on a server thread.
    void setHandler(const QString& path, Handler handler);
    // Sends the headers (announcing a long body) and the first bytes of it, then nothing for the
    // given time or until the server is destroyed, whichever comes first.
    void setStall(const QString& path, std::chrono::milliseconds duration = std::chrono::seconds(30));
    // Sends the headers and then one byte of a feed every interval, never ending (a feed that
    // trickles in slower than any read can wait for), until the client hangs up or the server goes.
    void setTrickle(const QString& path, std::chrono::milliseconds interval = std::chrono::seconds(1));
    // A body with ETag and Last-Modified, answered 304 with no body to a request that sends
    // either validator back (If-None-Match, If-Modified-Since).
    void setConditionalBody(const QString& path, const QByteArray& body, const QByteArray& contentType,
                            const QByteArray& etag, const QByteArray& lastModified);
    // Holds every answer for path back for the given time (or until the server is destroyed).
    void setDelay(const QString& path, std::chrono::milliseconds delay);
    // Answers status with a Location header pointing at target (any scheme, e.g. "file:///etc/passwd").
    void setRedirect(const QString& path, const QString& target, int status = 302);
    void removeRoute(const QString& path);

    // Requests received for path so far, and the last one of them (empty Request when none).
    int hits(const QString& path) const;
    Request lastRequest(const QString& path) const;

    // Body bytes handed out for path, and for all paths, so far (before any compression).
    qint64 bytesServed(const QString& path) const;
    qint64 bytesServed() const;
    // The most requests that were being answered at the same time so far.
    int peakInFlight() const;

    // A loopback port on which nothing listens (for "connection refused").
    static int unusedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
