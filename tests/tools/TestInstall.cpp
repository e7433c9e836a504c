#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
    const ProgramRun install =
        runProgram(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(ORVANTA_BINARY_DIR),
                                             QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out) << qPrintable(install.err);

    const QString data = prefix.filePath(QStringLiteral("share/orvantarss"));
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

}  // namespace
