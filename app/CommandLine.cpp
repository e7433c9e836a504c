/*
 * Turns the program's arguments into one action with its settings, and carries out the actions
 * that need no window. parse() neither prints nor ends the process: a refusal becomes the Error
 * action, whose text run() writes later. run() answers the short actions inside its switch and
 * hands the display and the demo to a runner with an event loop; only the single read goes on
 * below the switch. parse() and helpText() declare their options through one shared function, so
 * the help lists exactly what is accepted.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QTextStream>
#include <atomic>
#include <cstdio>
#include <stop_token>

#include "app/DemoRunner.h"
#include "app/HeadlessRunner.h"
#include "app/QuitSignals.h"
#include "app/WebPageHooks.h"
#include "platform/DefaultsStore.h"
#include "platform/DocumentFetcher.h"

namespace {

const QCommandLineOption headlessOption(QStringLiteral("headless"), QStringLiteral("Run without a window."));
const QCommandLineOption readOnceOption(QStringLiteral("read-once"),
                                        QStringLiteral("With --headless: read every enabled feed once, print "
                                                       "the message list and quit."));
const QCommandLineOption jsonOption(QStringLiteral("json"),
                                    QStringLiteral("With --read-once: print one JSON object per message."));
const QCommandLineOption noAutoOption(QStringLiteral("no-auto"),
                                      QStringLiteral("Do not read the feeds and start the display at launch "
                                                     "(as holding Alt does); the timers still run."));
const QCommandLineOption demoOption(QStringLiteral("demo"),
                                    QStringLiteral("Show the bundled sample feeds on a simulated board, "
                                                   "with settings of its own that leave yours alone."));
// The third argument gives the option a value, so a bare --web at the end of the line already
// fails in parser.parse().
const QCommandLineOption webOption(
    QStringLiteral("web"),
    QStringLiteral("Also serve the sign's web page and API on [ADDR:]PORT (loopback "
                   "unless an address is given; port 0 takes a free one)."),
    QStringLiteral("[ADDR:]PORT"));
const QCommandLineOption webTokenOption(
    QStringLiteral("web-token"), QStringLiteral("Print the token the web page asks for when it listens "
                                                "beyond the loopback, and quit."));
// Help and version are declared as ordinary options, since parser.parse() does not act on them;
// they come out of parse() as actions like the rest.
const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help and quit."));
const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Show the version and quit."));

// An option that is not added here is refused by parse() as unknown and missing from the help.
void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Shows news feeds as running text on an LED signboard."));
    parser.addOption(headlessOption);
    parser.addOption(readOnceOption);
    parser.addOption(jsonOption);
    parser.addOption(noAutoOption);
    parser.addOption(demoOption);
    parser.addOption(webOption);
    parser.addOption(webTokenOption);
    parser.addOption(helpOption);
    parser.addOption(versionOption);
}

}  // namespace

// The order of the tests is the precedence. Syntax errors, stray arguments and a blank --web are
// refused even beside --help; after that --help wins over --version, --version over --web-token,
// and these three over the rules on combinations. With no option m_action keeps its default,
// Window.
CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    QCommandLineParser parser;
    addOptions(parser);
    // Unlike QCommandLineParser::process(), parse() returns false on an unknown option or a
    // lacking value instead of ending the process.
    if (!parser.parse(arguments)) {
        line.m_action = Action::Error;
        line.m_error = parser.errorText();
        return line;
    }
    // No action takes a plain argument: "orvanta-rss 8080" is refused here, naming 8080.
    if (!parser.positionalArguments().isEmpty()) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return line;
    }
    line.m_json = parser.isSet(jsonOption);
    line.m_noAuto = parser.isSet(noAutoOption);
    // The service unit sets it from its environment file, for the runs that display.
    line.m_webAddress =
        parser.isSet(webOption) ? parser.value(webOption) : qEnvironmentVariable("ORVANTA_WEB").trimmed();
    // Only the option is checked. A blank ORVANTA_WEB just means that no page is served, while
    // --web " " was asked for and cannot be met.
    if (parser.isSet(webOption) && line.m_webAddress.trimmed().isEmpty()) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--web needs a port or an address:port.");
        return line;
    }
    if (parser.isSet(helpOption)) {
        line.m_action = Action::Help;
    } else if (parser.isSet(versionOption)) {
        line.m_action = Action::Version;
    } else if (parser.isSet(webTokenOption)) {
        line.m_action = Action::WebToken;
    } else if (parser.isSet(webOption) && parser.isSet(readOnceOption)) {
        // The test looks at the option and not at m_webAddress, so a read still works where the
        // environment sets ORVANTA_WEB; run() does not use the address for it.
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--web does not go with --read-once.");
    } else if (parser.isSet(readOnceOption) && !parser.isSet(headlessOption)) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--read-once works only with --headless.");
    } else if (line.m_json && !parser.isSet(readOnceOption)) {
        // A --read-once without --headless was refused one branch earlier, so testing for
        // --read-once is enough to cover both.
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--json works only with --headless --read-once.");
    } else if (parser.isSet(demoOption)) {
        if (parser.isSet(readOnceOption) || line.m_noAuto) {
            line.m_action = Action::Error;
            line.m_error = QStringLiteral("--demo takes neither --read-once nor --no-auto.");
        } else {
            // --headless beside --demo changes nothing, because this branch comes before the one
            // for --headless.
            line.m_action = Action::Demo;
        }
    } else if (line.m_noAuto && parser.isSet(readOnceOption)) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--no-auto does not go with --read-once.");
    } else if (parser.isSet(headlessOption)) {
        // Without --headless no branch applies, and Window stays, with --web and --no-auto kept as
        // its settings.
        line.m_action = parser.isSet(readOnceOption) ? Action::HeadlessRead : Action::HeadlessRun;
    }
    return line;
}

// Window belongs here because run() carries it out as a headless display. The actions left out
// only print a text and end.
bool CommandLine::isOffscreen() const {
    return m_action == Action::HeadlessRun || m_action == Action::HeadlessRead || m_action == Action::Demo ||
           m_action == Action::Window;
}

// Nothing is parsed: the text comes from the declarations alone, and Qt fills in the program name
// from the application object.
QString CommandLine::helpText() {
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

QString CommandLine::versionText() {
    return QStringLiteral("OrvantaRSS " ORVANTA_VERSION "\n");
}

// Exit codes: 0 for done, 1 when the token or the demo cannot be had, 2 for a wrong command line,
// 128 plus the signal's number for a stopped read. The display and the demo answer with their
// runner's code.
int CommandLine::run(QTextStream& out, QTextStream& err) const {
    switch (m_action) {
        case Action::Help:
            out << helpText();
            return 0;
        case Action::Version:
            out << versionText();
            return 0;
        case Action::Error:
            err << "orvanta-rss: " << m_error << "\n"
                << "Try 'orvanta-rss --help'.\n";
            return 2;
        case Action::WebToken: {
            const WebPageHooks& hooks = WebPageHooks::installed();
            // One string serves both outcomes. It starts as the message for a build without the
            // hook; afterwards it holds what the hook left there, printed as the token on success
            // and as the reason on failure.
            QString token = QStringLiteral("this build has no web page");
            if (!hooks.token || !hooks.token(&token)) {
                err << "orvanta-rss: " << token << "\n";
                return 1;
            }
            out << token << "\n";
            return 0;
        }
        case Action::Demo: {
            // The demo lives until this case returns, so its clean-up runs after the event loop
            // has ended. m_noAuto is not passed on: parse() refuses it with --demo.
            DemoRunner demo;
            demo.setWebAddress(m_webAddress);
            if (!demo.prepare()) {
                err << "orvanta-rss: the demo cannot start: " << demo.errorString() << "\n";
                return 1;
            }
            err << "orvanta-rss: demo feeds on http://127.0.0.1:" << demo.server().port()
                << (demo.hasBoard() ? ", shown on the simulated board" : ", shown on the virtual LED")
                << "; settings in " << demo.folder() << "; Ctrl-C ends it.\n";
            // QTextStream buffers, and run() blocks until the end: without the flush this line
            // could appear only when the demo is over.
            err.flush();
            return demo.run();
        }
        case Action::Window:
            // Without a display (or a build without windows) a launch runs as a service would.
            err << "orvanta-rss: no display for the window; running headless (Ctrl-C ends it).\n";
            err.flush();
            [[fallthrough]];
        case Action::HeadlessRun: {
            HeadlessRunner runner(DefaultsStore::standard());
            runner.setNoAuto(m_noAuto);
            runner.setWebAddress(m_webAddress);
            runner.setTextOutput(stdout);
            return runner.run();
        }
        case Action::HeadlessRead:
            break;
    }

    // A quit signal aborts the fetches. The list would be partial, so nothing is printed and the
    // exit code says which signal it was, as a shell reports a process the signal ended.
    std::stop_source readStop;
    // Zero means no signal yet. This and readStop are declared before quitSignals, so they outlive
    // the object whose handler refers to them.
    std::atomic<int> stoppedBy{0};
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, [&](int number) {  // on the watching thread
        // The exchange succeeds only from zero, so the first signal is kept: after 2 and then 15
        // the value stays 2. A failed exchange overwrites none, which is why each call starts with
        // a fresh one. The number is stored before the stop is requested, so whoever sees the stop
        // finds it.
        int none = 0;
        stoppedBy.compare_exchange_strong(none, number);
        readStop.request_stop();
    });
    HeadlessRunner runner(DefaultsStore::standard());
    {
        // Start-up fetches the feeds that have no name yet: a quit signal aborts those too.
        const DocumentFetcher::StopScope startUpStop(readStop.get_token());
        runner.start();
    }
    const MessageList::ListPtr list = runner.readOnce(readStop.get_token());
    // A null list means that the read did not go through. Stopped by SIGINT (2) the exit code is
    // 130, by SIGTERM (15) it is 143.
    if (!list) {
        err << "orvanta-rss: the read was stopped by signal " << stoppedBy.load()
            << "; nothing is printed and the stored messages stay as they were.\n";
        return 128 + stoppedBy.load();
    }
    // QTextStream writes UTF-8.
    out << (m_json ? QString::fromUtf8(HeadlessRunner::jsonLines(*list)) : HeadlessRunner::textLines(*list));
    out.flush();
    return 0;
}
