#pragma once

#include <QString>

// Starts the application of a desktop entry on one address, by the Desktop Entry rules as GIO
// reads them: the field codes are expanded and the address is quoted for the command line, so an
// Exec of the form `sh -c "browser %u"` gets it as inert text. Nothing is started for an entry
// that is no application, whose program is missing, or whose program would be a field code.
class DesktopEntryLauncher {
public:
    // False with a one-line reason in error when nothing was started.
    static bool launch(const QString& entryPath, const QString& address, QString* error = nullptr);
};
