/*
 * Checks that RuntimeDirectory::ensure fills an unset XDG_RUNTIME_DIR with a private folder, and
 * leaves the variable alone when it is set or the folder cannot be accepted. The environment
 * belongs to the whole process, so SetUp clears the variable and points TMPDIR at a temporary
 * folder, and TearDown unsets both.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/RuntimeDirectory.h"

namespace {

class RuntimeDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        qunsetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    QTemporaryDir temp;
};

TEST_F(RuntimeDirectoryTest, MakesAPrivateFolderWhenNoneIsSet) {
    RuntimeDirectory::ensure();
    const QString path = RuntimeDirectory::fallbackPath();
    ASSERT_TRUE(path.startsWith(temp.path()));
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RuntimeDirectoryTest, LeavesASetFolderAlone) {
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    RuntimeDirectory::ensure();
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), "/run/user/4242");
    EXPECT_FALSE(QFile::exists(RuntimeDirectory::fallbackPath()));
}

TEST_F(RuntimeDirectoryTest, RefusesAFolderOthersCanEnterOrALink) {
    const QByteArray path = QFile::encodeName(RuntimeDirectory::fallbackPath());
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "open folder");
        // The second round needs the same path free again, or symlink would fail on the folder
        // left by the first. This removes the temporary folder too, hence the mkpath.
        QDir(temp.path()).removeRecursively();
        QDir().mkpath(temp.path());
        if (link) {
            const QByteArray target = QFile::encodeName(temp.filePath(QStringLiteral("elsewhere")));
            // The target is itself private, so being reached through a link is the only ground for
            // refusal.
            ASSERT_EQ(::mkdir(target.constData(), 0700), 0);
            ASSERT_EQ(::symlink(target.constData(), path.constData()), 0);
        } else {
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
            ASSERT_EQ(::chmod(path.constData(), 0755), 0);
        }
        qunsetenv("XDG_RUNTIME_DIR");
        RuntimeDirectory::ensure();
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
    }
}

}  // namespace
