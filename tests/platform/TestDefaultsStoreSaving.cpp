#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <csignal>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "DefaultsStoreFixture.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SystemLog.h"
#include "support/FakeClock.h"

// Saving: what is written when, coalescing, the message list's own file, and kills mid-save.

namespace {

TEST_F(DefaultsStoreTest, SettingTheStoredValueWritesNothing) {
    const DefaultsRecord entry{{"Address", QStringLiteral("http://a/")}, {"Validate", true}};
    DefaultsStore store(path);
    store.setBool("Flag", true);
    store.setInteger("Count", 1);
    store.setObject("Name", QStringLiteral("名前"));
    store.setObject("Widths", QVariantList{1.0, 2.5});
    store.setObject("Entries", QVariantList{toVariant(entry)});
    ASSERT_TRUE(store.flush());
    FolderWatch watch(folder);
    QSignalSpy changed(&store, &DefaultsStore::valueChanged);

    store.setBool("Flag", true);
    store.setInteger("Count", 1);
    store.setObject("Name", QStringLiteral("名前"));
    store.setObject("Widths", QVariantList{1.0, 2.5});
    store.setObject("Entries", QVariantList{toVariant(DefaultsRecord{entry})});
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(watch.arrivals(), QStringList());

    // What the file would spell differently is a change: 1.0 for 1, -0.0 for 0.0.
    store.setFloat("Count", 1.0);
    store.setObject("Widths", QVariantList{-0.0, 2.5});
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(watch.arrivals(), QStringList{"defaults.json"});
    EXPECT_TRUE(readAll(path).contains("\"Count\": 1.0"));
}

TEST_F(DefaultsStoreTest, ChangesWithinTheDelayBecomeOneWrite) {
    FolderWatch watch(folder);
    {
        DefaultsStore store(path);
        store.setSaveDelay(std::chrono::hours(1));
        for (int i = 0; i < 100; ++i)
            store.setInteger(QStringLiteral("Key%1").arg(i % 10), i);
        EXPECT_FALSE(QFile::exists(path)) << "nothing before the delay is over";
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(watch.arrivals(), QStringList{"defaults.json"});
        EXPECT_EQ(DefaultsStore(path).integerForKey("Key9"), 99);
    }
    // With the usual delay the writer saves by itself, once for everything set in one go.
    DefaultsStore store(path);
    for (int i = 0; i < 100; ++i)
        store.setInteger(QStringLiteral("Key%1").arg(i % 10), 1000 + i);
    EXPECT_EQ(watch.arrivals(std::chrono::seconds(30)), QStringList{"defaults.json"});
    EXPECT_EQ(DefaultsStore(path).integerForKey("Key9"), 1099);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(watch.arrivals(), QStringList());
}

TEST_F(DefaultsStoreTest, TheWriteComesHalfASecondAfterTheFirstChangeOnTheClock) {
    using namespace std::chrono_literals;
    FolderWatch watch(folder);
    const FakeClock clock;
    DefaultsStore store(path);
    store.setInteger("Key", 1);
    clock.advance(300ms);
    store.setInteger("Key", 2);  // within the delay: it goes with the first, and moves nothing
    clock.advance(199ms);
    // The writer can leave its sleep only once the clock has passed the first change's half second.
    ASSERT_TRUE(Clock::waitForSleepers(1, 10s));
    EXPECT_FALSE(QFile::exists(path));
    clock.advance(1ms);
    EXPECT_EQ(watch.arrivals(30s), QStringList{"defaults.json"});
    EXPECT_EQ(DefaultsStore(path).integerForKey("Key"), 2);
    EXPECT_EQ(watch.arrivals(), QStringList());
}

TEST_F(DefaultsStoreTest, APreferenceChangeLeavesTheMessageFileAlone) {
    FolderWatch watch(folder);
    DefaultsStore store(path);
    store.setObject("LastRSSMessages", QVariantList{toVariant(DefaultsRecord{{"HeadlineString", "h"}})});
    store.setInteger("OlderHours", 48);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(watch.arrivals(), QStringList({"messages.json", "defaults.json"}));
    store.setInteger("OlderHours", 24);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(watch.arrivals(), QStringList{"defaults.json"});
    EXPECT_FALSE(readAll(path).contains("LastRSSMessages"));
    EXPECT_EQ(DefaultsStore(path).object("LastRSSMessages").toList().size(), 1);
}

// kill -9 while the writer saves over and over: each file is the old one or the new one, whole.
TEST_F(DefaultsStoreTest, AKillAtAnyMomentLeavesEachFileWhole) {
    const QString messages = folder + "/messages.json";
    for (const int saves : {1, 2, 5, 11, 23, 47}) {
        SCOPED_TRACE(saves);
        FolderWatch watch(folder);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Changes as fast as they come, saves as fast as the disk takes them.
            DefaultsStore store(path);
            store.setSaveDelay(std::chrono::milliseconds(0));
            for (qint64 i = 1; i < 10'000'000; ++i) {
                QVariantList list;
                for (int k = 0; k < 200; ++k)
                    list.append(toVariant(DefaultsRecord{{"HeadlineString", QString::number(i)}, {"N", k}}));
                store.setInteger("Before", i);
                store.setObject("LastRSSMessages", list);
                store.setObject("Text", QString(int(i % 4000), u'x'));
                store.setInteger("After", i);
            }
            _exit(0);
        }
        int seen = 0;
        for (int wait = 0; seen < saves && wait < 300; ++wait)
            seen += int(watch.arrivals(std::chrono::milliseconds(100)).count("defaults.json"));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_GE(seen, saves);

        const auto own = DefaultsStore::parse(readAll(path));
        ASSERT_TRUE(own) << "defaults.json is torn";
        const qint64 after = own->value("After").toLongLong();
        const qint64 before = own->value("Before").toLongLong();
        EXPECT_TRUE(after == before || after == before - 1) << before << " " << after;
        const auto list = DefaultsStore::parse(readAll(messages));
        if (QFile::exists(messages)) {
            ASSERT_TRUE(list) << "messages.json is torn";
            const QVariantList entries = list->value("LastRSSMessages").toList();
            ASSERT_EQ(entries.size(), 200);
            EXPECT_EQ(toRecord(entries.last()).value("HeadlineString"),
                      toRecord(entries.first()).value("HeadlineString"));
        }
        // The next start clears what the killed writer left half done.
        DefaultsStore next(path);
        EXPECT_EQ(next.integerForKey("After"), after);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".json."), QStringList());
    }
}

