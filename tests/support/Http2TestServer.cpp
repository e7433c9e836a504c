/*
 * Runs nghttpd as a child process that serves a temporary directory over TLS on a loopback port.
 * Construction makes the htdocs folder and files are written into it; start() then puts a key and
 * certificate beside that folder, picks a port, launches the server and polls until a connection
 * succeeds. url() and caFile() hand a client the port and certificate that start() settled, so
 * they are of use only once it has returned true. Each failure in start() leaves its reason in
 * m_missing.
 */
#include "support/Http2TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <thread>

namespace {

// A port nobody listens on now; nghttpd cannot report the one it was given.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The zeroed sin_port lets the kernel choose a free port, which getsockname() reads back. If
    // either call fails, the result stays 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Makes a full TCP connection and hangs up at once: true means the port is listened on, not that a
// TLS handshake would succeed.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

QString findProgram(const QString& name) {
    QString path = QStandardPaths::findExecutable(name);
    // An ordinary user's PATH often lacks the sbin directories, so they are searched second.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

}  // namespace

Http2TestServer::Http2TestServer() {
    QDir(m_dir.path()).mkdir(QStringLiteral("htdocs"));
}

Http2TestServer::~Http2TestServer() {
    if (m_server.state() != QProcess::NotRunning) {
        // The child must be gone before the members are destroyed, since m_dir then deletes the
        // files it serves.
        m_server.kill();
        m_server.waitForFinished(10'000);
    }
}

void Http2TestServer::addFile(const QString& name, const QByteArray& body) {
    QFile file(m_dir.filePath(QStringLiteral("htdocs/") + name));
    if (file.open(QIODevice::WriteOnly))
        file.write(body);
}

bool Http2TestServer::start() {
    const QString nghttpd = findProgram(QStringLiteral("nghttpd"));
    const QString openssl = findProgram(QStringLiteral("openssl"));
    if (nghttpd.isEmpty() || openssl.isEmpty()) {
        m_missing = QStringLiteral("needs nghttpd (Debian: nghttp2-server) and openssl");
        return false;
    }
    QProcess request;
    // Clients check an IP address against subjectAltName, so the address stands there as well as
    // in the CN. -nodes leaves the key unencrypted, so nghttpd can load it without a passphrase.
    request.start(
        openssl,
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
         m_dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!request.waitForFinished(60'000) || request.exitCode() != 0) {
        m_missing = QStringLiteral("openssl could not make a certificate: ") +
                    QString::fromLocal8Bit(request.readAllStandardError());
        return false;
    }
    m_port = freePort();
    // Errors from nghttpd show up in the test's own output, while its normal output is dropped.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.start(nghttpd,
                   {QStringLiteral("--htdocs=") + m_dir.filePath(QStringLiteral("htdocs")),
                    QStringLiteral("--address=127.0.0.1"), QString::number(m_port),
                    m_dir.filePath(QStringLiteral("key.pem")), m_dir.filePath(QStringLiteral("cert.pem"))});
    if (!m_server.waitForStarted(10'000)) {
        m_missing = QStringLiteral("nghttpd did not start");
        return false;
    }
    // A generous bound: it only matters when the server never comes up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepts(m_port)) {
        if (m_server.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
            m_missing = QStringLiteral("nghttpd did not listen on port %1").arg(m_port);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QString Http2TestServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QByteArray Http2TestServer::caFile() const {
    // The certificate is self-signed, so it acts as its own CA.
    return QFile::encodeName(m_dir.filePath(QStringLiteral("cert.pem")));
}
