#include "support/TempHome.h"

#include <QDir>

#include "platform/DefaultsStore.h"

namespace {
const char* const variables[3] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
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
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(documents()));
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
