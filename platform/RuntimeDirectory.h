#pragma once

#include <QString>

// Where XDG_RUNTIME_DIR is not set (a login without a session manager, ssh, a container), Qt
// warns and falls back to a folder of its own in the temporary folder. This takes the same
// folder, made private, quietly: nothing is wrong that the user could mend.
class RuntimeDirectory {
public:
    // Sets XDG_RUNTIME_DIR to <temp>/runtime-<user> when it is unset and that folder is (or can be
    // made) the user's own with no access for others. Otherwise leaves it unset, so Qt's own warning
    // still explains. Call before the Qt application is made.
    static void ensure();
    // The folder ensure() would use.
    static QString fallbackPath();
};
