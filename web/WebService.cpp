/*
 * Ties the live view, the API and the server into one running web page and pushes JSON messages to
 * its viewers. Frames reach the view through a tap set on the setup object, log lines are
 * forwarded as they come, and the state is polled by a timer. The factory settles address and
 * token before it builds anything, so a bad address or token file leaves no tap behind.
 */
#include "web/WebService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "app/AppObjects.h"
#include "web/LiveView.h"
#include "web/WebApi.h"
#include "web/WebServer.h"
#include "web/WebToken.h"

WebService::WebService(AppObjects& objects)
    : m_objects(objects),
      m_live(std::make_unique<LiveView>(objects.setup())),
      m_api(std::make_unique<WebApi>(objects)) {
    objects.setup().setFrameTap(m_live->tap());
    connect(m_api.get(), &WebApi::logLine, this, [this](const QString& line) {
        m_live->broadcast(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("log")},
                                                    {QStringLiteral("line"), line}})
                              .toJson(QJsonDocument::Compact));
    });
    // The state is small: asked often, sent only when it changed.
    auto* stateTimer = new QTimer(this);
    stateTimer->setInterval(250);
    connect(stateTimer, &QTimer::timeout, this, &WebService::sendStateWhenChanged);
    stateTimer->start();
    // A changed viewer count forgets the last message, so a newcomer gets the state at once even
    // when nothing in it changed.
    connect(m_live.get(), &LiveView::viewerCountChanged, this, [this] {
        m_lastState.clear();
        sendStateWhenChanged();
    });
}

WebService::~WebService() {
    m_objects.setup().setFrameTap(nullptr);
    // The server holds references to the API and the view, so it goes before both.
    m_server.reset();
}

void WebService::sendStateWhenChanged() {
    if (m_live->viewerCount() == 0)
        return;
    QJsonObject state = m_api->stateObject();
    state.insert(QStringLiteral("type"), QStringLiteral("state"));
    // QJsonObject keeps its keys sorted, so equal states give equal bytes and a plain comparison
    // finds a change.
    const QByteArray message = QJsonDocument(state).toJson(QJsonDocument::Compact);
    if (message == m_lastState)
        return;
    m_lastState = message;
    m_live->broadcast(message);
}

std::unique_ptr<WebService> WebService::start(AppObjects& objects, const QString& address, QString* message) {
    QString error;
    const std::optional<WebServer::Address> where = WebServer::parseAddress(address, &error);
    if (!where) {
        *message = QStringLiteral("web page: %1").arg(error);
        return nullptr;
    }
    QByteArray token;
    // On the loopback the token stays empty, which makes requiresToken() false.
    if (!where->host.isLoopback()) {
        const std::optional<QByteArray> stored = WebToken::loadOrCreate(WebToken::standardPath(), &error);
        if (!stored) {
            *message = QStringLiteral("web page: no token: %1").arg(error);
            return nullptr;
        }
        token = *stored;
    }
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<WebService> service(new WebService(objects));
    service->m_server = std::make_unique<WebServer>(*service->m_api, *service->m_live, token);
    service->m_port = service->m_server->start(*where, &error);
    // Port 0 means the bind failed; returning destroys the service, and its destructor takes the
    // tap off again.
    if (service->m_port == 0) {
        *message = QStringLiteral("web page: %1").arg(error);
        return nullptr;
    }
    QString host = where->host.toString();
    if (where->host.protocol() == QAbstractSocket::IPv6Protocol)
        host = QStringLiteral("[%1]").arg(host);
    *message =
        QStringLiteral("web page on http://%1:%2/%3")
            .arg(host)
            .arg(service->m_port)
            .arg(token.isEmpty() ? QString()
                                 : QStringLiteral(" (token required: orvanta-rss --web-token prints it)"));
    return service;
}
