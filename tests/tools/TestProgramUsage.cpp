/*
 * Starts each program of the table from the build folder, once with --help and once with an
 * unknown option, and checks exit status and output stream for both. A further test checks that
 * the board tool's help lists its commands. A new program needs only a new row in the table.
 */
#include <gtest/gtest.h>

#include "support/ProgramRun.h"

namespace {

struct Program {
    // Starts with a slash, because it is appended directly to the build folder.
    const char* path;         // below the build folder
    const char* mustMention;  // in --help
};

// Every program answers --help on stdout with 0, and a usage error on stderr with 2, so scripts
// can tell a wrong call from a failed one.
const Program programs[] = {
    {"/app/orvanta-rss", "Exit status"},
    {"/tools/orvanta-feed/orvanta-feed", "Exit status"},
    {"/tools/orvanta-render/orvanta-render", "--boarder"},
    {"/tools/orvanta-board/orvanta-board", "send LINE"},
    {"/tools/orvanta-board-sim/orvanta-board-sim", "--modules"},
    {"/tools/orvanta-fontconv/orvanta-fontconv", "Exit status"},
};

// Lets programs that use Qt's GUI start on a machine without a display.
QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

TEST(ProgramUsage, HelpIsZeroAndAUsageErrorIsTwo) {
    for (const Program& program : programs) {
        const QString path = QStringLiteral(ORVANTA_BINARY_DIR) + QLatin1String(program.path);
        const ProgramRun help = runProgram(path, {QStringLiteral("--help")}, offscreen());
        EXPECT_EQ(help.exitCode, 0) << program.path << qPrintable(help.err);
        EXPECT_TRUE(help.out.contains(QLatin1String(program.mustMention))) << program.path;

        const ProgramRun wrong = runProgram(path, {QStringLiteral("--no-such-option")}, offscreen());
        EXPECT_EQ(wrong.exitCode, 2) << program.path;
        // The message has to name the offending option, so the user sees which one was refused.
        EXPECT_TRUE(wrong.err.contains(QStringLiteral("no-such-option")))
            << program.path << qPrintable(wrong.err);
        // Nothing may reach stdout on a usage error, or a script reading it would take the message
        // for data.
        EXPECT_TRUE(wrong.out.isEmpty()) << program.path << qPrintable(wrong.out);
    }
}

TEST(ProgramUsage, TheBoardToolListsEveryCommand) {
    const ProgramRun help =
        runProgram(QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-board/orvanta-board"),
                   {QStringLiteral("--help")}, offscreen());
    // The line break and two spaces tie each command to the start of a help line, so the word
    // "date" inside a sentence does not count.
    for (const char* command : {"ports", "test", "show TEXT", "date [SECONDS]", "clear", "send LINE"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + QLatin1String(command))) << command;
}

}  // namespace
