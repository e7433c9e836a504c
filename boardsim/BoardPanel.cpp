/*
 * Turns queued bytes into 16-bit columns and puts them on the dots, one column per step() during a
 * scroll or a whole picture at once in showStill(). startScroll() arms a phase machine that step()
 * advances, and endData() decides what an empty queue means: the end of the scroll, not a late
 * host. The revision rises with the dots, so the owner can tell when to show a new frame. Nothing
 * locks here, so callers must take turns.
 */
#include "BoardPanel.h"

#include <QByteArray>
#include <algorithm>

// At least one module, since shiftIn() needs a column to rotate and overwrite; 3 modules give 96
// columns.
BoardPanel::BoardPanel(int bufferBytes, int modules)
    : m_bufferBytes(std::max(bufferBytes, 0)),
      m_dots(static_cast<std::size_t>(std::max(modules, 1)) * 32, 0) {}

void BoardPanel::setModules(int modules) {
    m_dots.assign(static_cast<std::size_t>(std::max(modules, 1)) * 32, 0);
    changed();
}

int BoardPanel::append(const QByteArray& bytes) {
    if (bytes.size() > room())
        return -1;
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return room();
}

void BoardPanel::clear() {
    m_buffer.clear();
    m_phase = Phase::Idle;
    m_endedUnread = false;
    darken();
}

void BoardPanel::darken() {
    // Dots already dark leave the revision alone, so clearing twice shows no second frame.
    if (std::any_of(m_dots.begin(), m_dots.end(), [](std::uint16_t column) { return column != 0; })) {
        std::fill(m_dots.begin(), m_dots.end(), 0);
        changed();
    }
}

// Bytes loaded beforehand stay and scroll first. With waitBefore 3, three steps count down and the
// fourth moves a column.
void BoardPanel::startScroll(int waitBefore) {
    m_phase = waitBefore > 0 ? Phase::WaitBefore : Phase::Moving;
    m_pause = waitBefore;
    m_dataEnded = false;
    m_dataSeen = false;
    m_blanksAfterData = 0;
    m_endedUnread = false;
}

void BoardPanel::endData() {
    if (isScrolling())
        m_dataEnded = true;
}

void BoardPanel::abortScroll() {
    m_buffer.clear();
    stopScroll();
}

void BoardPanel::stopScroll() {
    m_phase = Phase::Idle;
    m_endedUnread = false;
}

void BoardPanel::showStill() {
    std::vector<std::uint16_t> still(m_dots.size(), 0);
    for (std::size_t column = 0; column < still.size() && !m_buffer.empty(); ++column) {
        // High byte first: 0x12, 0x34 make 0x1234, and a lone 0x12 makes 0x1200.
        std::uint16_t word = static_cast<std::uint16_t>(m_buffer.front() << 8);
        m_buffer.pop_front();
        if (!m_buffer.empty()) {
            word |= m_buffer.front();
            m_buffer.pop_front();
        }
        still[column] = word;
    }
    m_buffer.clear();
    if (still != m_dots) {
        m_dots = std::move(still);
        changed();
    }
}

int BoardPanel::mode() const {
    if (isScrolling())
        return 2;
    return m_endedUnread ? 1 : 0;
}

int BoardPanel::takeMode() {
    const int answer = mode();
    if (answer == 1)
        m_endedUnread = false;
    return answer;
}

void BoardPanel::shiftIn(std::uint16_t column) {
    std::rotate(m_dots.begin(), m_dots.begin() + 1, m_dots.end());
    m_dots.back() = column;
    ++m_columnSteps;
    changed();
}

void BoardPanel::finish(int waitAfter) {
    if (waitAfter > 0) {
        m_phase = Phase::WaitAfter;
        m_pause = waitAfter;
    } else {
        m_phase = Phase::Idle;
        m_endedUnread = true;
    }
}

void BoardPanel::step(int waitAfter) {
    switch (m_phase) {
        case Phase::Idle:
            return;
        case Phase::WaitBefore:
            if (--m_pause <= 0)
                m_phase = Phase::Moving;
            return;
        case Phase::WaitAfter:
            if (--m_pause <= 0) {
                m_phase = Phase::Idle;
                m_endedUnread = true;
            }
            return;
        case Phase::Moving:
            break;
    }
    // A column is two bytes; a lone last byte only counts once no more data will come.
    if (m_buffer.size() >= 2 || (m_dataEnded && !m_buffer.empty())) {
        std::uint16_t word = static_cast<std::uint16_t>(m_buffer.front() << 8);
        m_buffer.pop_front();
        if (!m_buffer.empty()) {
            word |= m_buffer.front();
            m_buffer.pop_front();
        }
        shiftIn(word);
        m_dataSeen = true;
        m_blanksAfterData = 0;
        return;
    }
    // Counts steps spent waiting, not gaps, and none before the first column.
    if (!m_dataEnded) {
        // The host is late: the picture stands until its next piece.
        if (m_dataSeen)
            ++m_underruns;
        return;
    }
    if (!m_dataSeen) {
        finish(waitAfter);
        return;
    }
    // Dark columns push the last data column out at the left: at width 96 that takes 96 steps.
    shiftIn(0);
    if (++m_blanksAfterData >= width())
        finish(waitAfter);
}
