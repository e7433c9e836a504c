// orvanta-board-sim: a simulated LED board on a pseudo-terminal, for trying the application and
// the board tool without the hardware.
#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <optional>

#include "boardsim/BoardSimulator.h"
#include "boardsim/TerminalView.h"

namespace {

// Writes by length, so a zero byte does not cut the output short, and flushes because a picture
// need not end in a line break and would otherwise wait in the buffer.
void print(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void print(FILE* stream, const QString& text) {
    print(stream, text.toUtf8());
}

// Reads a whole decimal number, both ends of the range allowed. For --modules 33 with the range 1
// to 32 it prints the message and returns nothing, as it does for "12x"; the caller then ends the
// program with 2.
std::optional<int> number(const QCommandLineParser& parser, const QString& name, int low, int high) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < low || value > high) {
        print(stderr, QStringLiteral("orvanta-board-sim: --%1 takes a number from %2 to %3, not \"%4\".\n")
                          .arg(name)
                          .arg(low)
                          .arg(high)
                          .arg(parser.value(name)));
        return std::nullopt;
    }
    return value;
}

QString statusLine(const BoardSimulator& board) {
    const BoardSimulator::Status status = board.status();
    // Mode 2 is the one shown as scrolling; other values count as still.
    const char* mode = status.scrollMode == 2 ? "scrolling" : "still";
    // The buffer's size is worked out as used plus room, so 100 used and 412 free read as 100/512.
    // The last marker becomes empty text while the line is up.
    return QStringLiteral(
               "%1 -> %2 | %3 modules | bright %4 | %5 | buffer %6/%7 | %8 lines | frame %9 | underruns "
               "%10%11")
        .arg(board.linkPath(), board.slavePath())
        .arg(status.variables.cmodule)
        .arg(status.brightness)
        .arg(QLatin1String(mode))
        .arg(status.bufferUsed)
        .arg(status.bufferUsed + status.bufferRoom)
        .arg(status.lines)
        .arg(status.framesShown)
        .arg(status.underruns)
        .arg(status.lineUp ? QString() : QStringLiteral(" | LINE DOWN"));
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-board-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated LED board: a firmware command shell on a pseudo-terminal, linked to a path that\n"
        "the application and orvanta-board open like a serial port. Ctrl-C ends it and removes the link."));
    parser.addHelpOption();
    // Untouched options supply the defaults for the parser, so the values in the help text and
    // those used when an option is left out come from one place.
    const BoardSimulator::Options defaults;
    parser.addOptions({
        {QStringLiteral("link"),
         QStringLiteral("The path linked to the board's line (default %1).").arg(defaults.linkPath),
         QStringLiteral("PATH"), defaults.linkPath},
        {QStringLiteral("modules"), QStringLiteral("Modules of 32 columns (default 4)."), QStringLiteral("N"),
         QString::number(defaults.modules)},
        {QStringLiteral("buffer"),
         QStringLiteral("Bytes in the scroll buffer (default %1).").arg(defaults.scrollBufferBytes),
         QStringLiteral("BYTES"), QString::number(defaults.scrollBufferBytes)},
        {QStringLiteral("speed"),
         QStringLiteral("Initial scmode_div: 8 ms steps per column (default %1).").arg(defaults.scmodeDiv),
         QStringLiteral("N"), QString::number(defaults.scmodeDiv)},
        {QStringLiteral("unpaced"), QStringLiteral("Bytes pass at once instead of at 19200 baud.")},
        {QStringLiteral("show"), QStringLiteral("Show the board live in this terminal.")},
        {QStringLiteral("record"), QStringLiteral("Write every line received and every frame shown to FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("silent-after"), QStringLiteral("Answer nothing after N commands."),
         QStringLiteral("N")},
        {QStringLiteral("garbage-after"), QStringLiteral("Answer noise after N commands."),
         QStringLiteral("N")},
        {QStringLiteral("hang-up-after"), QStringLiteral("Hang up the line after N commands."),
         QStringLiteral("N")},
        {QStringLiteral("back-after"),
         QStringLiteral("After a hang-up, bring the line back after MS milliseconds."), QStringLiteral("MS")},
    });
    // Ends the program by itself for --help or an unknown option, so the code after it sees
    // options that were parsed without error.
    parser.process(application);
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("orvanta-board-sim: unexpected argument \"%1\"; see --help.\n")
                          .arg(parser.positionalArguments().first()));
        // 2 stands for a wrong command line and 1, further down, for a board that cannot start, so
        // a script can tell them apart.
        return 2;
    }

    BoardSimulator::Options options;
    options.linkPath = parser.value(QStringLiteral("link"));
    options.paced = !parser.isSet(QStringLiteral("unpaced"));
    options.recordPath = parser.value(QStringLiteral("record"));
    options.keepReceivedLines = false;
    // All three numbers are read before the check below, so one run reports each wrong one and not
    // just the first.
    const std::optional<int> modules = number(parser, QStringLiteral("modules"), 1, 32);
    const std::optional<int> buffer = number(parser, QStringLiteral("buffer"), 2, 1 << 20);
    const std::optional<int> speed = number(parser, QStringLiteral("speed"), 1, 255);
    if (!modules || !buffer || !speed)
        return 2;
    options.modules = *modules;
    options.scrollBufferBytes = *buffer;
    options.scmodeDiv = *speed;
    // Pairs each option's name with the address of the field it sets, so one loop handles all
    // four. The fields need the same type for this, and an option that was not given leaves its
    // default in place.
    for (const auto& [name, field] : {std::pair{QStringLiteral("silent-after"), &options.silentAfter},
                                      std::pair{QStringLiteral("garbage-after"), &options.garbageAfter},
                                      std::pair{QStringLiteral("hang-up-after"), &options.hangUpAfter},
                                      std::pair{QStringLiteral("back-after"), &options.backAfterHangUpMs}}) {
        if (!parser.isSet(name))
            continue;
        // The upper limit, 1 << 30 or 1073741824, still fits an int.
        const std::optional<int> value = number(parser, name, 0, 1 << 30);
        if (!value)
            return 2;
        *field = *value;
    }

    // The signals wait for sigtimedwait below; blocked before the board's threads start, so
    // none of them takes one.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    // Closing the terminal window sends SIGHUP. Taking it like the other two lets the loop end and
    // the board be stopped in order.
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    BoardSimulator board(options);
    if (!board.start()) {
        print(stderr,
              QStringLiteral("orvanta-board-sim: the board cannot start: %1\n").arg(board.errorString()));
        // The board's own text explains the failure, so it has to be read before the board object
        // goes away.
        return 1;
    }
    // The plain start line and the live picture exclude each other, since both go to standard
    // output.
    const bool show = parser.isSet(QStringLiteral("show"));
    if (!show)
        print(stdout, QStringLiteral("orvanta-board-sim: board on %1 (%2), %3 modules; Ctrl-C ends it.\n")
                          .arg(board.linkPath(), board.slavePath())
                          .arg(options.modules));

    TerminalView view;
    const timespec tick{0, 40'000'000};  // 25 pictures a second are plenty for a terminal
    QStringList lastRows;
    QString lastStatus;
    int signal = 0;
    while (signal <= 0) {
        // Redrawn only when something changed, so an idle board costs the terminal nothing.
        if (show) {
            const QStringList rows = board.shownRows();
            const QString status = statusLine(board);
            // The status is compared too, because its counters can change while the dots stay the
            // same. On the first round lastStatus is still empty, so the first picture is drawn.
            if (rows != lastRows || status != lastStatus)
                print(stdout, view.draw(rows, board.status().brightness, status));
            lastRows = rows;
            lastStatus = status;
        }
        // Serves as both the pause between pictures and the way out. It returns the signal's
        // number when one arrives, which ends the loop, and -1 when the 40 ms pass or the wait is
        // interrupted, which starts another round.
        signal = sigtimedwait(&endSignals, nullptr, &tick);
    }
    // The board is stopped before the last output, so the terminal is finished with once nothing
    // more will be drawn.
    board.stop();
    if (show)
        print(stdout, TerminalView::finish());
    return 0;
}
