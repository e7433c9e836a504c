#include "TerminalView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> resized{false};

void noteResize(int) {
    resized.store(true);
}

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f) ||
           (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
           (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1faff) ||
           (c >= 0x20000 && c <= 0x3fffd);
}

// The text cut to the columns, so that the line never wraps and breaks the redraw.
QString fitted(const QString& text, int columns) {
    if (columns <= 0)
        return text;
    QString out;
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const int w = isWide(c) ? 2 : 1;
        if (width + w > columns)
            break;
        width += w;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool lit(const QStringList& rows, qsizetype row, qsizetype column) {
    return row < rows.size() && column < rows.at(row).size() && rows.at(row).at(column) == QLatin1Char('#');
}

// Quadrant blocks by their lit corners: bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
const char* const quadrants[16] = {" ",      "\u2598", "\u259d", "\u2580", "\u2596", "\u258c",
                                   "\u259e", "\u259b", "\u2597", "\u259a", "\u2590", "\u259c",
                                   "\u2584", "\u2599", "\u259f", "\u2588"};

}  // namespace

TerminalView::TerminalView(int terminal) {
    if (terminal >= 0 && ::isatty(terminal))
        m_terminal = terminal;
    const QByteArray term = qgetenv("TERM");
    m_colour =
        qEnvironmentVariableIsEmpty("NO_COLOR") && term != "dumb" && (m_terminal >= 0 || !term.isEmpty());
}

int TerminalView::terminalColumns() const {
    winsize size{};
    if (m_terminal < 0 || ::ioctl(m_terminal, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 0;
    return size.ws_col;
}

void TerminalView::followResizes() {
    struct sigaction action {};
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

bool TerminalView::takeResize() {
    return resized.exchange(false);
}

int TerminalView::displayWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += isWide(c) ? 2 : 1;
    return width;
}

QByteArray TerminalView::draw(const QStringList& rows, int brightness, const QString& statusLine) {
    const int columns = terminalColumns();
    QByteArray out;
    if (m_linesDrawn > 0 && columns != m_lastColumns) {
        // The old picture has wrapped at the old width: start over on a clean screen.
        out += "\x1b[H\x1b[2J";
        m_linesDrawn = 0;
    }
    m_lastColumns = columns;
    if (m_linesDrawn > 0)
        out += "\x1b[" + QByteArray::number(m_linesDrawn) + "F";  // back to the first line drawn
    else
        out += "\x1b[?25l";  // no cursor blinking over the dots

    const int dots = rows.isEmpty() ? 0 : int(rows.first().size());
    const bool full = columns == 0 || fullWidth(dots) <= columns;
    const bool half = !full && halfWidth(dots) <= columns;
    if (!full && !half) {
        out += fitted(QStringLiteral("The board needs %1 columns (this terminal has %2).")
                          .arg(halfWidth(dots))
                          .arg(columns),
                      columns)
                   .toUtf8() +
               "\x1b[K\n";
        out += fitted(statusLine, columns).toUtf8() + "\x1b[K\n";
        m_linesDrawn = 2;
        return out;
    }

    // The board's red, brighter with the board's brightness.
    const char* on = !m_colour         ? ""
                     : brightness >= 7 ? "\x1b[1;31;40m"
                     : brightness >= 3 ? "\x1b[31;40m"
                                       : "\x1b[2;31;40m";
    const char* off = m_colour ? "\x1b[0m" : "";
    const int step = full ? 1 : 2;
    const int cells = (dots + step - 1) / step;
    // A frame around the dots, with a mark where one module of 32 columns meets the next, so a
    // dark board still shows where it is.
    QByteArray top = "\u250c", bottom = "\u2514";
    for (int cell = 0; cell < cells; ++cell) {
        const bool joint = cell > 0 && (cell * step) % 32 == 0;
        top += joint ? "\u252c" : "\u2500";
        bottom += joint ? "\u2534" : "\u2500";
    }
    out += top + "\u2510\x1b[K\n";
    int lines = 1;
    for (qsizetype row = 0; row + 1 < rows.size(); row += 2) {
        out += "\u2502";
        out += on;
        for (int cell = 0; cell < cells; ++cell) {
            const qsizetype column = qsizetype(cell) * step;
            if (brightness <= 0) {
                out += ' ';
            } else if (full) {
                const bool upper = lit(rows, row, column), lower = lit(rows, row + 1, column);
                out += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
            } else {
                const int corners = (lit(rows, row, column) ? 1 : 0) | (lit(rows, row, column + 1) ? 2 : 0) |
                                    (lit(rows, row + 1, column) ? 4 : 0) |
                                    (lit(rows, row + 1, column + 1) ? 8 : 0);
                out += quadrants[corners];
            }
        }
        out += off;
        out += "\u2502\x1b[K\n";
        ++lines;
    }
    out += bottom + "\u2518\x1b[K\n";
    out += fitted(statusLine, columns).toUtf8() + "\x1b[K\n";
    m_linesDrawn = lines + 2;
    return out;
}

QByteArray TerminalView::finish() {
    return "\x1b[?25h";
}
