/*
 * Serves the built-in page and the JSON API over HTTP and hands WebSocket upgrades to the live
 * view. start() opens a listening socket that limits and times connections; each request then
 * enters handleRequest(), which goes either through upgradeRefusal() or through answer(), and
 * send() writes the result with the common headers. Host, origin and token are checked before a
 * request reaches the API, so a new route belongs behind those checks. Whether the server listens
 * on the loopback is settled in start() and decides how strict the host check is.
 */
#include "web/WebServer.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "platform/SystemLog.h"
#include "web/LiveView.h"
#include "web/WebApi.h"
#include "web/WebToken.h"

namespace {

// Names the timer among the socket's children, so handleRequest() can find it and end the watch
// from outside this class.
const QString idleTimerName = QStringLiteral("orvanta-idle");

// Counts the connections and closes the silent ones. A socket handed on to the WebSocket side
// leaves this watch (handleRequest ends it): the live view pings its viewers itself.
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(QObject* parent, std::chrono::milliseconds idle) : QTcpServer(parent), m_idle(idle) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        // Until the descriptor is taken over, the socket is not counted and has no handlers, so it
        // can be deleted on the spot.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // A connection over the limit is closed before it is counted or connected to the counter,
        // so its destruction does not lower m_open.
        if (m_open >= WebServer::maxConnections) {
            // One log line for each spell of being full: the flag falls again only when a
            // connection is accepted, so a flood of refused ones does not flood the log.
            if (!m_fullLogged)
                SystemLog::write(
                    QStringLiteral("WebServer::incomingConnection: %1 connections open; new ones "
                                   "are closed")
                        .arg(m_open));
            m_fullLogged = true;
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_fullLogged = false;
        ++m_open;
        // Tied to the socket's destruction, not to its disconnecting, so each accepted socket is
        // taken off exactly once, however it ended. One that went on to the WebSocket side keeps
        // its place for as long as it lives.
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        // A child of the socket, so it goes with it. Each read or write starts the interval
        // afresh, and only a full interval without either aborts the connection.
        auto* idle = new QTimer(socket);
        idle->setObjectName(idleTimerName);
        idle->setSingleShot(true);
        idle->setInterval(m_idle);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
        connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
        idle->start();
        addPendingConnection(socket);
    }

private:
    const std::chrono::milliseconds m_idle;
    int m_open = 0;
    bool m_fullLogged = false;
};

// Finds one cookie in the header: for "a=1; b=2" and the name b it gives "2". The '=' is part of
// the comparison, so a longer name that begins the same does not match. A missing cookie gives an
// empty value.
QByteArray cookieValue(const QByteArray& cookies, const QByteArray& name) {
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(name + '='))
            return pair.mid(name.size() + 1);
    }
    return {};
}

bool isLoopbackName(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress reads only numeric addresses and looks no name up, so every name other than
    // localhost stays null and is not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// "name:port" or "[v6]:port" split into the name and the port (0 when none).
std::pair<QString, int> splitHost(const QByteArray& text) {
    const QString host = QString::fromLatin1(text).trimmed();
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return {host, 0};
        const QString port = host.mid(close + 1);
        return {host.mid(1, close - 1), port.startsWith(u':') ? port.mid(1).toInt() : 0};
    }
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon < 0)
        return {host, 0};
    return {host.left(colon), host.mid(colon + 1).toInt()};
}

// The page's origin names the host and port the request went to.
bool isThisServer(const QByteArray& origin, const QByteArray& host) {
    const QUrl url(QString::fromLatin1(origin));
    return url.scheme() == QLatin1String("http") && splitHost(url.authority().toLatin1()) == splitHost(host);
}

// Whatever has none of these endings is served as HTML. send() forbids browsers to guess a type,
// so a new kind of page file needs its own line here.
const char* contentTypeFor(const QString& path) {
    if (path.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (path.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (path.endsWith(QLatin1String(".svg")))
        return "image/svg+xml";
    return "text/html; charset=utf-8";
}

}  // namespace

// What send() writes. Status 0 is no HTTP status: upgradeRefusal() uses it to say that there is
// nothing to refuse, and handleRequest() must catch it before anything is sent.
struct WebServer::Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static Reply from(const WebApi::Answer& answer) {
        return {answer.status, answer.body, answer.contentType, {}};
    }
};

