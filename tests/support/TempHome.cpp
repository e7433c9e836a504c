#include "support/TempHome.h"

#include <QDir>

#include "platform/DefaultsStore.h"

namespace {
const char* const variables[3] = {"HOME", "XDG_CONFIG_HOME", "ORVANTA_SERIAL_PORTS"};
}

TempHome::TempHome() {
    for (int i = 0; i < 3; ++i) {
        m_had[i] = qEnvironmentVariableIsSet(variables[i]);
        m_saved[i] = qgetenv(variables[i]);
    }
    QDir().mkpath(configHome());
    QDir().mkpath(documents());
    qputenv("HOME", QFile::encodeName(path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    // The stored port 0 is then a path that does not exist: no test opens a serial port of the
    // machine it runs on (a real UART may be listed), unless it names a board of its own.
    if (!m_had[2])
        qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(path() + QStringLiteral("/no-board")));
    DefaultsStore::resetStandard();
}

TempHome::~TempHome() {
    DefaultsStore::resetStandard();
    for (int i = 0; i < 3; ++i) {
        if (m_had[i])
            qputenv(variables[i], m_saved[i]);
        else
            qunsetenv(variables[i]);
    }
}
