/*
 * Feeds one picture's bytes to the board driver and watches the driver's status, the link and a
 * time limit in each waiting loop. The scrolling path sends small pieces as room appears, then
 * waits until the board's mode shows the scroll has ended; the still path loads the data in one go
 * and then shows it. A negative answer to a data command means it was not taken and is sent again.
 * Status 3 ends a scroll early and status 2 holds it between pieces.
 */
#include "board/BoardTransfer.h"

#include <algorithm>
#include <memory>

#include "board/MarquoSystem.h"
#include "platform/Clock.h"
#include "render/LEDFrameTap.h"

void BoardTransfer::scroll(const QByteArray& data) {
    m_board.sc_scroll();
    const std::shared_ptr<LEDFrameTap> tap = m_board.frameTap();
    const qsizetype total = data.size();
    qsizetype remaining = total;
    // 70 bytes go out as 32, 32 and 6. Empty data skips the sending and goes straight to the end
    // of the scroll.
    qsizetype chunk = std::min<qsizetype>(remaining, 32);
    for (;;) {
        // A port that could not come back ends the transfer instead of retrying for ever.
        if (!m_board.linkUp())
            return;
        if (m_board.showStatus.load() == 3) {
            m_board.sc_end(0);
            return;
        }
        if (remaining == 0)
            break;
        // remaining shrinks only when the piece was accepted, so after a negative answer the next
        // round sends the same bytes again.
        if (const int room = m_board.sc_data(data.mid(total - remaining, chunk)); room >= 0) {
            remaining -= chunk;
            if (tap)
                tap->scrollProgress(int(total - remaining), room);
        }
        const auto start = Clock::steadyNow();
        while (m_board.showStatus.load() != 3 && m_board.linkUp()) {
            const int room = m_board.sc_data();
            if (tap && room >= 0)
                tap->scrollProgress(int(total - remaining), room);
            // Goes on once a full piece of 32 fits or the whole rest does; a short rest need not
            // wait for 32.
            if (room > 31 || remaining <= room)
                break;
            if (MarquoSystem::over(start, m_board.timing().roomWatch)) {
                m_board.watchBreak("MarquoSystem:showThread 1");
                m_board.sc_clear();
                break;
            }
            m_board.pause();
        }
        chunk = std::min<qsizetype>(remaining, 32);
        while (m_board.showStatus.load() == 2 && m_board.linkUp())
            m_board.pause();
    }
    m_board.sc_end(1);
    const auto start = Clock::steadyNow();
    for (;;) {
        if (m_board.showStatus.load() == 3 || !m_board.linkUp())
            return;
        if (m_board.sc_mode() == 1 || m_board.sc_mode() == 0) {
            if (tap)
                tap->cleared();
            return;
        }
        if (MarquoSystem::over(start, m_board.timing().endOfScrollWatch)) {
            m_board.watchBreak("MarquoSystem:showThread 3");
            m_board.sc_end(0);
            return;
        }
        m_board.pause();
    }
}

void BoardTransfer::still(const QByteArray& data) {
    m_board.sc_stop();
    // Only whole groups of four bytes are sent: 10 bytes become 8.
    const QByteArray shown = data.left(data.size() / 4 * 4);
    const auto start = Clock::steadyNow();
    while (m_board.sc_data(shown) < 0) {
        m_board.writeLog(QStringLiteral("MarquoSystem:showThread:sc_data error3"));
        if (MarquoSystem::over(start, m_board.timing().staticLoadWatch)) {
            m_board.watchBreak("MarquoSystem:showThread 4");
            break;
        }
        if (!m_board.linkUp())
            break;
        m_board.pause();
    }
    m_board.sc_show();
}
