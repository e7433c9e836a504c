#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real HTTP/2 server on 127.0.0.1 for tests and benchmarks: Debian's nghttpd serving files over
// TLS with a throw-away certificate (made with openssl when the server starts), which a fetch must
// be told to trust (caFile()). Files are added before start(). When nghttpd or openssl is missing,
// start() answers false and missing() says why, so a test can skip with that reason.
//
//     Http2TestServer server;
//     server.addFile("feed.xml", bytes);
//     if (!server.start()) GTEST_SKIP() << server.missing().toStdString();
//     fetch(server.url("/feed.xml"));  // with limits.caFile = server.caFile()
class Http2TestServer {
public:
    Http2TestServer();
    ~Http2TestServer();
    Http2TestServer(const Http2TestServer&) = delete;
    Http2TestServer& operator=(const Http2TestServer&) = delete;

    void addFile(const QString& name, const QByteArray& body);
    bool start();
    QString missing() const { return m_missing; }

    // "https://127.0.0.1:<port><path>"
    QString url(const QString& path) const;
    QByteArray caFile() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    QString m_missing;
};
