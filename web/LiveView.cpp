#include "web/LiveView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <algorithm>

#include "settings/Setup.h"

namespace {

qint64 millisSince(Clock::SteadyTime then, Clock::SteadyTime now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
}

}  // namespace

struct LiveView::Viewer {
    std::unique_ptr<QWebSocket> socket;
    Clock::SteadyTime lastPong;
    Clock::SteadyTime behindSince{};  // zero while it keeps up
};

LiveView::LiveView(Setup& setup, QObject* parent) : QObject(parent), m_setup(setup) {
    m_sampler.setInterval(sampleStep);
    connect(&m_sampler, &QTimer::timeout, this, &LiveView::sample);
    m_pinger.setInterval(pingStep);
    connect(&m_pinger, &QTimer::timeout, this, [this] {
        const Clock::SteadyTime now = Clock::steadyNow();
        std::vector<QWebSocket*> silent;
        for (const auto& viewer : m_viewers) {
            if (now - viewer->lastPong > silentLimit)
                silent.push_back(viewer->socket.get());
            else
                viewer->socket->ping();
        }
        for (QWebSocket* socket : silent)
            dropViewer(socket);
    });
}

LiveView::~LiveView() {
    for (const auto& viewer : m_viewers) {
        viewer->socket->disconnect(this);
        viewer->socket->abort();
    }
}

void LiveView::pictureStarted(std::vector<std::uint16_t> columns, bool scrolling) {
    auto picture = std::make_shared<const std::vector<std::uint16_t>>(std::move(columns));
    std::lock_guard lock(m_mutex);
    m_picture = std::move(picture);
    m_scrolling = scrolling;
    m_dark = false;
    m_bytesSent = 0;
    m_base = -1;
    m_columnsIn = 0;
    m_reportTime = Clock::steadyNow();
    ++m_revision;
}

void LiveView::scrollProgress(int bytesSent, int room) {
    std::lock_guard lock(m_mutex);
    // The first answer comes before the board has taken anything worth counting.
    if (m_base < 0)
        m_base = room + bytesSent;
    m_bytesSent = bytesSent;
    m_columnsIn = std::max(m_columnsIn, (room + bytesSent - m_base) / 2);
    m_reportTime = Clock::steadyNow();
    ++m_revision;
}

void LiveView::cleared() {
    std::lock_guard lock(m_mutex);
    m_dark = true;
    m_picture.reset();
    ++m_revision;
}

int LiveView::boardWidth() const {
    return 32 * std::clamp(m_setup.moduleCount(), 1, 16);
}

std::vector<std::uint16_t> LiveView::shownColumns() const {
    const int width = boardWidth();
    std::vector<std::uint16_t> shown(std::size_t(width), 0);
    std::shared_ptr<const std::vector<std::uint16_t>> picture;
    bool scrolling = false;
    int columnsIn = 0;
    int bytesSent = 0;
    Clock::SteadyTime reported;
    {
        std::lock_guard lock(m_mutex);
        if (m_dark || !m_picture)
            return shown;
        picture = m_picture;
        scrolling = m_scrolling;
        columnsIn = m_columnsIn;
        bytesSent = m_bytesSent;
        reported = m_reportTime;
    }
    const int length = int(picture->size());
    if (!scrolling) {
        std::copy_n(picture->begin(), std::min(length, width), shown.begin());
        return shown;
    }
    // Between two answers the board goes on at its pace, but never past what it was sent.
    const qint64 step = 8 * std::max(1, m_setup.scrollSpeed());
    const bool allSent = bytesSent >= 2 * length;
    const qint64 limit = allSent ? qint64(length) + width : bytesSent / 2;
    const qint64 in = std::min<qint64>(limit, columnsIn + millisSince(reported, Clock::steadyNow()) / step);
    for (int x = 0; x < width; ++x) {
        const qint64 j = in - width + x;
        if (j >= 0 && j < length)
            shown[std::size_t(x)] = (*picture)[std::size_t(j)];
    }
    return shown;
}

QByteArray LiveView::frameMessage() const {
    return frameMessage(shownColumns());
}

QByteArray LiveView::frameMessage(const std::vector<std::uint16_t>& shown) {
    QByteArray words(qsizetype(2 * shown.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        words[qsizetype(2 * i)] = char(shown[i] >> 8);
        words[qsizetype(2 * i + 1)] = char(shown[i] & 0xff);
    }
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::steadyNow().time_since_epoch()).count();
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("frame")},
                            {QStringLiteral("width"), int(shown.size())},
                            {QStringLiteral("columns"), QString::fromLatin1(words.toBase64())},
                            {QStringLiteral("t"), now}};
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

void LiveView::addViewer(std::unique_ptr<QWebSocket> socket) {
    if (int(m_viewers.size()) >= maxViewers) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                      QStringLiteral("at most %1 live viewers").arg(maxViewers));
        socket.release()->deleteLater();
        return;
    }
    QWebSocket* raw = socket.get();
    auto viewer = std::make_unique<Viewer>();
    viewer->socket = std::move(socket);
    viewer->lastPong = Clock::steadyNow();
    connect(raw, &QWebSocket::pong, this, [this, raw] {
        for (const auto& v : m_viewers) {
            if (v->socket.get() == raw)
                v->lastPong = Clock::steadyNow();
        }
    });
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { dropViewer(raw); });
    m_viewers.push_back(std::move(viewer));
    sendTo(*m_viewers.back(), frameMessage(), false);
    if (!m_sampler.isActive()) {
        m_sampler.start();
        m_pinger.start();
    }
    emit viewerCountChanged(viewerCount());
}

void LiveView::dropViewer(QWebSocket* socket) {
    const auto it = std::find_if(m_viewers.begin(), m_viewers.end(),
                                 [socket](const auto& viewer) { return viewer->socket.get() == socket; });
    if (it == m_viewers.end())
        return;
    std::unique_ptr<QWebSocket> gone = std::move((*it)->socket);
    m_viewers.erase(it);
    gone->disconnect(this);
    gone->abort();
    // Its own signal may be on the stack.
    gone.release()->deleteLater();
    if (m_viewers.empty()) {
        m_sampler.stop();
        m_pinger.stop();
    }
    emit viewerCountChanged(viewerCount());
}

void LiveView::sendTo(Viewer& viewer, const QByteArray& message, bool droppable) {
    const Clock::SteadyTime now = Clock::steadyNow();
    if (droppable && viewer.socket->bytesToWrite() > backlogBytes) {
        ++m_dropped;
        if (viewer.behindSince == Clock::SteadyTime{})
            viewer.behindSince = now;
        return;
    }
    viewer.behindSince = {};
    viewer.socket->sendTextMessage(QString::fromUtf8(message));
}

void LiveView::broadcast(const QByteArray& message) {
    for (const auto& viewer : m_viewers)
        sendTo(*viewer, message, true);
}

void LiveView::sample() {
    std::vector<std::uint16_t> shown = shownColumns();
    if (shown != m_lastShown) {
        broadcast(frameMessage(shown));
        m_lastShown = std::move(shown);
    }
    const Clock::SteadyTime now = Clock::steadyNow();
    std::vector<QWebSocket*> behind;
    for (const auto& viewer : m_viewers) {
        if (viewer->behindSince != Clock::SteadyTime{} && now - viewer->behindSince > silentLimit)
            behind.push_back(viewer->socket.get());
    }
    for (QWebSocket* socket : behind)
        dropViewer(socket);
}
