#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The board drawn in a terminal: two rows of dots per text line in half blocks, lit dots red on a
// black board, and a status line below. Each picture after the first is drawn over the one
// before, so the board stands still in the terminal while its dots move.
class TerminalView {
public:
    // rows: 16 rows of '#' (lit) and '.'; brightness 0-10 (0 shows every dot dark).
    QByteArray draw(const QStringList& rows, int brightness, const QString& statusLine);
    // Gives the cursor back; call it once when the view ends.
    static QByteArray finish();

private:
    int m_linesDrawn = 0;
};
