/*
 * Installs the built tree into a temporary prefix with cmake, then checks that the files arrive
 * unchanged and that the renderer there uses them. The order matters: the data files are compared
 * with the build's copies first, because marking the font afterwards changes the installed one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
    // The user unit starts the installed program of this prefix.
    const QByteArray unit = readAll(prefix.filePath(QStringLiteral("lib/systemd/user/orvanta-rss.service")));
    // The newlines at both ends pin the whole line, so a further argument or another prefix fails.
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
    // split keeps empty parts: "a\nb\n" gives "a", "b" and "", so a closing newline in the file
    // shows up here.
    EXPECT_FALSE(information.last().isEmpty());
    for (const char* name : {"SHNHN16.FNT", "shnmk16.fnt", "translations/orvantarss_ja.qm"}) {
        const QString file = QString::fromLatin1(name);
        EXPECT_EQ(readAll(data + QLatin1Char('/') + file),
                  readAll(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/") + file))
            << name;
    }

    // From here on the installed font differs from the build's copy, and the expected output is
    // that of the marked font.
    ASSERT_TRUE(markHalfWidthA(data));

    const ProgramRun render = renderA(prefix.filePath(QStringLiteral("bin/orvanta-render")));
    ASSERT_EQ(render.exitCode, 0) << qPrintable(render.err);
    EXPECT_EQ(render.out.toStdString(), markedARender().toStdString());
}

}  // namespace
