#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The board drawn in a terminal, in a frame with a status line below. Each picture after the first
// is drawn over the one before, so the board stands still in the terminal while its dots move.
// It fits the terminal's width: two dot rows per character in half blocks when the board fits,
// else two dot columns as well in quadrant blocks, else a line saying how wide a terminal it needs.
// Lit dots are red where the terminal takes colour, plain where it does not (NO_COLOR, TERM=dumb).
class TerminalView {
public:
    // terminal: the descriptor the pictures go to; its size is asked at every picture. -1 (or no
    // terminal): the full width, as for a file.
    explicit TerminalView(int terminal = -1);

    // rows: 16 rows of '#' (lit) and '.'; brightness 0-10 (0 shows every dot dark).
    QByteArray draw(const QStringList& rows, int brightness, const QString& statusLine);
    // Gives the cursor back; call it once when the view ends.
    static QByteArray finish();

    // From now on SIGWINCH is noted, so that a still board is drawn again at the new size.
    static void followResizes();
    // Whether the terminal changed size since the last call.
    static bool takeResize();

    // The columns a frame around a board of this many dots takes, full and halved.
    static int fullWidth(int dots) { return dots + 2; }
    static int halfWidth(int dots) { return (dots + 1) / 2 + 2; }
    // Columns the text takes on a terminal (wide East Asian characters take two).
    static int displayWidth(const QString& text);

private:
    int terminalColumns() const;

    int m_terminal = -1;
    bool m_colour = false;
    int m_linesDrawn = 0;
    int m_lastColumns = -1;
};
