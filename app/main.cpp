#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "app/CommandLine.h"
#include "platform/DocumentFetcher.h"

int main(int argc, char** argv) {
    // Before any thread starts: libcurl's global set-up is not thread-safe.
    DocumentFetcher::initialize();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OrvantaRSS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments());
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = commandLine.run(out, err);
    out.flush();
    err.flush();
    return code;
}
