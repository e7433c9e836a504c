/*
 * Answers HTTP requests for feed files held in memory. start loads the files before it launches
 * the thread, then blocks until the thread reports its port; the map does not change while the
 * thread runs, so the thread reads it without a lock. There, a connection's bytes gather until the
 * request head is complete, answer builds the whole response, and the connection is closed. The
 * hit count is also read by callers, so it goes through the mutex.
 */
#include "app/SampleFeedServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <future>

namespace {

// Content-Length gives the body's size even when withBody is false, so a HEAD answer carries the
// same headers as a GET.
QByteArray reply(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
                 bool withBody) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

// Enough for a request line and a few headers; a longer head is refused.
constexpr qsizetype maxHead = 16 * 1024;

}  // namespace

class SampleFeedServer::Thread : public QThread {
public:
    Thread(SampleFeedServer& owner, std::promise<quint16> port) : m_owner(owner), m_port(std::move(port)) {}

protected:
    void run() override {
        // Created here and not in the constructor, so that the server and its sockets belong to
        // this thread and exec delivers their events.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            // start waits on this promise, so the failure path must set it too; 0 is never a
            // listening port.
            m_port.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_heads.remove(socket);
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(*socket); });
            }
        });
        m_port.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket& socket) {
        // A head can arrive in several pieces, so each is added to what this socket sent before.
        // One that reaches 16384 bytes without a blank line is answered with 431.
        QByteArray& head = m_heads[&socket];
        head += socket.readAll();
        const bool complete = head.contains("\r\n\r\n") || head.contains("\n\n");
        if (!complete && head.size() < maxHead)
            return;
        socket.write(complete ? m_owner.answer(head)
                              : reply(431, "Request Header Fields Too Large", "text/plain", {}, false));
        m_heads.remove(&socket);
        socket.disconnectFromHost();
    }

    SampleFeedServer& m_owner;
    std::promise<quint16> m_port;
    QMap<QTcpSocket*, QByteArray> m_heads;
};

SampleFeedServer::SampleFeedServer() = default;

SampleFeedServer::~SampleFeedServer() {
    stop();
}

bool SampleFeedServer::start(const QString& folder) {
    if (m_thread)
        return true;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            m_files.insert(u'/' + name, file.readAll());
    }
    if (m_files.isEmpty()) {
        m_error = QStringLiteral("no sample feeds in %1").arg(folder);
        return false;
    }
    std::promise<quint16> promise;
    std::future<quint16> port = promise.get_future();
    m_thread = std::make_unique<Thread>(*this, std::move(promise));
    m_thread->start();
    m_port = port.get();
    if (m_port == 0) {
        m_error = QStringLiteral("no port on 127.0.0.1");
        // Joins the thread and clears m_thread; otherwise the next start would take the server for
        // running and return true.
        stop();
        return false;
    }
    return true;
}

void SampleFeedServer::stop() {
    if (!m_thread)
        return;
    // quit ends exec, and wait makes sure run has returned before the Thread object it uses is
    // destroyed.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

QStringList SampleFeedServer::urls() const {
    QStringList out;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        out.append(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(it.key()));
    return out;
}

int SampleFeedServer::hits() const {
    std::lock_guard lock(m_mutex);
    return m_hits;
}

QByteArray SampleFeedServer::answer(const QByteArray& requestHead) {
    const qsizetype lineEnd = requestHead.indexOf('\n');
    // GET /a.xml HTTP/1.1 gives exactly three parts; a doubled space would add an empty one and
    // lead to 400.
    const QList<QByteArray> parts = requestHead.left(lineEnd).trimmed().split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/"))
        return reply(400, "Bad Request", "text/plain", {}, false);
    const QByteArray& method = parts[0];
    if (method != "GET" && method != "HEAD")
        return reply(405, "Method Not Allowed", "text/plain", {}, false);
    QByteArray path = parts[1];
    // A request for /a.xml?x=1 is looked up as /a.xml.
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    const auto file = m_files.constFind(QString::fromLatin1(path));
    if (file == m_files.cend())
        return reply(404, "Not Found", "text/plain", {}, false);
    {
        std::lock_guard lock(m_mutex);
        ++m_hits;
    }
    return reply(200, "OK", "application/xml; charset=utf-8", file.value(), method == "GET");
}
