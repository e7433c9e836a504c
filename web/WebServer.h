#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <chrono>
#include <optional>

class LiveView;
class QTcpServer;
class WebApi;

// The sign's web server: the page (built into the program), the JSON API and the live view's
// WebSocket, on one address. Everything it answers passes the same gate first:
// - listening beyond the loopback, every request but the login page shows the token
//   ("Authorization: Bearer", or the cookie the login page sets), or gets 401;
// - on the loopback, the Host must name the loopback, so no other site's name can reach it;
// - POST, PUT and DELETE carry a JSON body of at most 64 KiB and an Origin that is this host;
// - at most 64 connections; one silent for 60 s is closed.
// Lives on the main thread.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    static constexpr qsizetype maxBody = 64 * 1024;
    static constexpr int maxConnections = 64;
    static constexpr std::chrono::seconds idleTimeout{60};
    static inline const QByteArray cookieName = QByteArrayLiteral("orvanta_token");

    struct Address {
        QHostAddress host;
        quint16 port = 0;
    };
    // "8686" (loopback), "ADDR:PORT", "[v6]:PORT"; none with the reason.
    static std::optional<Address> parseAddress(const QString& text, QString* error);

    // token may be empty only on the loopback.
    WebServer(WebApi& api, LiveView& live, QByteArray token, QObject* parent = nullptr);
    ~WebServer() override;

    // How long a connection may stay silent (before start(); tests shorten it).
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    // Binds; answers the port taken (port 0 takes a free one), or 0 with the reason.
    quint16 start(const Address& address, QString* error);
    bool requiresToken() const { return !m_token.isEmpty(); }

    // One answer: status, body, type and any further headers.
    struct Reply;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void takeWebSockets();
    bool hasToken(const QByteArray& authorization, const QByteArray& cookies) const;
    bool isAllowedHost(const QByteArray& host) const;
    Reply answer(const QHttpServerRequest& request);
    // Why a WebSocket upgrade is refused; status 0 when it may go on.
    Reply upgradeRefusal(const QHttpServerRequest& request) const;
    Reply page(const QString& path) const;
    Reply login(const QHttpServerRequest& request);
    void send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);

    WebApi& m_api;
    LiveView& m_live;
    const QByteArray m_token;
    bool m_loopback = true;
    quint16 m_port = 0;
    std::chrono::milliseconds m_idleTimeout = idleTimeout;
};
