/*
 * Runs DefaultsStore against real files in a fresh home and checks both its answers and what it
 * leaves on disk. The usual path is to set values, flush, and read them through a second store on
 * the same path, so that memory cannot stand in for the file. Loading happens in the constructor,
 * so a bad file is planted and a log capture started before the store is built; save faults are
 * planted between a set and the flush. Tests that change the clock, a signal or a process limit
 * put it back themselves.
 */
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

namespace {

// Registered values are a layer under the written ones: they answer reads but give a flush nothing
// to save.
TEST_F(DefaultsStoreTest, RegisteredDefaultsAnswerAndAreNeverWritten) {
    DefaultsStore store(path);
    store.registerDefaults({{"Flag", true}, {"Count", 7}, {"Ratio", 0.5}, {"Name", QStringLiteral("x")}});
    EXPECT_TRUE(store.boolForKey("Flag"));
    EXPECT_EQ(store.integerForKey("Count"), 7);
    EXPECT_DOUBLE_EQ(store.floatForKey("Ratio"), 0.5);
    EXPECT_EQ(store.stringForKey("Name"), "x");
    // For an unknown key object() gives an invalid QVariant while the typed getters give false or
    // 0, so only object() tells a missing value from a zero one.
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
        // The inner scope ends this store before the next one opens the file, as a restart would.
        DefaultsStore store(path);
        store.registerDefaults({{"Count", 7}});
        store.setInteger("Count", 3);
        ASSERT_TRUE(store.flush());
    }
    DefaultsStore again(path);
    // Registering after the load must not cover the loaded value: 3 from the file wins over 100.
    again.registerDefaults({{"Count", 100}});
    EXPECT_EQ(again.integerForKey("Count"), 3);
    EXPECT_TRUE(again.hasWrittenValue("Count"));
}

