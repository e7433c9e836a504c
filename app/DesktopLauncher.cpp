#include "app/DesktopLauncher.h"

#include <QByteArray>
#include <QtGlobal>

bool isDisplayAvailable() {
    if (qgetenv("ORVANTA_FORCE_WINDOW") == "1")
        return true;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    // Without a display named, xcb would end the process instead of answering.
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}
