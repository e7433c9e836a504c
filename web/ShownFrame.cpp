/*
 * Turns the driver's progress reports into the columns visible at a given moment. A new picture
 * resets the counters, each progress report refreshes them with a time stamp, and shownColumns()
 * estimates the scroll position from the last report plus the time since. Reports and readers
 * share the state under one mutex, held only long enough to swap or copy a few fields.
 */
#include "web/ShownFrame.h"

#include <algorithm>

void ShownFrame::pictureStarted(std::vector<std::uint16_t> columns, bool scrolling) {
    // Built before the lock is taken; being const and shared, it stays valid for a reader that
    // took it before the next picture replaced it.
    auto picture = std::make_shared<const std::vector<std::uint16_t>>(std::move(columns));
    std::lock_guard lock(m_mutex);
    m_picture = std::move(picture);
    m_scrolling = scrolling;
    m_bytesSent = 0;
    m_base = -1;
    m_columnsIn = 0;
    m_reportTime = Clock::steadyNow();
}

void ShownFrame::scrollProgress(int bytesSent, int room) {
    std::lock_guard lock(m_mutex);
    // The first answer comes before the board has taken anything worth counting.
    if (m_base < 0)
        m_base = room + bytesSent;
    m_bytesSent = bytesSent;
    // A column is two bytes: with a base of 1000, 600 sent and room 440 make 1040, so 20 columns
    // are in. The max keeps the picture from stepping back.
    m_columnsIn = std::max(m_columnsIn, (room + bytesSent - m_base) / 2);
    m_reportTime = Clock::steadyNow();
}

void ShownFrame::cleared() {
    std::lock_guard lock(m_mutex);
    m_picture.reset();
}

std::vector<std::uint16_t> ShownFrame::shownColumns(int width, int speed) const {
    std::vector<std::uint16_t> shown(std::size_t(std::max(0, width)), 0);
    std::shared_ptr<const std::vector<std::uint16_t>> picture;
    bool scrolling = false;
    int columnsIn = 0;
    int bytesSent = 0;
    Clock::SteadyTime reported;
    {
        std::lock_guard lock(m_mutex);
        if (!m_picture)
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
    const qint64 step = 8 * std::max(1, speed);
    const qint64 elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::steadyNow() - reported).count();
    const bool allSent = bytesSent >= 2 * length;
    const qint64 limit = allSent ? qint64(length) + width : bytesSent / 2;
    const qint64 in = std::min<qint64>(limit, columnsIn + elapsed / step);
    // With width 96 and in = 10, column 0 stands at x = 86 and column 9 at the right edge.
    for (int x = 0; x < width; ++x) {
        const qint64 j = in - width + x;
        if (j >= 0 && j < length)
            shown[std::size_t(x)] = (*picture)[std::size_t(j)];
    }
    return shown;
}
