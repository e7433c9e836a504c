#include "TerminalView.h"

QByteArray TerminalView::draw(const QStringList& rows, int brightness, const QString& statusLine) {
    QByteArray out;
    if (m_linesDrawn > 0)
        out += "\x1b[" + QByteArray::number(m_linesDrawn) + "F";  // back to the first line drawn
    else
        out += "\x1b[?25l";  // no cursor blinking over the dots
    const QByteArray lit = brightness >= 7   ? "\x1b[1;31;40m"
                           : brightness >= 3 ? "\x1b[31;40m"
                                             : "\x1b[2;31;40m";
    const qsizetype width = rows.isEmpty() ? 0 : rows.first().size();
    // A frame around the dots, with a mark where one module of 32 columns meets the next, so a
    // dark board still shows where it is.
    QByteArray top = "\u250c", bottom = "\u2514";
    for (qsizetype column = 0; column < width; ++column) {
        const bool joint = column > 0 && column % 32 == 0;
        top += joint ? "\u252c" : "\u2500";
        bottom += joint ? "\u2534" : "\u2500";
    }
    out += top + "\u2510\x1b[K\n";
    int lines = 1;
    for (qsizetype row = 0; row + 1 < rows.size(); row += 2) {
        out += "\u2502" + lit;
        const QString& top = rows.at(row);
        const QString& bottom = rows.at(row + 1);
        for (qsizetype column = 0; column < top.size(); ++column) {
            const bool upper = brightness > 0 && top.at(column) == QLatin1Char('#');
            const bool lower =
                brightness > 0 && column < bottom.size() && bottom.at(column) == QLatin1Char('#');
            out += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
        }
        out += "\x1b[0m\u2502\x1b[K\n";
        ++lines;
    }
    out += bottom + "\u2518\x1b[K\n";
    out += statusLine.toUtf8() + "\x1b[K\n";
    m_linesDrawn = lines + 2;
    return out;
}

QByteArray TerminalView::finish() {
    return "\x1b[?25h";
}
