// orvanta-board [--port PATH | --port-index N] ports|test|show TEXT|date [SECONDS]|clear|send LINE
// Drives the LED board (or the simulated one) from a shell.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStringList>
#include <atomic>
#include <cstdio>

#include "board/BoardHost.h"
#include "board/CocoaSerialPort.h"
#include "board/MarquoSystem.h"
#include "core/LogbookWriter.h"
#include "platform/DisplayEnvironment.h"
#include "platform/RuntimeDirectory.h"
#include "platform/ShiftJis.h"

namespace {

const char* const kUsage =
    "usage: orvanta-board [--port PATH | --port-index N] ports|test|show TEXT|date [SECONDS]|clear|send "
    "LINE\n";

const char* const kHelp =
    "\n"
    "Drives the LED board (or orvanta-board-sim) on a serial port.\n"
    "\n"
    "Commands:\n"
    "  ports            list the serial ports: number, name and device file\n"
    "  test             run the communication test and say whether the board answered\n"
    "  show TEXT        show TEXT and wait until it has scrolled through\n"
    "  date [SECONDS]   show the date and time for SECONDS (default 3, at most 3600)\n"
    "  clear            blank the board\n"
    "  send LINE        send one command line and print the board's answer\n"
    "\n"
    "Options:\n"
    "  --port PATH      the device file of the board\n"
    "  --port-index N   the board's number in the list of ports (default 0)\n"
    "  -h, --help       show this text\n"
    "\n"
    "When no port opens it says why. Exit status: 0 on success, 1 when the board could not\n"
    "be reached or did not answer, 2 for a usage error.\n";

// The byte count goes to fwrite, so text with an embedded NUL is written whole. The flush after
// each call keeps lines on stdout and stderr in the order they were printed when both end up in
// one terminal or pipe.
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The return value is the exit status for a usage error, so main can end with "return
// usageError(...)" at any check made before the board is opened.
int usageError(const QString& message) {
    print(stderr, QStringLiteral("orvanta-board: %1\n").arg(message));
    std::fputs(kUsage, stderr);
    return 2;
}

// Watch-time breaks and the board's logbook lines, for the person at the terminal.
class StderrLogbook : public LogbookWriter {
public:
    // The entries about feeds, display and timers are overridden with empty bodies to keep them
    // off the terminal. Free text and watch-time breaks are the two kinds that get printed.
    void writeReadRSSLog(const QString&, ReadResult) override {}
    void writeReadRSSErrorLog(const QString&, const DocumentError&) override {}
    void writeReadCompleteLog(int) override {}
    void writeDispStartLog() override {}
    void writeDispMessageLog(const QString&) override {}
    void writeTimerStartLog(const QString&) override {}
    void writeTimerStopLog() override {}
    void writeStringLog(const QString& text) override {
        print(stderr, QStringLiteral("orvanta-board: %1\n").arg(text));
    }
    void writeWatchTimeBreakLog(const QString& place) override {
        print(stderr,
              QStringLiteral("orvanta-board: no answer in time (%1); the port is opened again\n").arg(place));
    }
};

// Without a window the alert becomes a line on standard error and a failing exit status. The
// alert's own text tells of the application, which goes on looking for the board; the tool ends.
class ToolHost : public BoardHost {
public:
    void setDispRSSStateStopped() override {}
    // Besides printing, this records the failure in a flag, because show, date and clear hand no
    // result back to main. Main reads the flag last and turns it into exit status 1.
    void reopenFailed(const QString& message, const QString&, const QString&) override {
        print(stderr, QStringLiteral("orvanta-board: %1: the port could not be opened again\n").arg(message));
        failed = true;
    }
    // Atomic, so that setting it from another thread would not race with the read at the end of
    // main.
    std::atomic<bool> failed{false};
};

// Main calls this after it has handled --port, so a device named there is already in the
// environment when the list is built. An empty list counts as a failure with status 1, and its
// message goes to stderr so that stdout carries nothing but port lines.
int listPorts() {
    const auto port = CocoaSerialPort::initForRS232();
    if (port->portCount() == 0) {
        print(stderr, QStringLiteral("orvanta-board: no serial ports found (plug the board in, name ports in "
                                     "ORVANTA_SERIAL_PORTS, or start orvanta-board-sim)\n"));
        return 1;
    }
    const QStringList names = port->portNames();
    // The first column is the number that --port-index takes. Name and path are filled in by one
    // arg() call, so a "%3" inside a port name is not mistaken for a placeholder.
    for (int i = 0; i < port->portCount(); ++i)
        print(stdout,
              QStringLiteral("%1\t%2\t%3\n").arg(i).arg(names.at(i), *port->deviceFilePathWithPortNumber(i)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Both calls must come before the QGuiApplication constructor, which picks and loads the
    // platform plugin; a change to the environment after that would come too late.
    useOffscreenWithoutDisplay();
    RuntimeDirectory::ensure();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-board"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives the LED board on a serial port."));
    parser.addHelpOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("The device file of the board."), QStringLiteral("PATH"));
    const QCommandLineOption indexOption(
        QStringLiteral("port-index"),
        QStringLiteral("The board's number in the list of `ports` (default 0)."), QStringLiteral("N"));
    parser.addOptions({portOption, indexOption});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("ports | test | show TEXT | date [SECONDS] | clear | send LINE"));
    // parse() is used instead of process(), which would print its own message and exit with status
    // 1. Here a bad option goes through usageError and gives 2. The price is that --help has to be
    // handled by hand below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Checked before the command is looked at, so --help works with no command given.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(portOption) && parser.isSet(indexOption))
        return usageError(QStringLiteral("--port and --port-index exclude each other"));
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = words.first();
    const QStringList known = {"ports", "test", "show", "date", "clear", "send"};
    if (!known.contains(command))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    // The command itself is counted in words, so 2 means exactly one argument. An unquoted "show
    // hello world" has size 3 and is refused instead of losing its last word.
    if ((command == QLatin1String("show") || command == QLatin1String("send")) && words.size() != 2)
        return usageError(QStringLiteral("%1 takes one argument (quote it when it has spaces)").arg(command));

    double seconds = 3.0;
    if (command == QLatin1String("date") && words.size() > 1) {
        bool ok = false;
        seconds = words.at(1).toDouble(&ok);
        // Both ends are allowed: "date 0" and "date 3600" pass, "date 3601" and "date abc" are
        // usage errors. Without an argument the default of 3 seconds stands.
        if (!ok || seconds < 0 || seconds > 3600)
            return usageError(QStringLiteral("date takes a number of seconds from 0 to 3600"));
    }

    // Stays 0 when --port is given, because the device named there is put at the head of the port
    // list. That is also why the two options cannot be combined.
    int index = 0;
    if (parser.isSet(portOption)) {
        // The named device becomes the first port of the list.
        qputenv("ORVANTA_SERIAL_PORTS", parser.value(portOption).toLocal8Bit());
    } else if (parser.isSet(indexOption)) {
        bool ok = false;
        index = parser.value(indexOption).toInt(&ok);
        if (!ok || index < 0)
            return usageError(QStringLiteral("--port-index takes a number from 0 up"));
    }
    // Has to follow the --port handling, which changes the list, and precede the check below,
    // since listPorts reports an empty list itself.
    if (command == QLatin1String("ports"))
        return listPorts();

    {
        // This list serves the check alone. The enclosing block destroys it before the board
        // object opens its port.
        const auto ports = CocoaSerialPort::initForRS232();
        // Ports are numbered from 0, so with 2 ports listed the valid indexes are 0 and 1, and
        // index 2 is refused here. With no ports at all even the default 0 is out of range, which
        // is why the message has two forms.
        if (index >= ports->portCount()) {
            print(stderr,
                  ports->portCount() == 0
                      ? QStringLiteral("orvanta-board: no serial ports found (plug the board in, use --port "
                                       "PATH, or start orvanta-board-sim)\n")
                      : QStringLiteral("orvanta-board: there is no port %1; the system lists %2 (see "
                                       "\"orvanta-board ports\")\n")
                            .arg(index)
                            .arg(ports->portCount()));
            return 1;
        }
    }

    // The logbook and the host are declared before the board because it is given plain pointers to
    // both. Locals are destroyed in reverse order, so the two outlive it.
    StderrLogbook logbook;
    ToolHost host;
    MarquoSystem board(&logbook);
    board.setHost(&host);
    if (!board.openSerialPortWithNumber(index)) {
        // After a failed open there may be no serial object, or no path for this number; the
        // message then has an empty path instead of a null or empty optional being dereferenced.
        const QString path = board.serial()
                                 ? board.serial()->deviceFilePathWithPortNumber(index).value_or(QString())
                                 : QString();
        print(stderr,
              QStringLiteral("orvanta-board: cannot open the board on %1 (the reason is above)\n").arg(path));
        return 1;
    }
    const QString path = *board.serial()->deviceFilePathWithPortNumber(index);

    // Only test and send set this from an answer. For show, date and clear it stays 0, and a
    // failure can reach the exit status only through host.failed.
    int status = 0;
    if (command == QLatin1String("test")) {
        if (board.comTest()) {
            print(stdout, QStringLiteral("the board on %1 answers\n").arg(path));
        } else {
            print(stderr, QStringLiteral("orvanta-board: the board on %1 does not answer\n").arg(path));
            status = 1;
        }
    } else if (command == QLatin1String("show")) {
        // Scrolling and waiting are both set before showString, which starts the display with the
        // settings in force.
        board.setScroll(true);
        board.setAsync(true);  // returns when the text has left the board
        board.showString(words.at(1));
    } else if (command == QLatin1String("date")) {
        board.showPresentDate(seconds);
    } else if (command == QLatin1String("clear")) {
        board.clear();
    } else if (command == QLatin1String("send")) {
        // The encoded bytes are not used here; the call only tests whether the line can be
        // encoded. It runs before rawFarmCommand so that a line with an unsupported character is
        // refused before any part of it is sent.
        if (!ShiftJis::encode(words.at(1))) {
            print(stderr,
                  QStringLiteral("orvanta-board: the line has characters that Shift-JIS cannot carry; "
                                 "nothing was sent\n"));
            return 1;
        }
        const std::optional<QString> answer = board.rawFarmCommand(words.at(1));
        // An empty optional means no answer, while an answer with no text still counts as one and
        // leaves the status at 0.
        if (answer) {
            QString text = *answer;
            // All carriage returns go first, so the loop below has only line feeds to look for.
            // For example "\r\nOK\r\n" becomes "\nOK\n" and then "OK\n".
            text.remove(QLatin1Char('\r'));
            // The line end of an earlier answer may lead.
            while (text.startsWith(QLatin1Char('\n')))
                text.remove(0, 1);
            // Adds a line feed only where the answer lacks one. An answer made up of line ends
            // alone is empty by now and prints as one blank line.
            print(stdout, text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
        } else {
            print(stderr, QStringLiteral("orvanta-board: no answer from the board on %1\n").arg(path));
            status = 1;
        }
    }
    // A failed reopening outranks the command's own result: even when test or send got its answer,
    // the status is then 1.
    return host.failed ? 1 : status;
}
