/*
 * Streams the picture on the board to WebSocket viewers as JSON text messages. A sampling timer
 * compares the visible columns with the last ones sent and broadcasts a frame only when they
 * differ, while a second timer pings the viewers. Both timers run only while there is at least one
 * viewer. Viewers that stay silent or lag too long are removed through dropViewer, the same path a
 * closed socket takes. Code that walks the viewer list must not call it inside the loop, because
 * it erases from that list.
 */
#include "web/LiveView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <algorithm>

#include "settings/Setup.h"

namespace {}  // namespace

struct LiveView::Viewer {
    std::unique_ptr<QWebSocket> socket;
    Clock::SteadyTime lastPong;
    // Time of the first frame skipped in the current run of skipped frames; sample uses it to find
    // viewers that lag too long.
    Clock::SteadyTime behindSince{};  // zero while it keeps up
};

LiveView::LiveView(Setup& setup, QObject* parent)
    : QObject(parent), m_setup(setup), m_frame(std::make_shared<ShownFrame>()) {
    // The timers are only configured here. addViewer starts them with the first viewer and
    // dropViewer stops them after the last.
    m_sampler.setInterval(sampleStep);
    connect(&m_sampler, &QTimer::timeout, this, &LiveView::sample);
    m_pinger.setInterval(pingStep);
    connect(&m_pinger, &QTimer::timeout, this, [this] {
        const Clock::SteadyTime now = Clock::steadyNow();
        // Silent sockets are collected first and dropped after the loop, because dropViewer erases
        // from m_viewers and would invalidate the iteration.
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
        // Must precede abort(), which can emit disconnected; the connected handler would call
        // dropViewer and change m_viewers in the middle of this loop.
        viewer->socket->disconnect(this);
        viewer->socket->abort();
    }
}

int LiveView::boardWidth() const {
    // Each module is 32 columns wide, and the count is held to 1 to 16: 0 gives 32 columns, 3 give
    // 96, and 20 give 512.
    return 32 * std::clamp(m_setup.moduleCount(), 1, 16);
}

std::vector<std::uint16_t> LiveView::shownColumns() const {
    return m_frame->shownColumns(boardWidth(), m_setup.scrollSpeed());
}

QByteArray LiveView::frameMessage() const {
    return frameMessage(shownColumns());
}

// Each column is packed as two bytes, high byte first, whatever the byte order of the machine:
// 0x1234 becomes 0x12, 0x34. The buffer can start uninitialized because the loop fills all of its
// 2 * size bytes.
QByteArray LiveView::frameMessage(const std::vector<std::uint16_t>& shown) {
    QByteArray words(qsizetype(2 * shown.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        words[qsizetype(2 * i)] = char(shown[i] >> 8);
        words[qsizetype(2 * i + 1)] = char(shown[i] & 0xff);
    }
    // Milliseconds of the steady clock, so differences between two frames are meaningful but the
    // value is not a time of day.
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::steadyNow().time_since_epoch()).count();
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("frame")},
                            {QStringLiteral("width"), int(shown.size())},
                            {QStringLiteral("columns"), QString::fromLatin1(words.toBase64())},
                            {QStringLiteral("t"), now}};
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

// Takes ownership of the socket in either case. When the list is full, the socket is closed with a
// reason and left to the event loop for deletion, and no count change is signalled.
void LiveView::addViewer(std::unique_ptr<QWebSocket> socket) {
    if (int(m_viewers.size()) >= maxViewers) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                      QStringLiteral("at most %1 live viewers").arg(maxViewers));
        socket.release()->deleteLater();
        return;
    }
    // The plain pointer stays valid after the move below and serves as the key by which the
    // handlers find their viewer.
    QWebSocket* raw = socket.get();
    auto viewer = std::make_unique<Viewer>();
    viewer->socket = std::move(socket);
    // Joining counts as a pong, so a new viewer has the full silentLimit before the pinger can
    // drop it.
    viewer->lastPong = Clock::steadyNow();
    connect(raw, &QWebSocket::pong, this, [this, raw] {
        for (const auto& v : m_viewers) {
            if (v->socket.get() == raw)
                v->lastPong = Clock::steadyNow();
        }
    });
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { dropViewer(raw); });
    m_viewers.push_back(std::move(viewer));
    // Sent at once and not droppable: sample broadcasts only changes, so on a still board a
    // newcomer would otherwise see nothing.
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
    // A socket that has already been removed is ignored, so a repeated call neither changes the
    // list nor signals a count.
    if (it == m_viewers.end())
        return;
    // The socket is moved out first so that erasing the entry does not destroy it. Its signals to
    // this object are then cut before abort(), which would otherwise call back into this method.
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
    // A viewer with too much unsent data misses this frame instead of letting its queue grow.
    // behindSince is set at the first miss only, so it measures the whole run, and the next
    // message that is sent clears it.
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
        // The frame is built and sent before the move on the next line, which leaves shown without
        // its content.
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
