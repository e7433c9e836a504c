#pragma once

#include <QtGlobal>

// Whether the environment names a display server. Without one, Qt's xcb platform would end the
// process instead of answering.
inline bool isDisplayNamed() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Programs that only draw offscreen still need a platform: without a display and without a
// platform chosen by the user, the offscreen one serves.
inline void useOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !isDisplayNamed())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
