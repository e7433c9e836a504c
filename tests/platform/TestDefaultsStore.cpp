#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class DefaultsStoreTest : public ::testing::Test {
protected:
    TempHome home;
    QString path = home.defaultsPath();
};

TEST_F(DefaultsStoreTest, RegisteredDefaultsAnswerAndAreNeverWritten) {
    DefaultsStore store(path);
    store.registerDefaults({{"Flag", true}, {"Count", 7}, {"Ratio", 0.5}, {"Name", QStringLiteral("x")}});
    EXPECT_TRUE(store.boolForKey("Flag"));
    EXPECT_EQ(store.integerForKey("Count"), 7);
    EXPECT_DOUBLE_EQ(store.floatForKey("Ratio"), 0.5);
    EXPECT_EQ(store.stringForKey("Name"), "x");
    EXPECT_FALSE(store.object("Missing").isValid());
    EXPECT_FALSE(store.boolForKey("Missing"));
    EXPECT_EQ(store.integerForKey("Missing"), 0);

    // Registering again replaces; flushing with nothing written leaves no file.
    store.registerDefaults({{"Count", 9}});
    EXPECT_EQ(store.integerForKey("Count"), 9);
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DefaultsStoreTest, WrittenValuesWinAcrossARestart) {
    {
        DefaultsStore store(path);
        store.registerDefaults({{"Count", 7}});
        store.setInteger("Count", 3);
        ASSERT_TRUE(store.flush());
    }
    DefaultsStore again(path);
    again.registerDefaults({{"Count", 100}});
    EXPECT_EQ(again.integerForKey("Count"), 3);
    EXPECT_TRUE(again.hasWrittenValue("Count"));
}

