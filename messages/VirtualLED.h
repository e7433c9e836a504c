#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

#include "render/VirtualLEDScroller.h"

class MessageList;

// The virtual LED of the message list: the scroller the window paints, with the text drawn in
// the list's font and the board driver's timing.
class VirtualLED {
public:
    // Frames are announced through list's ledImageChanged.
    explicit VirtualLED(MessageList& list);
    // Stops the scroll; no frame is announced from here on.
    ~VirtualLED();
    VirtualLED(const VirtualLED&) = delete;
    VirtualLED& operator=(const VirtualLED&) = delete;

    // Waits while a text scrolls, then starts this one and returns. The wait gives up (false,
    // nothing started) as soon as giveUp answers true, stop is requested or the owner closes.
    bool showString(const QString& text, const std::function<bool()>& giveUp = {}, std::stop_token stop = {});
    // Ends a running scroll, leaving the empty board; returns when it has ended.
    void stopShowString() { m_scroller->stopShowString(); }
    // 0 idle, 1 scrolling, 2 stop asked for.
    int execShowString() const { return m_scroller->execShowString(); }
    bool waitUntilIdle(std::stop_token stop) const { return m_scroller->waitUntilIdle(stop); }
    VirtualLEDScroller::Timing timing() const;
    VirtualLEDScroller& scroller() { return *m_scroller; }
    void setViewSize(QSize size) { m_scroller->setViewSize(size); }
    QImage image() const { return m_scroller->frame(); }
    void drawDiodeBoard() { m_scroller->drawDiodeBoard(); }
    // A title waiting for the virtual LED gives up, and no frame is announced any more.
    void close();

private:
    MessageList& m_list;
    std::atomic<bool> m_closing{false};
    std::stop_source m_closeStop;
    std::unique_ptr<VirtualLEDScroller> m_scroller;
};