TEST_F(DefaultsStoreTest, EveryValueTypeSurvivesTheFileExactly) {
    DefaultsRecord entry{{"Address", QStringLiteral("http://a/")},
                         {"Validate", true},
                         {"Name", QStringLiteral("名前 \"q\"\n")}};
    // The keys are out of alphabetical order on purpose: a detour through a sorted map would bring
    // them back as Alpha, Zeta.
    DefaultsRecord reversed{{"Zeta", 1}, {"Alpha", 2}};
    const QVariantList floats{1.0, 2.25, 1e-9};
    // The length is given because the first byte is zero, at which a plain C string would end:
    // three raw bytes, a space and six letters make 10.
    const QByteArray bytes("\x00\x01\xff colour", 10);
    const QString surrogates = QStringLiteral("emoji 😀 and 𠮷");
    {
        DefaultsStore store(path);
        store.setObject("Entries", QVariantList{toVariant(entry), toVariant(reversed)});
        store.setObject("Widths", floats);
        store.setObject("Colour", bytes);
        store.setObject("Text", surrogates);
        // This is 2^53 + 1, the first whole number a double cannot hold; a reader that went
        // through double would answer 9007199254740992.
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
    // 3.0 needs its fraction in the file: written as a bare 3 it would be read back as an integer.
    EXPECT_EQ(again.object("Whole").metaType().id(), QMetaType::Double);
    EXPECT_EQ(again.object("Off").metaType().id(), QMetaType::Bool);
}

// Files that earlier versions wrote read the same and are written back byte for byte.
TEST_F(DefaultsStoreTest, AFileFromBeforeTheLibraryIsWrittenBackByteForByte) {
    const QByteArray before =
        readAll(QStringLiteral(ORVANTA_TEST_DATA_DIR "/defaults/written-before-the-library.json"));
    // readAll answers empty bytes for a file it cannot open, so a missing data file has to stop
    // the test here.
    ASSERT_FALSE(before.isEmpty());
    writeAll(path, before);
    DefaultsStore store(path);
    // 2147483648 is one more than an int holds, so the value must stay 64 bits wide from the file
    // to the caller.
    EXPECT_EQ(store.object("Wide"), QVariant(qint64(2147483648LL)));
    EXPECT_EQ(store.object("Smallest"), QVariant(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(store.object("Tenth"), QVariant(0.1));
    EXPECT_EQ(store.object("Tiny"), QVariant(1e-9));
    EXPECT_EQ(store.object("MSGRowHeight").metaType().id(), QMetaType::Double);
    EXPECT_EQ(store.object("Binary"), QVariant(QByteArray("\x00\x01\x7f\x80\xff\"\\", 7)));
    EXPECT_EQ(store.stringForKey("Astral"), QStringLiteral("😀 𠮷野家"));
    EXPECT_TRUE(store.stringForKey("Escapes").contains(
        QStringLiteral("bs \b ff \f bell \a unit \x1f del \x7f nul ") + QChar(0)));
    EXPECT_EQ(store.integerForKey(QStringLiteral("Key \"quoted\"\n改行")), 1);
    const DefaultsRecord nested = toRecord(store.object("Nested"));
    EXPECT_EQ(nested.keys(), QStringList({"Zeta", "Alpha"}));
    EXPECT_EQ(toRecord(nested.value("Zeta")).value("List").toList().size(), 5);
    // A null in a list keeps its place as an invalid QVariant; dropping it would shift the entries
    // after it.
    EXPECT_FALSE(store.object("ListWithNull").toList().at(1).isValid());

    ASSERT_EQ(store.object("LastRSSMessages").toList().size(), 2);
    // No value is set in this test, yet after this flush the message list must be gone from path
    // and stand in messagesFilePath().
    ASSERT_TRUE(store.flush());
    // The message list has moved to a file of its own; everything else is as it was.
    const qsizetype from = before.indexOf("  \"LastRSSMessages\": [");
    // The 6 is the length of the searched text: newline, two spaces, bracket, comma, newline. The
    // cut thus runs from the start of the list's first line to the start of the next key's line.
    const qsizetype to = before.indexOf("\n  ],\n", from) + 6;
    ASSERT_GT(from, 0);
    EXPECT_EQ(readAll(path), before.left(from) + before.mid(to));
    const auto old = DefaultsStore::parse(before);
    ASSERT_TRUE(old);
    // The second file is a whole document too: one record with the list under its old key.
    EXPECT_EQ(readAll(store.messagesFilePath()),
              DefaultsStore::serialize({{"LastRSSMessages", old->value("LastRSSMessages")}}));

    // Parsing and writing alone, with no store between, must give back each byte, the message list
    // included.
    EXPECT_EQ(DefaultsStore::serialize(*old), before);
}

TEST_F(DefaultsStoreTest, OneLineFormKeepsTheSameSpelling) {
    const DefaultsRecord record{{"HeadlineString", QStringLiteral("「速報」 \"q\" 😀\n")},
                                {"Count", 3},
                                {"Ratio", 2.0},
                                {"Colour", QByteArray("\x01\xff", 2)},
                                {"List", QVariantList{true, QVariant(), QVariantList{}}},
                                {"Empty", toVariant(DefaultsRecord{})}};
    EXPECT_EQ(
        DefaultsStore::serializeLine(record),
        QByteArray("{\"HeadlineString\":\"「速報」 \\\"q\\\" \\ud83d\\ude00\\n\",\"Count\":3,\"Ratio\":2.0,"
                   "\"Colour\":{\"$bytes\": \"Af8=\"},\"List\":[true,null,[]],\"Empty\":{}}"));
    EXPECT_EQ(DefaultsStore::parse(DefaultsStore::serializeLine(record)), record);
}

// No Unicode text holds a lone surrogate: the writer keeps its old spelling, the reader answers
// U+FFFD for it and keeps the rest of the file.
TEST_F(DefaultsStoreTest, ALoneSurrogateReadsAsTheReplacementCharacter) {
    {
        DefaultsStore store(path);
        // A QString is a row of UTF-16 units and takes half a pair without complaint, so such text
        // can reach the writer.
        store.setObject("Text", QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" end"));
        store.setInteger("Count", 3);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_TRUE(readAll(path).contains("\"lone \\ud800 end\""));
    DefaultsStore again(path);
    EXPECT_EQ(again.stringForKey("Text"), QStringLiteral("lone \uFFFD end"));
    EXPECT_EQ(again.integerForKey("Count"), 3);

    const auto low =
        DefaultsStore::parse("{\"a\": \"\\udc00x\", \"b\": \"\\\\ud800\", \"c\": \"\\ud83d\\ude00\"}");
    ASSERT_TRUE(low);
    EXPECT_EQ(low->value("a").toString(), QStringLiteral("\uFFFDx"));
    EXPECT_EQ(low->value("b").toString(), QStringLiteral("\\ud800"));  // an escaped backslash, no escape
    EXPECT_EQ(low->value("c").toString(), QStringLiteral("😀"));
}

TEST_F(DefaultsStoreTest, EverySetAndRemoveOfAWrittenValueIsAnnounced) {
    DefaultsStore store(path);
    // The spy listens before registerDefaults and until after the flush, so the exact list below
    // also shows that neither of them announces anything.
    QSignalSpy spy(&store, &DefaultsStore::valueChanged);
    store.registerDefaults({{"Count", 7}});
    store.setInteger("Count", 3);
    store.setObject("List", QVariantList{1, 2});
    store.removeObject("Count");
    store.removeObject("Missing");        // nothing written: nothing to announce
    store.setObject("List", QVariant());  // none removes
    ASSERT_TRUE(store.flush());
    QStringList keys;
    for (const QList<QVariant>& call : spy)
        keys.append(call.at(0).toString());
    // In order: set Count, set List, remove Count, and List removed by setting an invalid value.
    EXPECT_EQ(keys, QStringList({"Count", "List", "Count", "List"}));
}

// The type of the fallback decides what the field holds, and the range counts for numbers only;
// the text and bool cases pass 0 and 0. The answer has the fallback's type: a stored 1 read for a
// volume comes back as the double 1.0, a stored 24.0 read for hours as the integer 24.
TEST_F(DefaultsStoreTest, CheckedValuesAnswerTheFallbackForWhatTheFieldCannotHold) {
    DefaultsStore store(path);
    const QVariant hours = qint64(72);
    const QVariant volume = 0.5;
    const QVariant name = QStringLiteral("Basso");
    struct Case {
        QVariant stored;
        QVariant fallback;
        double min, max;
        QVariant expected;
        const char* logged;  // nullptr: no line
    };
    const double intMax = std::numeric_limits<int>::max();
    // 1e300 must be caught by the range before any conversion, since turning such a double into an
    // integer is undefined in C++. NaN compares false with both bounds, so only a check that asks
    // for "inside the range" catches it; one that asks for "below or above" lets it through.
    const QList<Case> cases = {
        {qint64(24), hours, 0, intMax, qint64(24), nullptr},
        {qint64(0), hours, 0, intMax, qint64(0), nullptr},
        {qint64(INT_MAX), hours, 0, intMax, qint64(INT_MAX), nullptr},
        {qint64(2147483648LL), hours, 0, intMax, hours, "Key 2147483648 out of range, using 72"},
        {qint64(-1), hours, 0, intMax, hours, "out of range"},
        {qint64(std::numeric_limits<qint64>::max()), hours, 0, intMax, hours, "out of range"},
        {24.0, hours, 0, intMax, qint64(24), nullptr},
        {24.5, hours, 0, intMax, hours, "is not a whole number"},
        {1e300, hours, 0, intMax, hours, "out of range"},
        {QStringLiteral("24"), hours, 0, intMax, hours, "Key is not a number, using 72"},
        {true, hours, 0, intMax, hours, "is not a number"},
        {qint64(1), volume, 0, 1, 1.0, nullptr},
        {0.25, volume, 0, 1, 0.25, nullptr},
        {1.5, volume, 0, 1, volume, "out of range"},
        {std::numeric_limits<double>::quiet_NaN(), volume, 0, 1, volume, "out of range"},
        {QStringLiteral("Glass"), name, 0, 0, QStringLiteral("Glass"), nullptr},
        {QByteArray("Glass"), name, 0, 0, name, "Key has the wrong type, using Basso"},
        {qint64(3), QVariant(true), 0, 0, QVariant(true), "has the wrong type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + " / " + c.fallback.toString().toStdString());
        store.setObject("Key", c.stored);
        // A new capture in each round, begun after the value is set, so only lines from this
        // checkedValue call count.
        SystemLog::Capture log;
        const QVariant got = store.checkedValue("Key", c.fallback, c.min, c.max, "Reader::start");
        EXPECT_EQ(got, c.expected);
        // QVariant compares numbers across types, so 24 and 24.0 would pass as equal above; the
        // type needs a check of its own.
        EXPECT_EQ(got.metaType(), c.expected.metaType());
        if (c.logged)
            EXPECT_TRUE(log.contains(QStringLiteral("Reader::start: Key ")) && log.contains(c.logged))
                << log.lines().join('\n').toStdString();
        else
            EXPECT_TRUE(log.lines().isEmpty());
    }
    // Neither written nor registered: the fallback, without a line.
    store.removeObject("Key");
    SystemLog::Capture log;
    EXPECT_EQ(store.checkedValue("Key", hours, 0, intMax, "Reader::start"), hours);
}

TEST_F(DefaultsStoreTest, ARecordLackingAKeyReadsItAsNone) {
    DefaultsStore store(path);
    store.setObject("List", QVariantList{toVariant(DefaultsRecord{{"Address", QStringLiteral("a")}})});
    ASSERT_TRUE(store.flush());
    DefaultsStore again(path);
    // value(0) gives an invalid QVariant if the list came back empty, so the test fails with a
    // message, where at(0) would read past the end.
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
    // The new name ends in the time of the move, hence the pattern.
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"defaults.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    // The broken text is moved unchanged, so a user can still rescue values from it by hand.
    EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + "/" + aside[0]), "{\"Count\": 3, broken");
    EXPECT_TRUE(log.contains("does not parse"));

    // The next write starts a fresh file and leaves the moved-aside one alone.
    store.setInteger("Count", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(DefaultsStore(path).integerForKey("Count"), 4);
}

// A folder where the file should be cannot be read, also by root.
TEST_F(DefaultsStoreTest, UnreadableFileIsMovedAsideNotOverwritten) {
    // This makes path itself a folder, so opening it as a file fails whatever rights the process
    // has.
    QDir().mkpath(path);
    writeAll(path + "/inside", "kept");
    SystemLog::Capture log;
    DefaultsStore store(path);
    store.registerDefaults({{"Count", 7}});
    EXPECT_EQ(store.integerForKey("Count"), 7);
    EXPECT_TRUE(log.contains("cannot be read"));
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList aside =
        QDir(folder).entryList({"defaults.json.corrupt-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_EQ(aside.size(), 1);
    // The folder moves in one piece with what is in it; nothing is deleted to make room.
    EXPECT_EQ(readAll(folder + "/" + aside[0] + "/inside"), "kept");

    store.setInteger("Count", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(DefaultsStore(path).integerForKey("Count"), 4);
}

TEST_F(DefaultsStoreTest, ACorruptFileThatCannotBeMovedAsideIsNeverOverwritten) {
    // The name of a moved file holds the time, so the clock stands still at 15:30:00 to make it
    // 20261218-153000.
    Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(15, 30, 0), Qt::LocalTime));
    writeAll(path, "{broken");
    // Every name it could move to is taken.
    const QString base = path + ".corrupt-20261218-153000";
    QDir().mkpath(base);
    // The plain name and the suffixes -1 to -9 make ten names, each taken by a folder.
    for (int n = 1; n < 10; ++n)
        QDir().mkpath(base + "-" + QString::number(n));
    SystemLog::Capture log;
    {
        DefaultsStore store(path);
        EXPECT_TRUE(log.contains("cannot be moved aside"));
        store.setInteger("Count", 4);
        // The broken file still sits at path, so saving would destroy it: flush has to fail and
        // leave the value in memory.
        EXPECT_FALSE(store.flush());
        EXPECT_TRUE(log.contains("DefaultsStore::flush:"));
        EXPECT_EQ(store.integerForKey("Count"), 4);  // kept for the rest of the run
    }
    EXPECT_EQ(readAll(path), "{broken");

    // With a free name the next start moves it aside after all.
    QDir(base).removeRecursively();
    DefaultsStore later(path);
    // Reset only after the store is built: its constructor takes the name from the fixed time,
    // which is why the file lands at base.
    Clock::reset();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readAll(base), "{broken");
}

TEST_F(DefaultsStoreTest, NotAnObjectCountsAsCorrupt) {
    // The NUL case counts 10 bytes: eight of a complete object, the NUL and one brace. A reader
    // that stops at the NUL would take the first eight as good. 1e999 is beyond the largest
    // double, about 1.8e308, and is refused, not read as infinity. The repeated text nests 100000
    // objects and must not exhaust the stack.
    for (const QByteArray& content :
         {QByteArray("[1, 2]"), QByteArray(""), QByteArray("{\"a\": \"\\u12\"}"),
          QByteArray("{\"a\": 1}\0{", 10), QByteArray("{\"a\": 1} x"), QByteArray("{\"a\": 1,}"),
          QByteArray("{\"a\": 1e999}"), QByteArray("{\"a\":").repeated(100000)}) {
        writeAll(path, content);
        DefaultsStore store(path);
        EXPECT_FALSE(QFile::exists(path)) << content.constData();
        // Cleared in each round so that moved files do not pile up and use up the names of the
        // same second.
        for (const QString& f : QDir(QFileInfo(path).absolutePath()).entryList({"defaults.json.corrupt-*"}))
            QFile::remove(QFileInfo(path).absolutePath() + "/" + f);
    }
}

// Faults that root meets too: the rename finds a folder in its way, or the write runs into the
// file size limit. The file of the last good flush stays as it was, and no temporary file stays.
TEST_F(DefaultsStoreTest, AFailedWriteLeavesTheLastGoodFileAndNoTemporaryFile) {
    struct Fault {
        const char* name;
        std::function<void()> plant;
        std::function<void()> lift;
    };
    // The limit holds for the whole process, so the old value is kept to be put back after the
    // flush.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const QList<Fault> faults = {
        {"folder in the way",
         [&] {
             QFile::remove(path);
             QDir().mkpath(path);
         },
         [&] { QDir(path).removeRecursively(); }},
        {"file size limit",
         [&] {
             // Past the limit, write() fails with EFBIG instead of the signal ending the test.
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = saved;
             // Only the soft limit goes down. A process without privileges can raise that one
             // again up to the hard limit, but could not restore a lowered hard limit.
             small.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             // The limit goes back first: with the signal's default action restored while 64 bytes
             // still hold, a longer write would end the process.
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        QFile::remove(path);
        DefaultsStore store(path);
        store.setInteger("Count", 1);
        ASSERT_TRUE(store.flush());
        const QByteArray good = readAll(path);

        // 200 characters cannot fit in 64 bytes, so the write is sure to hit the limit, while the
        // good file is already on disk.
        store.setObject("Text", QString(200, u'x'));
        SystemLog::Capture log;
        fault.plant();
        // The result is kept and checked after the lift, so the fault covers the flush alone and
        // is gone even if a check fails.
        const bool flushed = store.flush();
        fault.lift();
        EXPECT_FALSE(flushed);
        EXPECT_TRUE(log.contains("DefaultsStore::flush: cannot write"))
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(store.stringForKey("Text"), QString(200, u'x'));  // kept for the rest of the run
        // The folder fault deleted the good file when it was planted, so after its lift nothing is
        // left to compare; with the size limit the file must still be there.
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(readAll(path), good);
        }
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"defaults.json.*"}, QDir::AllEntries),
                  QStringList());
    }
}

