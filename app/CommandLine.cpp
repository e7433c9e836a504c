#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QTextStream>

#include "app/HeadlessRunner.h"
#include "platform/DefaultsStore.h"

namespace {

const QCommandLineOption headlessOption(QStringLiteral("headless"), QStringLiteral("Run without a window."));
const QCommandLineOption readOnceOption(QStringLiteral("read-once"),
                                        QStringLiteral("With --headless: read every enabled feed once, print "
                                                       "the message list and quit."));
const QCommandLineOption jsonOption(QStringLiteral("json"),
                                    QStringLiteral("With --read-once: print one JSON object per message."));
const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help and quit."));
const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Show the version and quit."));

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Shows news feeds as running text on an LED signboard."));
    parser.addOption(headlessOption);
    parser.addOption(readOnceOption);
    parser.addOption(jsonOption);
    parser.addOption(helpOption);
    parser.addOption(versionOption);
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        line.m_action = Action::Error;
        line.m_error = parser.errorText();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return line;
    }
    line.m_json = parser.isSet(jsonOption);
    if (parser.isSet(helpOption)) {
        line.m_action = Action::Help;
    } else if (parser.isSet(versionOption)) {
        line.m_action = Action::Version;
    } else if (parser.isSet(readOnceOption) && !parser.isSet(headlessOption)) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--read-once works only with --headless.");
    } else if (line.m_json && !parser.isSet(readOnceOption)) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--json works only with --headless --read-once.");
    } else if (parser.isSet(headlessOption)) {
        line.m_action = parser.isSet(readOnceOption) ? Action::HeadlessRead : Action::HeadlessRun;
    }
    return line;
}

QString CommandLine::helpText() {
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

QString CommandLine::versionText() {
    return QStringLiteral("OrvantaRSS " ORVANTA_VERSION "\n");
}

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
        case Action::HeadlessRun:
            err << "orvanta-rss: the display loop without a window is not available yet; "
                   "use --headless --read-once to read the feeds once.\n";
            return 3;
        case Action::Window:
            err << "orvanta-rss: the window is not available yet; "
                   "use --headless --read-once to read the feeds once.\n";
            return 3;
        case Action::HeadlessRead:
            break;
    }

    HeadlessRunner runner(DefaultsStore::standard());
    runner.start();
    const MessageList::ListPtr list = runner.readOnce();
    // QTextStream writes UTF-8.
    out << (m_json ? QString::fromUtf8(HeadlessRunner::jsonLines(*list)) : HeadlessRunner::textLines(*list));
    out.flush();
    return 0;
}
