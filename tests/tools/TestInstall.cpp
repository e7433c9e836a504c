#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/MarkedFont.h"
#include "support/ProgramRun.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

TEST(Install, FontFilesLandWhereTheInstalledProgramsLookForThem) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const ProgramRun install = runProgram(QStringLiteral("cmake"),
                                          {QStringLiteral("--install"), QStringLiteral(ORVANTA_BINARY_DIR),
                                           QStringLiteral("--prefix"), prefix.path()},
                                          environment);
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out) << qPrintable(install.err);

    const QString data = prefix.filePath(QStringLiteral("share/orvantarss"));
    for (const char* name : {"SHNHN16.FNT", "shnmk16.fnt"}) {
        const QString file = QString::fromLatin1(name);
        EXPECT_EQ(readAll(data + QLatin1Char('/') + file),
                  readAll(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/") + file))
            << name;
    }

    ASSERT_TRUE(markHalfWidthA(data));

    environment.remove(QStringLiteral("ORVANTA_RESOURCE_DIR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun render = runProgram(prefix.filePath(QStringLiteral("bin/orvanta-render")),
                                         {QStringLiteral("--fontx"), QStringLiteral("A")}, environment);
    ASSERT_EQ(render.exitCode, 0) << qPrintable(render.err);
    EXPECT_EQ(render.out.toStdString(), markedARender().toStdString());
}

}  // namespace
