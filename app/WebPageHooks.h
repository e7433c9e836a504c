#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AppObjects;

// The sign's web page runs beside the display over a run's objects, from a floor above this one:
// the program's entry installs these, so nothing on this floor links it. Unset, asking for the
// web page is answered as a build without one.
struct WebPageHooks {
    // Serves the page on address ("8686", "ADDR:PORT"); the service ends when the answer is
    // destroyed, which must happen before objects go. message says where it listens, or why not
    // (then the answer is null).
    std::function<std::unique_ptr<QObject>(AppObjects& objects, const QString& address, QString* message)>
        start;
    // Writes the access token, made on first use, into token; false with the reason there.
    std::function<bool(QString* token)> token;

    static WebPageHooks& installed();
};
