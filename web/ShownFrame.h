#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "render/LEDFrameTap.h"

// What the board shows, worked out from what its driver sends: the picture's columns, still or
// scrolling, and how far the board's buffer has drained. The driver reports on its transfer
// thread and may hold the last reference when a view goes, so this is plain data under a short
// lock, with no Qt object inside.
class ShownFrame : public LEDFrameTap {
public:
    void pictureStarted(std::vector<std::uint16_t> columns, bool scrolling) override;
    void scrollProgress(int bytesSent, int room) override;
    void cleared() override;

    // The dots now on a board width columns wide whose scroll takes speed x 8 ms a column: left
    // to right, bit 15 the top row.
    std::vector<std::uint16_t> shownColumns(int width, int speed) const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const std::vector<std::uint16_t>> m_picture;
    bool m_scrolling = false;
    int m_bytesSent = 0;
    int m_base = -1;      // room + bytes sent at the first report of this picture
    int m_columnsIn = 0;  // columns the board has taken, as last reported
    Clock::SteadyTime m_reportTime{};
};
