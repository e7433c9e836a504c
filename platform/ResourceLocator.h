#pragma once

#include <QString>

// Finds the folder of the data that ships with the application (font files, the default
// information file, translations).
class ResourceLocator {
public:
    // $ORVANTA_RESOURCE_DIR when set; else <executable dir>/../share/orvantarss when it exists (an
    // installed program, also one installed under another prefix); else the build tree's folder
    // when it exists (running from the build); else the configured install folder when it exists;
    // else <executable dir>/../share/orvantarss all the same.
    static QString directory();

    // `fileName` inside directory().
    static QString path(const QString& fileName);
};