namespace {

WebServer::Reply foreignOrigin(const QByteArray& origin) {
    return WebServer::Reply::from(WebApi::error(
        403, QStringLiteral("The Origin %1 is not this server.").arg(QString::fromLatin1(origin))));
}

}  // namespace

std::optional<WebServer::Address> WebServer::parseAddress(const QString& text, QString* error) {
    const QString trimmed = text.trimmed();
    QString hostText = QStringLiteral("127.0.0.1");
    QString portText = trimmed;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(QLatin1String("]:"));
        if (close < 0) {
            *error = QStringLiteral("'%1' is not [ADDRESS]:PORT.").arg(text);
            return std::nullopt;
        }
        hostText = trimmed.mid(1, close - 1);
        portText = trimmed.mid(close + 2);
    } else if (const qsizetype colon = trimmed.lastIndexOf(u':'); colon >= 0) {
        hostText = trimmed.left(colon);
        portText = trimmed.mid(colon + 1);
    }
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        *error = QStringLiteral("'%1' is not a port from 0 to 65535.").arg(portText);
        return std::nullopt;
    }
    Address address;
    address.port = quint16(port);
    // setAddress() takes numeric addresses only, so this one name is translated first.
    if (hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        hostText = QStringLiteral("127.0.0.1");
    if (!address.host.setAddress(hostText)) {
        *error = QStringLiteral("'%1' is not an IP address.").arg(hostText);
        return std::nullopt;
    }
    return address;
}

WebServer::WebServer(WebApi& api, LiveView& live, QByteArray token, QObject* parent)
    : QAbstractHttpServer(parent), m_api(api), m_live(live), m_token(std::move(token)) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::takeWebSockets);
}

WebServer::~WebServer() = default;

// Returns the port in use, or 0 with *error set. Port 0 in the address lets the system choose, so
// the result is read back from the socket and not copied from the request.
quint16 WebServer::start(const Address& address, QString* error) {
    // Set before any connection can arrive, since isAllowedHost() depends on it.
    m_loopback = address.host.isLoopback();
    if (!m_loopback && m_token.isEmpty()) {
        *error = QStringLiteral("listening beyond the loopback needs a token");
        return 0;
    }
    auto* tcp = new GuardedTcpServer(this, m_idleTimeout);
    if (!tcp->listen(address.host, address.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(address.host.toString())
                     .arg(address.port)
                     .arg(tcp->errorString());
        // Not yet handed to bind(), so it is removed here; otherwise it would stay as a child
        // until the server itself goes.
        delete tcp;
        return 0;
    }
    bind(tcp);
    m_port = tcp->serverPort();
    return m_port;
}

// Either the header or the cookie is enough: programs send "Bearer TOKEN", browsers the cookie
// that login() set. An empty token lets everyone in, a state start() accepts only on the loopback.
// The 7 is the length of "Bearer " with its space.
bool WebServer::hasToken(const QByteArray& authorization, const QByteArray& cookies) const {
    if (m_token.isEmpty())
        return true;
    if (authorization.startsWith("Bearer ") && WebToken::matches(m_token, authorization.mid(7).trimmed()))
        return true;
    return WebToken::matches(m_token, cookieValue(cookies, cookieName));
}

bool WebServer::isAllowedHost(const QByteArray& host) const {
    // Beyond the loopback the token is the guard; on it, a page of another site that has its name
    // point here (DNS rebinding) still names that site.
    if (!m_loopback)
        return true;
    return isLoopbackName(splitHost(host).first);
}

void WebServer::takeWebSockets() {
    // Only upgrades that passed the gate in handleRequest come here.
    while (hasPendingWebSocketConnections()) {
        // The loop empties the queue, as several upgrades may be waiting at one signal; each
        // socket's ownership passes to the live view.
        if (std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection())
            m_live.addViewer(std::move(socket));
    }
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // The server hands a WebSocket upgrade on when this answers true having written nothing; a
    // refusal answers in HTTP and false, and the server closes the connection.
    if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        const Reply refusal = upgradeRefusal(request);
        if (refusal.status == 0) {
            // Its reads and writes are the WebSocket's from now on, unseen by the idle watch.
            delete socket->findChild<QTimer*>(idleTimerName, Qt::FindDirectChildrenOnly);
            return true;
        }
        send(request, socket, refusal);
        return false;
    }
    send(request, socket, answer(request));
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return;  // refused in handleRequest, which answered
    send(request, socket, Reply::from(WebApi::error(404, QStringLiteral("Not found."))));
}

