#pragma once

#include <cstdint>
#include <deque>
#include <vector>

class QByteArray;

// The LED panel of the board: its dots, one 16-bit word per column (bit 15 the top row), the
// scroll buffer the host loads, and the scroll that moves the buffer's columns across the dots.
// Plain state without threads or clocks: the owner calls step() once per column period.
class BoardPanel {
public:
    BoardPanel(int bufferBytes, int modules);

    int width() const { return static_cast<int>(m_dots.size()); }
    // A new width in modules of 32 columns; the dots go dark.
    void setModules(int modules);
    const std::vector<std::uint16_t>& dots() const { return m_dots; }
    // Counts every change of the dots: each new value is one frame shown.
    std::int64_t revision() const { return m_revision; }

    int room() const { return m_bufferBytes - used(); }
    int used() const { return static_cast<int>(m_buffer.size()); }
    // Appends the bytes and answers the room left, or -1 (and appends nothing) when they do not fit.
    int append(const QByteArray& bytes);

    void clear();   // sc_clear: buffer empty, dots dark, no scroll
    void darken();  // lm_clear: dots dark
    void startScroll(int waitBefore);
    void endData();      // sc_end 1: the scroll runs out, then ends
    void abortScroll();  // sc_end 0: ends now, the buffer is dropped
    void stopScroll();   // sc_stop: no scroll, the buffer stays
    void showStill();    // sc_show: the buffer's columns from the left edge, buffer emptied

    bool isScrolling() const { return m_phase != Phase::Idle; }
    // sc_mode: 2 while scrolling, 1 once after a scroll has ended, else 0. take uses the 1 up.
    int mode() const;
    int takeMode();

    // One column period of the scroll. waitAfter is scmode_wait2, read when the data has run out.
    void step(int waitAfter);

    std::int64_t columnSteps() const { return m_columnSteps; }
    std::int64_t underruns() const { return m_underruns; }

private:
    enum class Phase { Idle, WaitBefore, Moving, WaitAfter };
    void shiftIn(std::uint16_t column);
    void finish(int waitAfter);
    void changed() { ++m_revision; }

    const int m_bufferBytes;
    std::vector<std::uint16_t> m_dots;
    std::deque<std::uint8_t> m_buffer;
    Phase m_phase = Phase::Idle;
    int m_pause = 0;  // steps left in a wait phase
    bool m_dataEnded = false;
    bool m_dataSeen = false;    // a column of this scroll has moved in
    int m_blanksAfterData = 0;  // columns moved in since the last data column
    bool m_endedUnread = false;
    std::int64_t m_revision = 0;
    std::int64_t m_columnSteps = 0;
    std::int64_t m_underruns = 0;
};
