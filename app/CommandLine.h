#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// The one place that reads the command line. Later stages add their options and actions here.
//
//     orvanta-rss [--no-auto]                       the window when a display is there, else headless
//     orvanta-rss --headless [--no-auto]            the display loop without a window, until SIGTERM
//     orvanta-rss --demo                            sample feeds on a simulated board, own settings
//     orvanta-rss --headless --read-once [--json]   read every enabled feed once and print the list;
//                                                   a quit signal ends it with 128 + its number
//     orvanta-rss ... --web [ADDR:]PORT              also serve the sign's web page there
//     orvanta-rss --web-token                       print the web page's access token
//     orvanta-rss --help | --version
class CommandLine {
public:
    enum class Action {
        Window,  // no option: the desktop window
        Help,
        Version,
        HeadlessRead,  // --headless --read-once
        HeadlessRun,   // --headless alone: the display loop without a window
        Demo,          // --demo
        WebToken,      // --web-token
        Error,         // error() says why
    };

    // arguments[0] is the program, as in QCoreApplication::arguments().
    static CommandLine parse(const QStringList& arguments);

    Action action() const { return m_action; }
    bool json() const { return m_json; }
    bool noAuto() const { return m_noAuto; }
    // Where to serve the web page (--web, else the environment's ORVANTA_WEB); empty when not
    // asked for.
    QString webAddress() const { return m_webAddress; }
    // The action draws nothing on a screen: the offscreen platform serves it.
    bool isOffscreen() const;
    QString error() const { return m_error; }

    static QString helpText();
    static QString versionText();

    // Carries out every action that needs no window; answers the exit code. A QCoreApplication
    // must exist.
    int run(QTextStream& out, QTextStream& err) const;

private:
    Action m_action = Action::Window;
    bool m_json = false;
    bool m_noAuto = false;
    QString m_webAddress;
    QString m_error;
};