TEST_F(DefaultsStoreTest, EveryValueTypeSurvivesTheFileExactly) {
    DefaultsRecord entry{{"Address", QStringLiteral("http://a/")},
                         {"Validate", true},
                         {"Name", QStringLiteral("名前 \"q\"\n")}};
    DefaultsRecord reversed{{"Zeta", 1}, {"Alpha", 2}};
    const QVariantList floats{1.0, 2.25, 1e-9};
    const QByteArray bytes("\x00\x01\xff colour", 10);
    const QString surrogates = QStringLiteral("emoji 😀 and lone ") + QChar(0xD800);
    {
        DefaultsStore store(path);
        store.setObject("Entries", QVariantList{toVariant(entry), toVariant(reversed)});
        store.setObject("Widths", floats);
        store.setObject("Colour", bytes);
        store.setObject("Text", surrogates);
        store.setInteger("Big", 9007199254740993LL);
        store.setFloat("Whole", 3.0);
        store.setBool("Off", false);
        ASSERT_TRUE(store.flush());
    }
    DefaultsStore again(path);
    const QVariantList entries = again.object("Entries").toList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(toRecord(entries[0]), entry);
    EXPECT_EQ(toRecord(entries[1]).keys(), QStringList({"Zeta", "Alpha"}));
    EXPECT_EQ(again.object("Widths").toList(), floats);
    EXPECT_EQ(again.object("Colour").toByteArray(), bytes);
    EXPECT_EQ(again.object("Colour").metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(again.stringForKey("Text"), surrogates);
    EXPECT_EQ(again.integerForKey("Big"), 9007199254740993LL);
    EXPECT_EQ(again.object("Whole").metaType().id(), QMetaType::Double);
    EXPECT_EQ(again.object("Off").metaType().id(), QMetaType::Bool);
}

TEST_F(DefaultsStoreTest, ARecordLackingAKeyReadsItAsNone) {
    DefaultsStore store(path);
    store.setObject("List", QVariantList{toVariant(DefaultsRecord{{"Address", QStringLiteral("a")}})});
    ASSERT_TRUE(store.flush());
    DefaultsStore again(path);
    const DefaultsRecord r = toRecord(again.object("List").toList().value(0));
    EXPECT_EQ(r.value("Address").toString(), "a");
    EXPECT_FALSE(r.value("Name").isValid());
}

TEST_F(DefaultsStoreTest, CorruptFileIsMovedAsideAndDefaultsAnswer) {
    writeAll(path, "{\"Count\": 3, broken");
    SystemLog::Capture log;
    DefaultsStore store(path);
    store.registerDefaults({{"Count", 7}});
    EXPECT_EQ(store.integerForKey("Count"), 7);
    EXPECT_FALSE(QFile::exists(path));
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"defaults.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + "/" + aside[0]), "{\"Count\": 3, broken");
    EXPECT_TRUE(log.contains("does not parse"));

    // The next write starts a fresh file and leaves the moved-aside one alone.
    store.setInteger("Count", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(DefaultsStore(path).integerForKey("Count"), 4);
}

TEST_F(DefaultsStoreTest, UnreadableFileIsMovedAsideNotOverwritten) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads anything";
    writeAll(path, "{\"Count\": 3}");
    chmod(QFile::encodeName(path).constData(), 0);
    SystemLog::Capture log;
    DefaultsStore store(path);
    store.registerDefaults({{"Count", 7}});
    EXPECT_EQ(store.integerForKey("Count"), 7);
    EXPECT_TRUE(log.contains("cannot be read"));
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList aside = QDir(folder).entryList({"defaults.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    chmod(QFile::encodeName(folder + "/" + aside[0]).constData(), 0600);
    EXPECT_EQ(readAll(folder + "/" + aside[0]), "{\"Count\": 3}");

    store.setInteger("Count", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(DefaultsStore(path).integerForKey("Count"), 4);
}

TEST_F(DefaultsStoreTest, ACorruptFileThatCannotBeMovedAsideIsNeverOverwritten) {
    Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(15, 30, 0), Qt::LocalTime));
    writeAll(path, "{broken");
    // Every name it could move to is taken.
    const QString base = path + ".corrupt-20261218-153000";
    QDir().mkpath(base);
    for (int n = 1; n < 10; ++n)
        QDir().mkpath(base + "-" + QString::number(n));
    SystemLog::Capture log;
    {
        DefaultsStore store(path);
        EXPECT_TRUE(log.contains("cannot be moved aside"));
        store.setInteger("Count", 4);
        EXPECT_FALSE(store.flush());
        EXPECT_TRUE(log.contains("DefaultsStore::flush:"));
        EXPECT_EQ(store.integerForKey("Count"), 4);  // kept for the rest of the run
    }
    EXPECT_EQ(readAll(path), "{broken");

    // With a free name the next start moves it aside after all.
    QDir(base).removeRecursively();
    DefaultsStore later(path);
    Clock::reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readAll(base), "{broken");
}

TEST_F(DefaultsStoreTest, NotAnObjectCountsAsCorrupt) {
    for (const QByteArray& content :
         {QByteArray("[1, 2]"), QByteArray(""), QByteArray("{\"a\": \"\\u12\"}")}) {
        writeAll(path, content);
        DefaultsStore store(path);
        EXPECT_FALSE(QFile::exists(path)) << content.constData();
        for (const QString& f : QDir(QFileInfo(path).absolutePath()).entryList({"defaults.json.corrupt-*"}))
            QFile::remove(QFileInfo(path).absolutePath() + "/" + f);
    }
}

TEST_F(DefaultsStoreTest, UnwritableFolderGivesALogLineNotACrash) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    const QString folder = home.path() + "/locked";
    QDir().mkpath(folder);
    chmod(QFile::encodeName(folder).constData(), 0500);
    SystemLog::Capture log;
    DefaultsStore store(folder + "/defaults.json");
    store.setBool("Flag", true);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(log.contains("DefaultsStore::flush"));
    EXPECT_TRUE(store.boolForKey("Flag"));
    chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST_F(DefaultsStoreTest, FolderThatIsAFileGivesALogLine) {
    writeAll(home.path() + "/plain", "x");
    SystemLog::Capture log;
    DefaultsStore store(home.path() + "/plain/defaults.json");
    store.setBool("Flag", true);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(log.contains("DefaultsStore::flush"));
}

TEST_F(DefaultsStoreTest, ConcurrentWritersLeaveTheNewestCompleteFile) {
    DefaultsStore store(path);
    constexpr int threads = 4, writes = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&store, t] {
            for (int i = 0; i < writes; ++i) {
                store.setInteger(QStringLiteral("Thread%1").arg(t), i);
                store.flush();
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // No flush after the joins: a thread whose older snapshot landed last would show here.
    DefaultsStore again(path);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(again.integerForKey(QStringLiteral("Thread%1").arg(t)), writes - 1);
    ASSERT_TRUE(store.flush());
    // No temporary files are left behind.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST_F(DefaultsStoreTest, StandardStoreFollowsXdgConfigHome) {
    EXPECT_EQ(DefaultsStore::standardPath(), path);
    DefaultsStore::standard().setBool("Flag", true);
    ASSERT_TRUE(DefaultsStore::standard().flush());
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