// Gives status 0 when the upgrade may go on. A missing Origin passes here, unlike in answer(), so
// programs that are not browsers can watch with the token alone.
WebServer::Reply WebServer::upgradeRefusal(const QHttpServerRequest& request) const {
    if (request.url().path() != QLatin1String("/api/live"))
        return Reply::from(WebApi::error(404, QStringLiteral("Only /api/live is a WebSocket.")));
    if (!isAllowedHost(request.value("Host")))
        return Reply::from(
            WebApi::error(421, QStringLiteral("This server answers only to the loopback's names.")));
    if (!hasToken(request.value("Authorization"), request.value("Cookie")))
        return Reply::from(WebApi::error(401, QStringLiteral("The live view asks for the token too.")));
    // A page of another site must not watch: browsers send the origin of the page that opens it.
    const QByteArray origin = request.value("Origin");
    if (!origin.isEmpty() && !isThisServer(origin, request.value("Host")))
        return foreignOrigin(origin);
    return {0, {}, {}, {}};
}

// The order of the gates matters: method, host, origin and size come before the login, so a login
// request is held to them too, and the login comes before the token, since nobody could get one
// accepted otherwise. Only then are page and API told apart.
WebServer::Reply WebServer::answer(const QHttpServerRequest& request) {
    const QString path = request.url().path();
    static const std::pair<QHttpServerRequest::Method, const char*> methods[] = {
        {QHttpServerRequest::Method::Get, "GET"},
        {QHttpServerRequest::Method::Head, "HEAD"},
        {QHttpServerRequest::Method::Post, "POST"},
        {QHttpServerRequest::Method::Put, "PUT"},
        {QHttpServerRequest::Method::Delete, "DELETE"}};
    QByteArray method;
    for (const auto& [known, name] : methods) {
        if (request.method() == known)
            method = name;
    }
    if (method.isEmpty())
        return Reply::from(
            WebApi::error(405, QStringLiteral("Only GET, POST, PUT and DELETE are answered.")));
    if (!isAllowedHost(request.value("Host")))
        return Reply::from(
            WebApi::error(421, QStringLiteral("This server answers only to the loopback's names.")));

    const bool changes = method == "POST" || method == "PUT" || method == "DELETE";
    if (changes) {
        // No other site's page may act here: browsers send the origin of the page that asks.
        const QByteArray origin = request.value("Origin");
        if (origin.isEmpty())
            return Reply::from(
                WebApi::error(403, QStringLiteral("A request that changes something needs an Origin "
                                                  "header naming this server.")));
        if (!isThisServer(origin, request.value("Host")))
            return foreignOrigin(origin);
        if (request.body().size() > maxBody)
            return Reply::from(WebApi::error(413, QStringLiteral("The body is larger than 64 KiB.")));
    }

    if (path == QLatin1String("/login") || path == QLatin1String("/login.html")) {
        if (method == "POST")
            return login(request);
        return page(QStringLiteral("/login.html"));
    }
    if (!hasToken(request.value("Authorization"), request.value("Cookie"))) {
        // A browser opening a page is led to the login form; an API client gets a plain 401, which
        // a script can act on, instead of a redirect to HTML.
        if (method == "GET" && !path.startsWith(QLatin1String("/api/")))
            return {302, {}, "text/plain", {{"Location", "/login"}}};
        return Reply::from(WebApi::error(401, QStringLiteral("This server asks for its token: send "
                                                             "\"Authorization: Bearer TOKEN\" or log in "
                                                             "at /login.")));
    }
    if (!path.startsWith(QLatin1String("/api/")))
        return method == "GET" || method == "HEAD"
                   ? page(path)
                   : Reply::from(WebApi::error(405, QStringLiteral("The page is only read.")));
    // An upgrade never gets this far, so this is an ordinary request to the live path.
    if (path == QLatin1String("/api/live"))
        return Reply::from(WebApi::error(426, QStringLiteral("/api/live is a WebSocket.")));

    WebApi::Request apiRequest;
    apiRequest.method = method;
    apiRequest.path = path;
    // Judged by the connection's own peer address, not by a header the client writes. It decides
    // whether a file: address may be added as a feed.
    apiRequest.loopbackClient = request.remoteAddress().isLoopback();
    // POST and PUT need a JSON object even where the handler ignores it: starting a read takes at
    // least {}. An array or an empty body is a 400.
    if (changes && method != "DELETE") {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body(), &parseError);
        if (!document.isObject())
            return Reply::from(
                WebApi::error(400, QStringLiteral("The body must be a JSON object%1.")
                                       .arg(parseError.error != QJsonParseError::NoError
                                                ? QStringLiteral(" (%1)").arg(parseError.errorString())
                                                : QString())));
        apiRequest.body = document.object();
    }
    return Reply::from(m_api.handle(apiRequest));
}

