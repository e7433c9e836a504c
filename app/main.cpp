#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "app/DesktopLauncher.h"
#include "platform/DocumentFetcher.h"

#ifdef ORVANTA_WITH_WEB
// Defined by the web page's floor, which this entry links.
void installWebPage();
#endif

int main(int argc, char** argv) {
    // Before any thread starts: libcurl's global set-up is not thread-safe.
    DocumentFetcher::initialize();
#ifdef ORVANTA_WITH_WEB
    installWebPage();
#endif

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = CommandLine::parse(arguments);
#ifdef ORVANTA_WITH_WINDOWS
    const bool wantsWindow = commandLine.action() == CommandLine::Action::Window ||
                             commandLine.action() == CommandLine::Action::Demo;
    if (wantsWindow && isDisplayAvailable())
        return runDesktopApplication(argc, argv, commandLine);
#endif

    // Texts are drawn with the system's fonts, which takes a GUI application; a run without a
    // window draws offscreen, also where a display happens to be.
    std::unique_ptr<QCoreApplication> app;
    if (commandLine.isOffscreen()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("OrvantaRSS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = commandLine.run(out, err);
    out.flush();
    err.flush();
    return code;
}
