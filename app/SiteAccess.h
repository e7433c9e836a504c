#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Opens a web address in the browser chosen in the preferences, else in the desktop's default
// browser. Only http and https addresses are opened: a feed's link can say anything, and a
// "file:" or "javascript:" link, or one a browser would read as an option, must not get that far.
// No shell is ever involved: the chosen browser is started with the address as one argument.
class SiteAccess {
public:
    struct Launch {
        QString program;
        QStringList arguments;
    };

    // An http:// or https:// address with a host.
    static bool isOpenableAddress(const QString& address);

    // How the chosen browser is started for address: desigBrowser is an executable file, or a
    // desktop entry whose Exec names one. None when it is neither (or empty).
    static std::optional<Launch> browserLaunch(const QString& desigBrowser, const QString& address);

    // Answers whether the address was handed to a browser.
    static bool siteAccessWithAddress(const QString& address, const QString& desigBrowser);
};
