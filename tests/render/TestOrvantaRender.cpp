/*
 * Runs the orvanta-render program as a child process and checks the dot picture it prints, its
 * exit code and its error text. Each test hands its arguments to render(); parse() then splits the
 * output into dot rows and a closing width line, which the tests compare directly or through
 * inkCount(). Output of another shape gives no rows, so the row count has to be asserted before
 * rows are indexed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>

#include "render/MarquoFont.h"
#include "support/ProgramRun.h"
#include "support/QtTestMain.h"

namespace {

const QString kTool = QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-render/orvanta-render");

using ToolRun = ProgramRun;

ToolRun render(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert() replaces a value inherited from the caller, so the program draws without a display
    // wherever the tests run.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return runProgram(kTool, arguments, environment, 30000);
}

// The dot rows and the width a run printed; empty when the output is not of that shape.
struct Dots {
    QStringList rows;
    int width = -1;
};

Dots parse(const ToolRun& run) {
    QStringList lines = run.lines();
    Dots dots;
    if (lines.isEmpty() || !lines.last().startsWith(QLatin1String("width "))) {
        return dots;
    }
    // For a last line "width 40", mid(6) skips the six characters of "width " and leaves 40.
    // takeLast() also removes that line, so only dot rows remain for the next step.
    dots.width = lines.takeLast().mid(6).toInt();
    dots.rows = lines;
    return dots;
}

int inkCount(const Dots& dots) {
    int on = 0;
    for (const QString& row : dots.rows) {
        on += row.count(QLatin1Char('o'));
    }
    return on;
}

class OrvantaRender : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so a program that was not
        // built gives this message instead of a string of odd mismatches.
        ASSERT_TRUE(QFileInfo(kTool).isExecutable()) << "build orvanta-render first: " << qPrintable(kTool);
    }
};

TEST_F(OrvantaRender, FontxShowsTheBitmapFontGlyphs) {
    const ToolRun run = render({QStringLiteral("--fontx"), QStringLiteral("漢字A")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const Dots dots = parse(run);
    // Two full-width glyphs of 16 columns and one half-width glyph of 8 make 40.
    EXPECT_EQ(dots.width, 16 + 16 + 8);
    ASSERT_EQ(dots.rows.size(), 16);

    MarquoFont font;
    const QByteArray expected = MarquoBitmap::dotText(font.bitmapWithString(QStringLiteral("漢字A")));
    // join() puts newlines between rows only, so the final one is added to match the text from
    // dotText().
    EXPECT_EQ(dots.rows.join(QLatin1Char('\n')) + QLatin1Char('\n'), QString::fromLatin1(expected));
    // Two blank pictures would also be equal; this rules that out.
    EXPECT_GT(inkCount(dots), 40);
}

TEST_F(OrvantaRender, RotateTurnsFullWidthOnly) {
    const Dots upright = parse(render({QStringLiteral("漢A")}));
    const Dots turned = parse(render({QStringLiteral("--rotate"), QStringLiteral("漢A")}));
    ASSERT_EQ(upright.rows.size(), 16);
    ASSERT_EQ(turned.rows.size(), 16);
    for (int r = 0; r < 16; ++r) {
        // Columns 0 to 15 hold 漢 and the rest hold A, which must stay upright.
        EXPECT_EQ(turned.rows[r].mid(16), upright.rows[r].mid(16)) << "row " << r;
        // Column 0 of the turned glyph is row 0 of the upright one, read bottom up.
        EXPECT_EQ(turned.rows[15 - r].at(0), upright.rows[0].at(r)) << "row " << r;
    }
}

TEST_F(OrvantaRender, SystemFontRendersSixteenRowsAndHonoursTheThreshold) {
    const ToolRun run =
        render({QStringLiteral("--font"), QStringLiteral("IPAMincho"), QStringLiteral("漢字")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const Dots dots = parse(run);
    ASSERT_EQ(dots.rows.size(), 16);
    ASSERT_GT(dots.width, 0);
    for (const QString& row : dots.rows) {
        EXPECT_EQ(row.size(), dots.width);
    }

    const QStringList big = {QStringLiteral("--font"), QStringLiteral("IPAMincho"),
                             QStringLiteral("--boarder")};
    // A higher threshold may only remove dots, so 0 bounds the default from above and 250 from
    // below. Equal counts are allowed.
    const int thick = inkCount(parse(render(big + QStringList{QStringLiteral("0"), QStringLiteral("漢字")})));
    const int thin =
        inkCount(parse(render(big + QStringList{QStringLiteral("250"), QStringLiteral("漢字")})));
    EXPECT_GE(thick, inkCount(dots));
    EXPECT_GE(inkCount(dots), thin);

    const Dots narrow =
        parse(render({QStringLiteral("--font"), QStringLiteral("IPAMincho"), QStringLiteral("--expansion"),
                      QStringLiteral("-0.2"), QStringLiteral("漢字")}));
    EXPECT_LT(narrow.width, dots.width);
}

TEST_F(OrvantaRender, UnknownFontSaysSoAndStillRenders) {
    const ToolRun run =
        render({QStringLiteral("--font"), QStringLiteral("No Such Font 42"), QStringLiteral("漢")});
    // A missing font is a warning, not a failure: the name goes to the error output and a full
    // picture is still printed.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QLatin1String("No Such Font 42")));
    EXPECT_EQ(parse(run).rows.size(), 16);
}

TEST_F(OrvantaRender, BadArgumentsAreUsageErrors) {
    // In turn: no text, a threshold that is not a number, one on either side of the accepted
    // range, two font sources at once, and an unknown option.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("--boarder"), QStringLiteral("x"), QStringLiteral("A")},
          QStringList{QStringLiteral("--boarder"), QStringLiteral("256"), QStringLiteral("A")},
          QStringList{QStringLiteral("--boarder"), QStringLiteral("-1"), QStringLiteral("A")},
          QStringList{QStringLiteral("--fontx"), QStringLiteral("--font"), QStringLiteral("IPAMincho"),
                      QStringLiteral("A")},
          QStringList{QStringLiteral("--bogus"), QStringLiteral("A")}}) {
        const ToolRun run = render(arguments);
        EXPECT_EQ(run.exitCode, 2) << qPrintable(arguments.join(QLatin1Char(' ')));
        EXPECT_TRUE(run.err.contains(QLatin1String("usage:"))) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QCoreApplication>(argc, argv);
}
