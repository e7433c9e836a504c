/*
 * Decides whether windows can open: the force variable wins, then an offscreen or minimal platform
 * refuses, then a named display decides.
 */
#include "app/DesktopLauncher.h"

#include <QByteArray>
#include <QtGlobal>

#include "platform/DisplayEnvironment.h"

bool isDisplayAvailable() {
    if (qgetenv("ORVANTA_FORCE_WINDOW") == "1")
        return true;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return isDisplayNamed();
}