// A store written before the message list had its own file: read as before, moved over once.
TEST_F(DefaultsStoreTest, TheMessageListOfAnOlderStoreMovesToItsOwnFileOnce) {
    const QByteArray before =
        readAll(QStringLiteral(ORVANTA_TEST_DATA_DIR "/defaults/written-before-the-library.json"));
    const QVariant list = DefaultsStore::parse(before)->value("LastRSSMessages");
    ASSERT_EQ(list.toList().size(), 2);
    writeAll(path, before);
    {
        SystemLog::Capture log;
        DefaultsStore store(path);
        EXPECT_EQ(store.object("LastRSSMessages"), list);
        EXPECT_TRUE(log.contains("LastRSSMessages moves from"));
    }  // saved on the way out, as at quit
    EXPECT_EQ(DefaultsStore::parse(readAll(folder + "/messages.json"))->value("LastRSSMessages"), list);
    EXPECT_FALSE(readAll(path).contains("LastRSSMessages"));

    SystemLog::Capture log;
    DefaultsStore again(path);
    EXPECT_EQ(again.object("LastRSSMessages"), list);
    EXPECT_EQ(again.integerForKey("OlderHours"), 72);
    EXPECT_FALSE(log.contains("moves from"));
}

// Until the message file holds the list, the store keeps it: a list is never in neither file.
TEST_F(DefaultsStoreTest, AMessageFileThatCannotBeWrittenLeavesTheListInTheStore) {
    const QVariantList list{toVariant(DefaultsRecord{{"HeadlineString", "kept"}})};
    writeAll(path, DefaultsStore::serialize({{"Count", 1}, {"LastRSSMessages", list}}));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/messages.json").constData(), 0600), 0);
    {
        DefaultsStore store(path);
        store.setInteger("Count", 2);
        EXPECT_FALSE(store.flush());
    }
    const auto stored = DefaultsStore::parse(readAll(path));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("Count"), QVariant(qint64(2)));
    EXPECT_EQ(stored->value("LastRSSMessages"), QVariant(list));
}

// Both files hold a list after a move-over cut short (the message file was written first) or
// after an older version ran again: the newer file has the newer list.
TEST_F(DefaultsStoreTest, WhenBothFilesHoldAMessageListTheNewerFileWins) {
    const auto listOf = [](const char* headline) {
        return QVariantList{toVariant(DefaultsRecord{{"HeadlineString", QString::fromLatin1(headline)}})};
    };
    const auto age = [](const QString& file, int secondsAgo) {
        const timespec now{time(nullptr) - secondsAgo, 0};
        const timespec times[2] = {now, now};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    const QString messages = folder + "/messages.json";
    for (const bool storeIsNewer : {true, false}) {
        SCOPED_TRACE(storeIsNewer ? "the store is newer" : "the message file is newer");
        writeAll(path, DefaultsStore::serialize({{"Count", 1}, {"LastRSSMessages", listOf("in the store")}}));
        writeAll(messages, DefaultsStore::serialize({{"LastRSSMessages", listOf("apart")}}));
        age(path, storeIsNewer ? 10 : 20);
        age(messages, storeIsNewer ? 20 : 10);
        {
            DefaultsStore store(path);
            EXPECT_EQ(store.object("LastRSSMessages"), listOf(storeIsNewer ? "in the store" : "apart"));
        }
        DefaultsStore again(path);
        EXPECT_EQ(again.object("LastRSSMessages"), listOf(storeIsNewer ? "in the store" : "apart"));
        EXPECT_EQ(again.integerForKey("Count"), 1);
        EXPECT_FALSE(readAll(path).contains("LastRSSMessages"));
    }
}

}  // namespace
