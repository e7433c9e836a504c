#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Opens a web address in the browser chosen in the preferences, else in the desktop's default
// browser. Only http and https addresses are opened: a feed's link can say anything, and a
// "file:" or "javascript:" link, or one a browser would read as an option, must not get that far.
// A chosen program gets the address as its one argument, with no shell; a chosen desktop entry is
// started by the Desktop Entry rules (GIO), on the address in its encoded form, which holds no
// space, quote or backtick that a shell in its Exec line could read.
class SiteAccess {
public:
    struct Launch {
        QString program;
        QStringList arguments;
    };

    // An http:// or https:// address with a host.
    static bool isOpenableAddress(const QString& address);

    // How the chosen browser is started for address when desigBrowser is an executable file (not
    // a desktop entry). None when it is not one (or empty).
    static std::optional<Launch> browserLaunch(const QString& desigBrowser, const QString& address);

    // Answers whether the address was handed to a browser.
    static bool siteAccessWithAddress(const QString& address, const QString& desigBrowser);
};
