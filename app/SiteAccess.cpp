/*
 * Checks a web address and hands it to a browser. siteAccessWithAddress refuses an address that
 * fails isOpenableAddress before anything is started, then asks browserLaunch for a command. When
 * there is no command, or it does not start, the desktop's default browser is tried. Refusals and
 * failed starts are logged.
 */
#include "app/SiteAccess.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/DesktopEntry.h"
#include "platform/SystemLog.h"

namespace {

const QString kEntryGroup = QStringLiteral("Desktop Entry");

void log(const QString& text) {
    SystemLog::write(QStringLiteral("SiteAccess::siteAccessWithAddress: ") + text);
}

// Turns a desktop entry into a program and its arguments. A missing Type is accepted; a Type other
// than Application, or a missing Exec, gives no launch.
std::optional<SiteAccess::Launch> desktopEntryLaunch(const QString& path, const QString& address) {
    const std::optional<DesktopEntry> entry = DesktopEntry::readFile(path);
    if (!entry)
        return std::nullopt;
    const std::optional<QString> type = entry->value(kEntryGroup, QStringLiteral("Type"));
    const std::optional<QString> exec = entry->value(kEntryGroup, QStringLiteral("Exec"));
    if ((type && *type != QStringLiteral("Application")) || !exec)
        return std::nullopt;
    std::optional<QStringList> arguments = DesktopEntry::execArguments(*exec, address);
    if (!arguments)
        return std::nullopt;
    // The first argument is the command. A bare name is searched for in PATH, one with a slash is
    // used as it is; a name that is not found comes back empty and gives no launch.
    QString program = arguments->takeFirst();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable())
        return std::nullopt;
    return SiteAccess::Launch{info.absoluteFilePath(), *arguments};
}

}  // namespace

bool SiteAccess::isOpenableAddress(const QString& address) {
    // Tests the raw text before the tolerant parse, so an address that begins with a blank or a
    // dash is refused as written.
    if (!address.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return false;
    // A real link never holds control characters; one that does was made to smuggle something in.
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    const QUrl url(address, QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

std::optional<SiteAccess::Launch> SiteAccess::browserLaunch(const QString& desigBrowser,
                                                            const QString& address) {
    if (desigBrowser.isEmpty())
        return std::nullopt;
    const QFileInfo info(desigBrowser);
    if (!info.isFile())
        return std::nullopt;
    // Tested before the execute bit, so a desktop entry marked executable is still read as an
    // entry and not run itself.
    if (info.suffix() == QStringLiteral("desktop"))
        return desktopEntryLaunch(desigBrowser, address);
    if (info.isExecutable())
        return Launch{info.absoluteFilePath(), {address}};
    return std::nullopt;
}

bool SiteAccess::siteAccessWithAddress(const QString& address, const QString& desigBrowser) {
    if (!isOpenableAddress(address)) {
        log(QStringLiteral("not an http or https address: ") + address);
        return false;
    }
    if (const std::optional<Launch> launch = browserLaunch(desigBrowser, address)) {
        // True means that the process started, not that the page opened.
        if (QProcess::startDetached(launch->program, launch->arguments))
            return true;
        log(QStringLiteral("could not start ") + launch->program);
    } else if (!desigBrowser.isEmpty()) {
        log(desigBrowser + QStringLiteral(" is neither a program nor a desktop entry of one"));
    }
    if (QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        return true;
    log(QStringLiteral("the default browser did not open ") + address);
    return false;
}
