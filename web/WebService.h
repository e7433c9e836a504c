#pragma once

#include <QObject>
#include <QString>
#include <memory>

class AppObjects;
class LiveView;
class WebApi;
class WebServer;

// The sign's web page for one run: the live view on the board driver's frame tap, the JSON API
// over the run's objects, and the server that gates and answers both. Made on the main thread
// before the run starts, destroyed before its objects; the frame tap is taken off the
// preferences on the way out, so no driver reports into a view that is gone.
class WebService : public QObject {
    Q_OBJECT

public:
    // Listens on address ("8686", "ADDR:PORT"; beyond the loopback with the stored token). None
    // with the reason in message; else message tells where it listens.
    static std::unique_ptr<WebService> start(AppObjects& objects, const QString& address, QString* message);
    ~WebService() override;

    quint16 port() const { return m_port; }
    LiveView& live() { return *m_live; }
    WebApi& api() { return *m_api; }

private:
    explicit WebService(AppObjects& objects);
    void sendStateWhenChanged();

    AppObjects& m_objects;
    std::unique_ptr<LiveView> m_live;
    std::unique_ptr<WebApi> m_api;
    std::unique_ptr<WebServer> m_server;
    quint16 m_port = 0;
    QByteArray m_lastState;
};
