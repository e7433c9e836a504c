/*
 * Checks a web address and hands it to a browser, the chosen one first and the desktop's default
 * after it. In siteAccessWithAddress() the address must pass isOpenableAddress(); then a desktop
 * entry goes to DesktopEntryLauncher and another path through browserLaunch() to QProcess. A
 * choice that is unusable or fails to start is logged and falls through to QDesktopServices, so a
 * stale preference alone does not keep a page from opening.
 */
#include "app/SiteAccess.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "platform/DesktopEntryLauncher.h"
#include "platform/SystemLog.h"

namespace {

void log(const QString& text) {
    SystemLog::write(QStringLiteral("SiteAccess::siteAccessWithAddress: ") + text);
}

bool isDesktopEntry(const QString& path) {
    return QFileInfo(path).suffix() == QStringLiteral("desktop");
}

}  // namespace

bool SiteAccess::isOpenableAddress(const QString& address) {
    // Tested on the raw text because browserLaunch() passes the address on unparsed: what passes
    // begins with "http", so a program cannot take it for an option.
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
    // The absolute path keeps startDetached() from searching PATH for a bare file name.
    if (!isDesktopEntry(desigBrowser) && info.isExecutable())
        return Launch{info.absoluteFilePath(), {address}};
    return std::nullopt;
}

bool SiteAccess::siteAccessWithAddress(const QString& address, const QString& desigBrowser) {
    if (!isOpenableAddress(address)) {
        log(QStringLiteral("not an http or https address: ") + address);
        return false;
    }
    if (!desigBrowser.isEmpty() && isDesktopEntry(desigBrowser)) {
        const QString encoded = QString::fromLatin1(QUrl(address, QUrl::TolerantMode).toEncoded());
        QString error;
        if (DesktopEntryLauncher::launch(desigBrowser, encoded, &error))
            return true;
        log(error);
    } else if (const std::optional<Launch> launch = browserLaunch(desigBrowser, address)) {
        if (QProcess::startDetached(launch->program, launch->arguments))
            return true;
        log(QStringLiteral("could not start ") + launch->program);
    } else if (!desigBrowser.isEmpty()) {
        log(desigBrowser + QStringLiteral(" is neither a program nor a desktop entry of one"));
    }
    // Reached with no browser chosen, and after a chosen one failed.
    if (QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        return true;
    log(QStringLiteral("the default browser did not open ") + address);
    return false;
}