// Dotfile managers link the file to a folder of their own: the link stays, the target changes.
TEST_F(DefaultsStoreTest, ASymbolicLinkStaysALinkAndItsTargetIsWritten) {
    const QString dotfiles = home.path() + "/dotfiles";
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(dotfiles);
    QDir().mkpath(folder);
    struct Case {
        const char* name;
        QString link;    // what path points at
        QString second;  // a second link in the chain, or empty
        QString target;  // the file that holds the values
    };
    const QList<Case> cases = {
        {"absolute", dotfiles + "/orvanta.json", {}, dotfiles + "/orvanta.json"},
        {"relative", "../../dotfiles/orvanta.json", {}, dotfiles + "/orvanta.json"},
        {"chain", dotfiles + "/current.json", dotfiles + "/orvanta.json", dotfiles + "/orvanta.json"},
        {"not there yet", dotfiles + "/new.json", {}, dotfiles + "/new.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // System is needed to list links whose target is gone; a leftover one would make the next
        // symlink() fail with EEXIST.
        for (const QString& f : QDir(dotfiles).entryList(QDir::Files | QDir::System))
            QFile::remove(dotfiles + "/" + f);
        QFile::remove(path);
        // The last case leaves its target out, so path is a dangling link and the flush has to
        // create the file behind it.
        if (c.target != dotfiles + "/new.json") {
            writeAll(c.target, "{\"Count\": 1}\n");
        }
        // symlink() stores the text as given, so the relative case is resolved from the folder the
        // link is in, not from the working directory.
        ASSERT_EQ(symlink(QFile::encodeName(c.link).constData(), QFile::encodeName(path).constData()), 0);
        if (!c.second.isEmpty()) {
            // In the chain path leads to current.json and that to orvanta.json; the store must
            // follow both steps and replace the last file only.
            ASSERT_EQ(symlink(QFile::encodeName(c.second).constData(), QFile::encodeName(c.link).constData()),
                      0);
        }

        DefaultsStore store(path);
        store.setInteger("Count", 2);
        ASSERT_TRUE(store.flush());
        // A rename straight onto path would have put a regular file in place of the link.
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        // symLinkTarget() answers an absolute path, so the relative text is resolved against
        // folder before the comparison.
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), QFileInfo(c.link).isAbsolute()
                                                       ? c.link
                                                       : QFileInfo(folder + "/" + c.link).absoluteFilePath());
        if (!c.second.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        }
        EXPECT_EQ(DefaultsStore(c.target).integerForKey("Count"), 2);
        // Neither the target's folder nor the link's may keep a temporary file.
        EXPECT_EQ(QDir(dotfiles).entryList({"*.json.*"}, QDir::Files | QDir::System), QStringList());
        EXPECT_EQ(QDir(folder).entryList({"defaults.json.*"}, QDir::Files | QDir::System), QStringList());
    }
}

