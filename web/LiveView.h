#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "web/ShownFrame.h"

class QWebSocket;
class Setup;

// The live view of the board: what the driver sends (its own column words, through the frame
// tap) turned into the dots the board shows now, sent to every WebSocket viewer as JSON frames.
//
// The tap is a ShownFrame the driver reports into on its transfer thread. The viewers live on the
// main thread, where a timer samples the picture and sends a frame when the dots changed. A viewer whose
// socket has not taken the previous frames misses this one; one that stays behind for a long time, or stops
// answering pings, is closed. The board never waits.
class LiveView : public QObject {
    Q_OBJECT

public:
    static constexpr int maxViewers = 32;
    static constexpr qint64 backlogBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds sampleStep{20};
    static constexpr std::chrono::seconds pingStep{10};
    static constexpr std::chrono::seconds silentLimit{30};  // no pong, or no frame taken

    // setup gives the board's width and pace; it must outlive the view.
    explicit LiveView(Setup& setup, QObject* parent = nullptr);
    ~LiveView() override;

    // What the board driver reports into (shared with the drivers that hold it).
    std::shared_ptr<LEDFrameTap> tap() const { return m_frame; }

    // Takes a viewer; a full house closes it at once with a reason.
    void addViewer(std::unique_ptr<QWebSocket> socket);
    int viewerCount() const { return int(m_viewers.size()); }
    // A text message to every viewer that can take it (state changes, logbook lines).
    void broadcast(const QByteArray& message);
    // The dots shown now, left to right, bit 15 the top row; width columns.
    std::vector<std::uint16_t> shownColumns() const;
    int boardWidth() const;
    // The frame message of the dots now.
    QByteArray frameMessage() const;
    static QByteArray frameMessage(const std::vector<std::uint16_t>& shown);
    // Frames dropped for viewers that were behind, since start.
    qint64 droppedFrames() const { return m_dropped; }

signals:
    void viewerCountChanged(int count);

private:
    struct Viewer;
    void sample();
    void sendTo(Viewer& viewer, const QByteArray& message, bool droppable);
    void dropViewer(QWebSocket* socket);

    Setup& m_setup;
    std::shared_ptr<ShownFrame> m_frame;

    std::vector<std::unique_ptr<Viewer>> m_viewers;
    std::vector<std::uint16_t> m_lastShown;
    qint64 m_dropped = 0;
    QTimer m_sampler;
    QTimer m_pinger;
};