// A body that is no JSON object yields an empty token and so the same 401 as a wrong one. Without
// a token set there is nothing to log in to, and that is a 401 as well.
WebServer::Reply WebServer::login(const QHttpServerRequest& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const QByteArray offered = body.value(QStringLiteral("token")).toString().trimmed().toLatin1();
    if (m_token.isEmpty() || !WebToken::matches(m_token, offered))
        return Reply::from(WebApi::error(401, QStringLiteral("That is not the token (orvanta-rss --web-token "
                                                             "prints it).")));
    Reply reply = Reply::from({200, R"({"login":"ok"})"});
    // The cookie carries the token itself, which hasToken() compares on later requests. HttpOnly
    // keeps it from the page's scripts, SameSite=Strict from requests that other sites start, and
    // without an expiry it ends with the browser session.
    reply.headers.append({"Set-Cookie", cookieName + '=' + m_token + "; Path=/; HttpOnly; SameSite=Strict"});
    return reply;
}

// Pages come from the program's resources under :/web, not from the disk. A name with ".." is
// refused before the lookup, so a path cannot climb out of that folder.
WebServer::Reply WebServer::page(const QString& path) const {
    QString name = path == QLatin1String("/") ? QStringLiteral("/index.html") : path;
    if (name.contains(QLatin1String("..")) || !QFile::exists(QStringLiteral(":/web") + name))
        return Reply::from(WebApi::error(404, QStringLiteral("There is no page %1.").arg(path)));
    QFile file(QStringLiteral(":/web") + name);
    if (!file.open(QIODevice::ReadOnly))
        return Reply::from(WebApi::error(404, QStringLiteral("There is no page %1.").arg(path)));
    return {200, file.readAll(), contentTypeFor(name), {}};
}

void WebServer::send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply) {
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    // Nothing is to be kept in a cache, as states and feeds change and the pages come with the
    // program.
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    // Only HTML needs the policy. It allows no inline scripts or styles, so the pages must load
    // theirs from files on this server; images may also be data: URLs.
    if (reply.contentType.startsWith("text/html"))
        responder.writeHeader("Content-Security-Policy",
                              "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                              "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    for (const auto& [key, value] : reply.headers)
        responder.writeHeader(key, value);
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    responder.writeHeader("Content-Length", QByteArray::number(head ? 0 : reply.body.size()));
    responder.writeBody(head ? QByteArray() : reply.body);
}
