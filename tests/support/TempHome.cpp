#include "support/TempHome.h"

#include <QDir>

#include "platform/DefaultsStore.h"

namespace {
const char* const variables[2] = {"HOME", "XDG_CONFIG_HOME"};
}

TempHome::TempHome() {
    for (int i = 0; i < 2; ++i) {
        m_had[i] = qEnvironmentVariableIsSet(variables[i]);
        m_saved[i] = qgetenv(variables[i]);
    }
    QDir().mkpath(configHome());
    QDir().mkpath(documents());
    qputenv("HOME", QFile::encodeName(path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    DefaultsStore::resetStandard();
}

TempHome::~TempHome() {
    DefaultsStore::resetStandard();
    for (int i = 0; i < 2; ++i) {
        if (m_had[i])
            qputenv(variables[i], m_saved[i]);
        else
            qunsetenv(variables[i]);
    }
}
