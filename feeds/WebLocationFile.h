#pragma once

#include <QString>

// The address inside a web-location file dropped from a Linux desktop: a desktop entry link
// ("[Desktop Entry]", "Type=Link", "URL="), an internet shortcut ("[InternetShortcut]", "URL=")
// or an XML property list whose root dict holds the string "URL" (a ".webloc"). The content
// decides, not the name, since file managers are loose about extensions.
class WebLocationFile {
public:
    // The stored address, or the empty string (with a log line) when the file holds none.
    static QString urlInWeblocFile(const QString& path);
};