TEST_F(DefaultsStoreTest, ACorruptLinkedFileMovesAsideBesideItsTargetAndTheLinkStays) {
    const QString target = home.path() + "/dotfiles/orvanta.json";
    writeAll(target, "{broken");
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    SystemLog::Capture log;
    DefaultsStore store(path);
    EXPECT_TRUE(log.contains("does not parse"));
    // The moved file is named after the target, orvanta.json, and not after the link,
    // defaults.json.
    const QStringList aside = QDir(home.path() + "/dotfiles").entryList({"orvanta.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(home.path() + "/dotfiles/" + aside[0]), "{broken");
    // With the target moved away the link dangles; this save creates the target anew through it.
    store.setInteger("Count", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(DefaultsStore(target).integerForKey("Count"), 4);
}

// A writer killed between creating its temporary file and the rename leaves it behind.
TEST_F(DefaultsStoreTest, TemporaryFilesOfAnInterruptedSaveAreRemovedAtTheNextStart) {
    const QString folder = QFileInfo(path).absolutePath();
    writeAll(path, "{\"Count\": 3}");
    // A leftover is the file's name, a dot and exactly six letters or digits.
    const QStringList stale = {"defaults.json.AbC123", "defaults.json.zzzzzz", "defaults.json.000000"};
    const QStringList others = {"defaults.json.abc",
                                "defaults.json.AbC1234",
                                "defaults.json.AbC-12",
                                "defaults.json.corrupt-20261218-153000",
                                "other.json.AbC123",
                                "defaults.jsonXAbC123",
                                "notes.txt"};
    for (const QString& name : stale + others)
        writeAll(folder + "/" + name, "{\"Count\": 1, ");
    QDir().mkpath(folder + "/defaults.json.Dir123");  // a folder of that name is not the store's
    // A temporary file another writer still holds is in use, not left over.
    writeAll(folder + "/defaults.json.InUse1", "{");
    // flock() belongs to the open file, not to the process, so this lock also stands against the
    // store's own open() within this test. It holds as long as the descriptor stays open.
    const UniqueFd busy(open(QFile::encodeName(folder + "/defaults.json.InUse1").constData(), O_RDONLY));
    ASSERT_EQ(flock(busy.get(), LOCK_EX), 0);

    SystemLog::Capture log;
    DefaultsStore store(path);
    EXPECT_EQ(store.integerForKey("Count"), 3);
    for (const QString& name : stale) {
        EXPECT_FALSE(QFile::exists(folder + "/" + name)) << name.toStdString();
        // Each removal is logged with the full path of the file.
        EXPECT_TRUE(log.contains(folder + "/" + name)) << name.toStdString();
    }
    for (const QString& name : others + QStringList{"defaults.json.Dir123", "defaults.json.InUse1"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
}

TEST_F(DefaultsStoreTest, FolderThatIsAFileGivesALogLine) {
    writeAll(home.path() + "/plain", "x");
    SystemLog::Capture log;
    // The parent of this path is a plain file, so the folder cannot be created, not even by root.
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
                // Each thread has a key of its own, so its last value, 199, is known whatever the
                // order of the threads.
                store.setInteger(QStringLiteral("Thread%1").arg(t), i);
                store.flush();
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // No flush after the joins: a thread whose older snapshot landed last would show here.
    DefaultsStore again(path);
    // Say one thread takes a snapshot with Thread1 at 198 and another then saves 199: if the older
    // snapshot were renamed into place last, the file would say 198. Snapshot and rename must
    // therefore keep their order across threads.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(again.integerForKey(QStringLiteral("Thread%1").arg(t)), writes - 1);
    ASSERT_TRUE(store.flush());
    // No temporary files are left behind.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST_F(DefaultsStoreTest, StandardStoreFollowsXdgConfigHome) {
    // The standard path comes out inside the fixture's home, so the flush below lands there.
    EXPECT_EQ(DefaultsStore::standardPath(), path);
    DefaultsStore::standard().setBool("Flag", true);
    ASSERT_TRUE(DefaultsStore::standard().flush());
    EXPECT_TRUE(QFile::exists(path));
}

// Pipes, devices and links to them: reading would hang or never end, replacing would be wrong.
TEST_F(DefaultsStoreTest, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<bool()> stillThere;
    };
    const QString fifo = home.path() + "/pipe";
    // Opening a pipe for reading blocks until someone writes to it, so the kind of file must be
    // known before an ordinary open; if that check goes, this test hangs instead of failing.
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         [&] {
             struct stat st {};
             // lstat() looks at the entry itself and does not follow links, so this holds only
             // while path is still the pipe.
             return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
         [&] { return QFileInfo(path).symLinkTarget() == "/dev/zero"; }},
        {"a link to a pipe",
         [&] {
             ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, path));
         },
         [&] { return QFileInfo(path).symLinkTarget() == fifo && QFileInfo(fifo).exists(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(folder);
        c.plant();
        SystemLog::Capture log;
        {
            // The store is gone before the checks below, so they also cover whatever its
            // destructor does.
            DefaultsStore store(path);
            store.registerDefaults({{"Count", 7}});
            EXPECT_EQ(store.integerForKey("Count"), 7);
            EXPECT_TRUE(log.contains("is not a regular file")) << log.lines().join('\n').toStdString();
            store.setInteger("Count", 4);
            EXPECT_FALSE(store.flush());
            EXPECT_EQ(store.integerForKey("Count"), 4);  // kept for the rest of the run
        }
        EXPECT_TRUE(c.stillThere());
        EXPECT_EQ(QDir(folder).entryList({"defaults.json.*"}, QDir::AllEntries | QDir::System),
                  QStringList());
        // This removes the link, not what it points at.
        QFile::remove(path);
        QFile::remove(fifo);
    }
}

TEST_F(DefaultsStoreTest, AFileBeyondTheSizeLimitIsMovedAsideUnread) {
    writeAll(path, "{}");
    // 256 << 20 is 268435456, so the file is one byte over the limit; being sparse, it takes up
    // almost no disk space.
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), (qint64(256) << 20) + 1), 0);  // sparse
    SystemLog::Capture log;
    DefaultsStore store(path);
    EXPECT_TRUE(log.contains("is larger than 268435456 bytes"));
    // Moved aside like a corrupt file, which frees path for the save below.
    EXPECT_EQ(QDir(folder).entryList({"defaults.json.corrupt-*"}).size(), 1);
    store.setInteger("Count", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(DefaultsStore(path).integerForKey("Count"), 4);
}

// A user who locked the file means it: it is read, never replaced, and the log says so once.
TEST_F(DefaultsStoreTest, AReadOnlyFileIsLeftAsItIsAndLoggedOnce) {
    const QByteArray locked = "{\n  \"Count\": 3\n}\n";
    writeAll(path, locked);
    // A rename needs write permission on the folder, not on the file, so mode 0444 alone would not
    // stop a save: the store has to look at the mode itself.
    ASSERT_TRUE(QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    SystemLog::Capture log;
    {
        DefaultsStore store(path);
        EXPECT_EQ(store.integerForKey("Count"), 3);
        store.setInteger("Count", 4);
        EXPECT_FALSE(store.flush());
        // A new value gives the second flush something to save, so it must fail too, yet without a
        // second line in the log.
        store.setInteger("Count", 5);
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(store.integerForKey("Count"), 5);
    }
    EXPECT_EQ(log.lines().filter("settings cannot be saved").size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(readAll(path), locked);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // A file the user opened to the group stays so when it is replaced.
    ASSERT_TRUE(QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    DefaultsStore store(path);
    store.setInteger("Count", 6);
    ASSERT_TRUE(store.flush());
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // A save puts a new file in place of the old one, so the mode has to be carried over: 0640,
    // read and write for the owner, read for the group.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
