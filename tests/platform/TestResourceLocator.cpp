/*
 * Checks where the resource directory comes from: the environment variable when it has a value,
 * otherwise the directory compiled in from the build. The variable belongs to the whole process,
 * so each test creates an EnvironmentGuard before changing it, and the guard's destructor puts the
 * old state back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/ResourceLocator.h"

namespace {

// Restores the variable the test run sets for every test.
class EnvironmentGuard {
public:
    EnvironmentGuard() : m_had(qEnvironmentVariableIsSet(kName)), m_value(qgetenv(kName)) {}
    ~EnvironmentGuard() {
        if (m_had)
            qputenv(kName, m_value);
        else
            qunsetenv(kName);
    }
    static constexpr const char* kName = "ORVANTA_RESOURCE_DIR";

private:
    bool m_had;
    QByteArray m_value;
};

TEST(ResourceLocator, EnvironmentWins) {
    EnvironmentGuard guard;
    QTemporaryDir dir;
    // The added slash makes the next check show that the directory is cleaned: "/tmp/x/" has to
    // come back as "/tmp/x".
    qputenv(EnvironmentGuard::kName, dir.path().toLocal8Bit() + "/");
    EXPECT_EQ(ResourceLocator::directory(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(ResourceLocator::path(QStringLiteral("shnmk16.fnt")),
              dir.path() + QStringLiteral("/shnmk16.fnt"));
}

TEST(ResourceLocator, BuildTreeWithoutTheEnvironment) {
    EnvironmentGuard guard;
    qunsetenv(EnvironmentGuard::kName);
    EXPECT_EQ(ResourceLocator::directory(), QDir::cleanPath(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR)));
    // An empty value counts as unset.
    qputenv(EnvironmentGuard::kName, "");
    EXPECT_EQ(ResourceLocator::directory(), QDir::cleanPath(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR)));
}

}  // namespace
