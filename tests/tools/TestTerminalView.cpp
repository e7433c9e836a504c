/*
 * Draws board pictures with TerminalView on a pseudo-terminal and examines the bytes that draw()
 * returns. The pseudo-terminal supplies the width, boardRows() a dot pattern, and shownLines()
 * strips the escape sequences so that lines and widths can be counted. Size and environment are
 * set before a view is created, except where a test is about a later resize. The environment
 * belongs to the whole process, so SetUp resets it before each test.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QRegularExpression>
#include <csignal>

#include "boardsim/TerminalView.h"

namespace {

// A real pseudo-terminal whose size the test sets, as a terminal window would.
class Pty {
public:
    // A constructor cannot use ASSERT, which returns from the function, so a failure is recorded
    // here and the test goes on.
    Pty() { EXPECT_EQ(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        ::close(m_master);
        ::close(m_slave);
    }
    // Both ends share one window size, so setting it on the master is what a view on the slave
    // reads. This terminal does not control the test process, so no SIGWINCH arrives by itself.
    void resize(int columns, int rows = 24) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(::ioctl(m_master, TIOCSWINSZ, &size), 0);
    }
    int slave() const { return m_slave; }

private:
    int m_master = -1;
    int m_slave = -1;
};

// Makes 16 rows with every third dot lit, shifted by one per row: row 0 lights columns 0, 3, 6 and
// row 1 lights 2, 5, 8. With 0 dots it gives 16 empty rows.
QStringList boardRows(int dots) {
    QStringList rows;
    for (int row = 0; row < 16; ++row) {
        QString line;
        for (int column = 0; column < dots; ++column)
            line += (column + row) % 3 == 0 ? QLatin1Char('#') : QLatin1Char('.');
        rows.append(line);
    }
    return rows;
}

// The lines as the terminal shows them: escape sequences out.
QStringList shownLines(const QByteArray& picture) {
    // Matches sequences such as ESC[31;40m or ESC[2J: parameters, then one closing letter.
    static const QRegularExpression escape(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    QString text = QString::fromUtf8(picture);
    text.remove(escape);
    // Empty parts are dropped, so a line break at the end does not count as a further line.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class TerminalViewTest : public testing::Test {
protected:
    // The colour test leaves other values behind, so both variables are set again for each test.
    void SetUp() override {
        qputenv("TERM", "xterm-256color");
        qunsetenv("NO_COLOR");
    }
    Pty pty;
    // 169 characters, more than the widest terminal tested (160), so the view has to cut it in
    // every case.
    const QString longStatus = QStringLiteral("OrvantaRSS demo | 3/7 港町ニュース | board scrolling | ") +
                               QString(120, QLatin1Char('x'));
};

TEST_F(TerminalViewTest, FitsTheTerminalWidthWithoutWrapping) {
    struct Case {
        // The frame adds one column on each side: 128 + 2 = 130 with one dot per column, 64 + 2 =
        // 66 with two. The cases sit on these limits, and 65 is the first width too small for a
        // board.
        int columns;
        int frameWidth;  // 0: no board, a line saying what it needs
        const char* mark;
    };
    // 4 modules of 32 dots: 130 columns in half blocks, 66 in quadrant blocks.
    for (const Case& c : {Case{160, 130, "\u2584"}, Case{130, 130, "\u2584"}, Case{80, 66, "\u259e"},
                          Case{66, 66, "\u259e"}, Case{65, 0, "needs 66 columns"}, Case{40, 0, "needs 66"}}) {
        SCOPED_TRACE(c.columns);
        pty.resize(c.columns);
        TerminalView view(pty.slave());
        const QByteArray picture = view.draw(boardRows(128), 10, longStatus);
        EXPECT_TRUE(QString::fromUtf8(picture).contains(QString::fromUtf8(c.mark)));
        const QStringList lines = shownLines(picture);
        for (const QString& line : lines)
            EXPECT_LE(TerminalView::displayWidth(line), c.columns) << qPrintable(line);
        if (c.frameWidth > 0) {
            // Both block styles put two dot rows into one line, so 16 rows give 8 lines, plus 2
            // for the frame and 1 for the status.
            ASSERT_EQ(lines.size(), 8 + 2 + 1);
            EXPECT_EQ(TerminalView::displayWidth(lines.first()), c.frameWidth);
        } else {
            // The message about the needed width and the status line.
            EXPECT_EQ(lines.size(), 2);
        }
        // The start of the status takes 34 columns, as full-width characters count double, so it
        // fits even into 40.
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("OrvantaRSS demo | 3/7 港町ニュース")));
    }
}

TEST_F(TerminalViewTest, QuadrantsKeepEveryLitDot) {
    pty.resize(80);
    TerminalView view(pty.slave());
    // One dot in each corner of the first cell, and nothing else.
    QStringList rows = boardRows(0);
    for (QString& row : rows)
        row = QString(128, QLatin1Char('.'));
    // Upper left, upper right, lower left and lower right, in the same order as the row and column
    // pairs in dots.
    const QString corners[4] = {"\u2598", "\u259d", "\u2596", "\u2597"};
    const std::pair<int, int> dots[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        QStringList one = rows;
        one[dots[i].first][dots[i].second] = QLatin1Char('#');
        // A new view for each dot, so each picture is a first one and owes nothing to the last.
        TerminalView fresh(pty.slave());
        const QStringList lines = shownLines(fresh.draw(one, 10, QString()));
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.at(1).mid(1, 1), corners[i]) << i;
    }
}

TEST_F(TerminalViewTest, AResizeStartsAFreshPictureAtTheNewWidth) {
    TerminalView::followResizes();
    // Clears a resize noted earlier, so that the results below come from this test's own signal.
    TerminalView::takeResize();
    pty.resize(160);
    TerminalView view(pty.slave());
    // Leaves 11 lines on the screen (8 + 2 + 1), which is why the next picture starts by moving
    // the cursor up 11 lines.
    view.draw(boardRows(128), 10, QString());
    // The next picture at the same size goes over the last one.
    EXPECT_TRUE(view.draw(boardRows(128), 10, QString()).startsWith("\x1b[11F"));

    pty.resize(80);
    // raise() returns only after the handler has run, so the flag can be read at once.
    std::raise(SIGWINCH);  // what the terminal sends its foreground process
    EXPECT_TRUE(TerminalView::takeResize());
    // Reading the flag clears it, so one resize is reported once.
    EXPECT_FALSE(TerminalView::takeResize());
    const QByteArray picture = view.draw(boardRows(128), 10, QString());
    // Cursor home and clear screen: moving up 11 lines would go wrong where the old, wider lines
    // have been wrapped anew.
    EXPECT_TRUE(picture.startsWith("\x1b[H\x1b[2J")) << picture.left(20).toStdString();
    EXPECT_EQ(TerminalView::displayWidth(shownLines(picture).first()), 66);
}

TEST_F(TerminalViewTest, ColoursLitDotsOnlyWhereTheTerminalTakesColour) {
    struct Case {
        const char* term;
        const char* noColor;
        bool coloured;
    };
    for (const Case& c : {Case{"xterm-256color", nullptr, true}, Case{"xterm-256color", "1", false},
                          Case{"dumb", nullptr, false}}) {
        SCOPED_TRACE(c.term);
        qputenv("TERM", c.term);
        // A null pointer stands for a variable that is not set at all, which differs from an empty
        // one.
        if (c.noColor)
            qputenv("NO_COLOR", c.noColor);
        else
            qunsetenv("NO_COLOR");
        pty.resize(160);
        TerminalView view(pty.slave());
        const QByteArray picture = view.draw(boardRows(128), 10, QString());
        // Red on black, and the reset checked next, may appear only together with colour.
        EXPECT_EQ(picture.contains("31;40m"), c.coloured);
        EXPECT_EQ(picture.contains("\x1b[0m"), c.coloured);
        // The dots are there either way.
        EXPECT_TRUE(picture.contains("\u2588") || picture.contains("\u2580"));
    }
}

}  // namespace
