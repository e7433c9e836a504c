#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include "BoardSimulator.h"

class BoardPanel;

// The board's firmware command shell: one command line in, its result lines and the end mark out.
// The echo of the line is the line's business, not the shell's.
class BoardShell {
public:
    BoardShell(BoardPanel& panel, const BoardSimulator::Variables& initial);

    // The answer to one line (without its carriage return): result lines "V ", "D " or "E ", each
    // ending "\r\n", then "Ok.\r\n".
    QByteArray execute(const QByteArray& line);

    const BoardSimulator::Variables& variables() const { return m_variables; }
    int brightness() const { return m_brightness; }

private:
    using Words = QByteArrayList;
    void scData(const Words& words, QByteArrayList& results);
    void set(const Words& words, QByteArrayList& results);
    void help(QByteArrayList& results) const;
    int* variable(const QByteArray& name);

    BoardPanel& m_panel;
    BoardSimulator::Variables m_variables;
    int m_brightness = 10;
};
