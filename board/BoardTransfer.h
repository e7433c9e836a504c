#pragma once

#include <QByteArray>

class MarquoSystem;

// One picture's column data on its way to the board, for a transfer of its driver: piece by piece
// into the scroll buffer while it has room, or at once as a still picture. Runs on the transfer's
// thread; it follows the driver's showStatus (paused, cancel requested) and gives up when the
// line does not come back. The driver outlives it.
class BoardTransfer {
public:
    explicit BoardTransfer(MarquoSystem& board) : m_board(board) {}

    void scroll(const QByteArray& data);
    void still(const QByteArray& data);

private:
    MarquoSystem& m_board;
};
