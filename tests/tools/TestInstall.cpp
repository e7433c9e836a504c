#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/ShiftJis.h"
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
    // The user unit starts the installed program of this prefix.
    const QByteArray unit = readAll(prefix.filePath(QStringLiteral("lib/systemd/user/orvanta-rss.service")));
    EXPECT_TRUE(unit.contains("\nExecStart=" + prefix.filePath(QStringLiteral("bin/orvanta-rss")).toUtf8() +
                              " --headless\n"))
        << unit.constData();
    EXPECT_EQ(readAll(data + QStringLiteral("/Information.txt")),
              readAll(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/Information.txt")));
    // The default information file: a title and messages in clean CP932, no empty last line.
    const QStringList information =
        ShiftJis::decode(readAll(data + QStringLiteral("/Information.txt"))).split(QLatin1Char('\n'));
    EXPECT_GE(information.size(), 3);
    EXPECT_FALSE(information.join(QString()).contains(QChar(0xfffd)));
    EXPECT_FALSE(information.last().isEmpty());
    for (const char* name : {"SHNHN16.FNT", "shnmk16.fnt"}) {
        const QString file = QString::fromLatin1(name);
        EXPECT_EQ(readAll(data + QLatin1Char('/') + file),
                  readAll(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/") + file))
            << name;
    }

    // Mark the installed "A" so the output shows which copy the installed tool read.
    QByteArray halfWidth = readAll(data + QStringLiteral("/SHNHN16.FNT"));
    ASSERT_GE(halfWidth.size(), 17 + 256 * 16);
    halfWidth.replace(17 + 'A' * 16, 16, QByteArray(16, '\xff'));
    QFile marked(data + QStringLiteral("/SHNHN16.FNT"));
    ASSERT_TRUE(marked.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(marked.write(halfWidth), halfWidth.size());
    marked.close();

    environment.remove(QStringLiteral("ORVANTA_RESOURCE_DIR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun render = runProgram(prefix.filePath(QStringLiteral("bin/orvanta-render")),
                                         {QStringLiteral("--fontx"), QStringLiteral("A")}, environment);
    ASSERT_EQ(render.exitCode, 0) << qPrintable(render.err);
    QString expected;
    for (int row = 0; row < 16; ++row)
        expected += QStringLiteral("oooooooo\n");
    expected += QStringLiteral("width 8\n");
    EXPECT_EQ(render.out.toStdString(), expected.toStdString());
}

}  // namespace
