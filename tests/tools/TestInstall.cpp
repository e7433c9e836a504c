#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/ShiftJis.h"
#include "support/MarkedFont.h"
#include "support/ProgramRun.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // Two unreadable files would compare equal as empty arrays; this check is what fails the test
    // then.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

TEST(Install, FontFilesLandWhereTheInstalledProgramsLookForThem) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const ProgramRun install =
        runProgram(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(ORVANTA_BINARY_DIR),
                                             QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out) << qPrintable(install.err);

    const QString data = prefix.filePath(QStringLiteral("share/orvantarss"));
    EXPECT_EQ(readAll(data + QStringLiteral("/Information.txt")),
              readAll(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/Information.txt")));
    // The default information file: a title and messages in clean CP932, no empty last line.
    const QStringList information =
        ShiftJis::decode(readAll(data + QStringLiteral("/Information.txt"))).split(QLatin1Char('\n'));
    EXPECT_GE(information.size(), 3);
    EXPECT_FALSE(information.join(QString()).contains(QChar(0xfffd)));
    EXPECT_FALSE(information.last().isEmpty());
    for (const char* name : {"SHNHN16.FNT", "shnmk16.fnt", "translations/orvantarss_ja.qm"}) {
        const QString file = QString::fromLatin1(name);
        EXPECT_EQ(readAll(data + QLatin1Char('/') + file),
                  readAll(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/") + file))
            << name;
    }

    ASSERT_TRUE(markHalfWidthA(data));

    const ProgramRun render = renderA(prefix.filePath(QStringLiteral("bin/orvanta-render")));
    ASSERT_EQ(render.exitCode, 0) << qPrintable(render.err);
    EXPECT_EQ(render.out.toStdString(), markedARender().toStdString());
}

// The service recipe of the README: install under ~/.local, where the user manager finds the unit.
TEST(Install, TheUserUnitLandsWhereTheUserManagerLooksAndVerifies) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString prefix = home.filePath(QStringLiteral(".local"));
    const ProgramRun install =
        runProgram(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(ORVANTA_BINARY_DIR),
                                             QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out) << qPrintable(install.err);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        environment.remove(QString::fromLatin1(name));
    // The manager verify starts wants a runtime folder of its own.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("run")));
    ASSERT_TRUE(QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

    const QString unitFolder = prefix + QStringLiteral("/share/systemd/user");
    const ProgramRun paths =
        runProgram(analyze, {QStringLiteral("--user"), QStringLiteral("unit-paths")}, environment);
    ASSERT_EQ(paths.exitCode, 0) << qPrintable(paths.err);
    EXPECT_TRUE(paths.lines().contains(unitFolder)) << qPrintable(paths.out);

    const QString unitPath = unitFolder + QStringLiteral("/orvanta-rss.service");
    const QByteArray unit = readAll(unitPath);
    // It starts the installed program of this prefix.
    EXPECT_TRUE(unit.contains("\nExecStart=" + prefix.toUtf8() + "/bin/orvanta-rss --headless\n"))
        << unit.constData();
    // A user manager has no network.target: ordering after it would promise what it cannot keep.
    EXPECT_FALSE(unit.contains("network.target")) << unit.constData();
    // A key the manager does not know is only a line on stderr, so a clean run has none.
    const ProgramRun verify = runProgram(
        analyze, {QStringLiteral("--user"), QStringLiteral("verify"), QStringLiteral("--man=no"), unitPath},
        environment);
    EXPECT_EQ(verify.exitCode, 0) << qPrintable(verify.err);
    EXPECT_EQ(verify.err.trimmed(), QString());
}

}  // namespace
