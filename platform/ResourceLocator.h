#pragma once

#include <QString>

// Finds the folder of the data that ships with the application (font files, the default
// information file, translations).
class ResourceLocator {
public:
    // $ORVANTA_RESOURCE_DIR when set; else the build tree's folder when it exists (running from
    // the build); else the install folder when it exists; else <executable dir>/../share/orvantarss
    // (a relocated install).
    static QString directory();

    // `fileName` inside directory().
    static QString path(const QString& fileName);
};
