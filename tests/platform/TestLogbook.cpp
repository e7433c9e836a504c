/*
 * Exercises Logbook on real files, judging it by the bytes left on disk rather than by its own
 * account. Each fixture test starts with a closed Logbook and a path below its own TempHome, opens
 * it, writes lines and reads the file back with readAll. Refused opens and lost lines return no
 * detail to the caller, so those tests look for the message in SystemLog through a Capture that is
 * alive during the call. The last test shares one Logbook between two threads.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <csignal>
#include <thread>

#include "platform/Logbook.h"
#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one: a test that expects
// QByteArray() fails if the file was never created.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// ASSERT_TRUE leaves only this helper, so a failed open is recorded but the calling test goes on.
// The QFile closes as it leaves scope, so the bytes are in the file when the caller continues.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class LogbookTest : public ::testing::Test {
protected:
    QString folder() const { return home.documents() + QStringLiteral("/OrvantaRSS"); }
    QString path() const { return folder() + QStringLiteral("/Logbook.txt"); }

    // Declared before the logbook, so it is built first and destroyed last: the logbook never
    // outlives the home its file lies in.
    TempHome home;
    Logbook logbook;
};

TEST_F(LogbookTest, OpenCreatesTheMissingFolderAndAnEmptyFile) {
    // Without this check a folder that was already there would let the test pass though open had
    // created nothing.
    ASSERT_FALSE(QFileInfo::exists(folder()));
    QSignalSpy spy(&logbook, &Logbook::openChanged);

    EXPECT_TRUE(logbook.open(path()));

    EXPECT_TRUE(logbook.isOpen());
    EXPECT_EQ(readAll(path()), QByteArray());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
}

TEST_F(LogbookTest, WritesLinesInShiftJis) {
    ASSERT_TRUE(logbook.open(path()));
    logbook.writeLine(QStringLiteral("RSS表示:ニュース\n"));
    logbook.writeLine(QStringLiteral("① ¥100\n"));

    // The second byte of 表 (95 5C) equals the single byte that the yen sign becomes, so both must
    // come through unescaped. The literal is split before "100" because a hex escape swallows
    // every hex digit after it.
    EXPECT_EQ(readAll(path()), QByteArray("RSS\x95\x5c\x8e\xa6:\x83\x6a\x83\x85\x81\x5b\x83\x58\n"
                                          "\x87\x40 \x5c"
                                          "100\n"));
}

TEST_F(LogbookTest, CharactersWithoutShiftJisFormBecomeGetaMarks) {
    struct Case {
        QString line;
        QByteArray bytes;
    };
    // The mark is 81 AC. An emoji is two UTF-16 units but gives one mark, while half a pair on its
    // own gives one too. The last case is the mark's own character, U+3013, which encodes to the
    // same bytes without being a replacement.
    const Case cases[] = {
        {QStringLiteral("a\U0001F600b\n"), QByteArray("a\x81\xac"
                                                      "b\n")},  // one mark per emoji, not two
        {QStringLiteral("caf\u00e9 \u20ac\n"), QByteArray("caf\x81\xac \x81\xac\n")},
        {QString(u'x') + QChar(0xD800) + QStringLiteral("y\n"),
         QByteArray("x\x81\xacy\n")},  // lone surrogate
        {QStringLiteral("\u3013\n"), QByteArray("\x81\xac\n")},
    };
    for (const Case& c : cases) {
        // Opening an open logbook keeps its lines, so without this close the second case would
        // find the first case's line in the file. On the first pass the logbook is closed already
        // and nothing happens.
        logbook.close();
        ASSERT_TRUE(logbook.open(path()));
        logbook.writeLine(c.line);
        EXPECT_EQ(readAll(path()), c.bytes) << c.line.toStdString();
    }
}

TEST_F(LogbookTest, ReopeningStartsAnEmptyLogbook) {
    QDir().mkpath(folder());
    writeFile(path(), "lines of an earlier run\n");

    ASSERT_TRUE(logbook.open(path()));
    EXPECT_EQ(readAll(path()), QByteArray());
    logbook.writeLine(QStringLiteral("first\n"));
    logbook.close();
    EXPECT_FALSE(logbook.isOpen());
    EXPECT_EQ(readAll(path()), QByteArray("first\n"));

    // The first open emptied a file left by someone else; this one must also empty what the same
    // object wrote.
    ASSERT_TRUE(logbook.open(path()));
    EXPECT_EQ(readAll(path()), QByteArray());
}

TEST_F(LogbookTest, OpeningWhileOpenKeepsTheLines) {
    ASSERT_TRUE(logbook.open(path()));
    logbook.writeLine(QStringLiteral("kept\n"));
    // Attached after the first open, so a count of 0 speaks for the second open alone.
    QSignalSpy spy(&logbook, &Logbook::openChanged);

    EXPECT_TRUE(logbook.open(path()));

    EXPECT_EQ(readAll(path()), QByteArray("kept\n"));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(LogbookTest, CloseSignalsOnlyWhenItWasOpen) {
    QSignalSpy spy(&logbook, &Logbook::openChanged);
    logbook.close();
    EXPECT_EQ(spy.count(), 0);

    ASSERT_TRUE(logbook.open(path()));
    logbook.close();
    logbook.close();

    // One open and three closes give two signals: the close before the open and the repeated one
    // after it change nothing and stay silent.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
}

TEST_F(LogbookTest, ClosedLogbookDropsLines) {
    ASSERT_TRUE(logbook.open(path()));
    logbook.writeLine(QStringLiteral("before\n"));
    logbook.close();
    logbook.writeLine(QStringLiteral("after\n"));

    EXPECT_EQ(readAll(path()), QByteArray("before\n"));
}

// A service account or a minimal image may have no ~/Documents at all.
TEST_F(LogbookTest, EveryMissingFolderIsCreatedForItsOwnerOnly) {
    const QString deep = home.path() + QStringLiteral("/gone/Documents/OrvantaRSS/Logbook.txt");

    EXPECT_TRUE(logbook.open(deep));
    logbook.writeLine(QStringLiteral("OrvantaRSS終了\n"));

    EXPECT_EQ(ShiftJis::decode(readAll(deep)), QStringLiteral("OrvantaRSS終了\n"));
    // Qt's permission flags use one hex digit each for owner, current user, group and others, so
    // the mask 0x7777 keeps every read, write and execute bit. The expected value is 0x7700; a
    // single group or other bit breaks the equality.
    for (const char* made : {"/gone", "/gone/Documents", "/gone/Documents/OrvantaRSS"})
        EXPECT_EQ(QFileInfo(home.path() + QLatin1String(made)).permissions() & 0x7777,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                      QFile::WriteUser | QFile::ExeUser)
            << made;
    // A folder that was there keeps its mode.
    EXPECT_TRUE(QFileInfo(home.path()).permissions() & QFile::ReadOwner);
}

TEST_F(LogbookTest, UnwritablePathsLeaveTheLogbookClosed) {
    const QString file = home.path() + QStringLiteral("/plain");
    writeFile(file, "not a folder");
    QDir().mkpath(home.path() + QStringLiteral("/folder/Logbook.txt"));
    const QString paths[] = {
        file + QStringLiteral("/Logbook.txt"),                // the folder is a file
        home.path() + QStringLiteral("/folder/Logbook.txt"),  // the logbook is a folder
        QString(),
    };
    for (const QString& p : paths) {
        // A new capture for each path, so the message for one path cannot satisfy the check for
        // the next.
        SystemLog::Capture capture;
        EXPECT_FALSE(logbook.open(p)) << p.toStdString();
        EXPECT_FALSE(logbook.isOpen());
        EXPECT_TRUE(capture.contains(QStringLiteral("Logbook::open:"))) << p.toStdString();
        // A write after a refused open must vanish quietly; the checks below the loop show that
        // neither the plain file nor the folder was touched.
        logbook.writeLine(QStringLiteral("dropped\n"));
    }
    EXPECT_EQ(readAll(file), QByteArray("not a folder"));
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/folder/Logbook.txt")).isDir());
}

TEST_F(LogbookTest, ALinkAtThePathIsReplacedNotFollowed) {
    // Opening empties the file at its path, so following the link would wipe this target even
    // before a line is written.
    const QString target = home.path() + QStringLiteral("/precious.txt");
    writeFile(target, "keep me");
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::link(target, path()));

    ASSERT_TRUE(logbook.open(path()));
    logbook.writeLine(QStringLiteral("line\n"));

    EXPECT_EQ(readAll(target), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readAll(path()), QByteArray("line\n"));
}

TEST_F(LogbookTest, ALineThatDoesNotFitLeavesNoFragment) {
    ASSERT_TRUE(logbook.open(path()));
    const QString line = QString(39, u'a') + u'\n';
    logbook.writeLine(line);
    // A file size limit stands in for a full disk: the second line is cut after 20 bytes.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again. The
    // first line fills 40 bytes, which leaves 20 of the 60 for the second. SIGXFSZ is ignored
    // because by default it would end the process instead of letting the write fail.
    small.rlim_cur = 60;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SystemLog::Capture capture;
    logbook.writeLine(QString(39, u'b') + u'\n');
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(capture.contains(QStringLiteral("Logbook::writeLine: line lost")));

    logbook.writeLine(QString(39, u'c') + u'\n');
    // The 20 bytes that did fit must be gone again: the third line follows the first directly, for
    // 80 bytes in all.
    EXPECT_EQ(readAll(path()), (line + QString(39, u'c') + u'\n').toLatin1());
}

TEST_F(LogbookTest, LinesFromTwoThreadsNeverInterleave) {
    ASSERT_TRUE(logbook.open(path()));
    constexpr int perThread = 1000;
    // Long lines, so that a write split across threads would show.
    const QString padding(200, u'記');
    auto writer = [&](QChar tag) {
        for (int i = 0; i < perThread; ++i)
            logbook.writeLine(QString(tag) + QString::number(i) + u' ' + padding + u'\n');
    };
    std::thread a(writer, u'A');
    std::thread b(writer, u'B');
    a.join();
    b.join();
    logbook.close();

    const QByteArray bytes = readAll(path());
    ASSERT_TRUE(bytes.endsWith('\n'));
    // The last newline is cut off first, as split would otherwise return an empty extra element.
    // Splitting raw bytes is sound because the second byte of a Shift_JIS pair is never as low as
    // a newline.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 2 * perThread);
    const QByteArray paddingBytes = ShiftJis::encode(padding).value();
    // Holds the number expected next from each thread. After A0, B0, A1 it is {2, 1}; the mix of
    // the two threads is free, but a lost, doubled or reordered line fails at the first mismatch.
    int next[2] = {0, 0};
    for (const QByteArray& line : lines) {
        ASSERT_FALSE(line.isEmpty());
        const int who = line.at(0) == 'A' ? 0 : line.at(0) == 'B' ? 1 : -1;
        ASSERT_NE(who, -1) << line.left(20).toStdString();
        // Each thread's lines arrive whole and in its own order.
        const QByteArray expected = QByteArray(1, line.at(0)) + QByteArray::number(next[who]) + ' ';
        ASSERT_TRUE(line.startsWith(expected)) << line.left(20).toStdString();
        ASSERT_EQ(line, expected + paddingBytes);
        ++next[who];
    }
    EXPECT_EQ(next[0], perThread);
    EXPECT_EQ(next[1], perThread);
}

}  // namespace
