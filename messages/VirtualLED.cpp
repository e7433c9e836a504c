/*
 * Draws a text as a picture in the list's font and light colour and hands it to the scroller,
 * which plays it with timing taken from the board driver if there is one. News goes back through
 * the list's signals: one for each frame, one when a text has started. Closing is final, because
 * its stop request cannot be taken back.
 */
#include "messages/VirtualLED.h"

#include <QColor>

#include "board/MarquoSystem.h"
#include "messages/MessageList.h"
#include "platform/EitherStop.h"
#include "render/VirtualLEDPicture.h"
#include "settings/Setup.h"

namespace {
const QSize defaultLEDViewSize(512, 64);
}

VirtualLED::VirtualLED(MessageList& list)
    : m_list(list), m_scroller(std::make_unique<VirtualLEDScroller>(defaultLEDViewSize)) {
    m_scroller->setFrameReady([this] { emit m_list.ledImageChanged(); });
}

VirtualLED::~VirtualLED() {
    // The frame callback holds this, so it is taken out and the scroll ended before the scroller
    // goes.
    close();
    m_scroller.reset();
}

void VirtualLED::close() {
    // Set before the scroll is stopped, so that a showString() waiting for its end gives up
    // instead of starting its own text.
    m_closing = true;
    m_closeStop.request_stop();
    m_scroller->setFrameReady({});
    m_scroller->stopShowString();
}

VirtualLEDScroller::Timing VirtualLED::timing() const {
    std::optional<VirtualLEDScroller::BoardTiming> board;
    // The shared pointer keeps the driver alive through the three readings; without a driver,
    // timingFor() gets an empty value.
    if (const std::shared_ptr<MarquoSystem> driver = m_list.ledSystem())
        board = VirtualLEDScroller::BoardTiming{driver->speed(), driver->waitBefore(), driver->waitAfter()};
    return VirtualLEDScroller::timingFor(board);
}

bool VirtualLED::showString(const QString& text, const std::function<bool()>& giveUp, std::stop_token stop) {
    const Setup* setup = m_list.setup();
    // Red stands in while the list has no setup.
    const QColor light = setup ? setup->lightLEDColor() : QColor(Qt::red);
    const QImage picture = VirtualLEDPicture::textPicture(text, m_list.fontName(), light, m_list.expansion());
    // A close ends the wait as the caller's stop does.
    const EitherStop either(stop, m_closeStop.get_token());
    const bool started = m_scroller->showString(
        picture, timing(), [&] { return m_closing.load() || (giveUp && giveUp()); }, either.token());
    // Announced only for a text that really began; one that gave up waiting sends no signal.
    if (started)
        emit m_list.showTextStarted(text);
    return started;
}
