/*
 * Checks the text an ActivityLog leaves in a Logbook file, by reading the file back from a
 * temporary home. The fixture pins the clock to one instant and opens the logbook, so an expected
 * line is usually a constant stamp plus the writer's own text. One table pairs writer calls with
 * their category and line, and several tests replay it: with every category on, with one at a
 * time, with none, and with the logbook closed. Other tests move the clock or compare raw bytes,
 * to cover the order of two threads' lines, the timestamp's format and zone, and the encoding on
 * disk.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "messages/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/Logbook.h"
#include "platform/ShiftJis.h"
#include "support/TempHome.h"

namespace {

// What a line starts with at the instant SetUp fixes, its closing space included. The two must be
// changed together.
const QString stamp = QStringLiteral("09/03/07 18:05:09 ");
const QString address = QStringLiteral("http://127.0.0.1:8080/feed.xml");

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Given as local time, so the expected stamp holds in whatever zone the machine runs.
        Clock::setFixed(QDateTime(QDate(2009, 3, 7), QTime(18, 5, 9), Qt::LocalTime));
        ASSERT_TRUE(logbook.open(path()));
    }
    // The clock is set through static calls and not through a member, so without the reset a
    // test's time or calendar source would outlast the test.
    void TearDown() override { Clock::reset(); }

    QString path() const { return home.documents() + QStringLiteral("/OrvantaRSS/Logbook.txt"); }
    // A file that cannot be opened reads the same as an empty one, so a test that expects no bytes
    // accepts either.
    QByteArray bytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The lines as text, each checked to end in exactly one line feed.
    QStringList lines() const {
        const QString text = ShiftJis::decode(bytes());
        // Splitting an empty string would give one empty line, where the callers expect no lines
        // at all.
        if (text.isEmpty())
            return {};
        EXPECT_TRUE(text.endsWith(u'\n'));
        // The last line feed goes before the split, or the list would end in an extra empty entry:
        // "a\nb\n" gives "a" and "b".
        return text.chopped(1).split(u'\n');
    }
    void enableAll(bool on) {
        for (auto category : {Logbook::RSSRead, Logbook::RSSDisp, Logbook::Timer, Logbook::System})
            logbook.setCategoryEnabled(category, on);
    }

    // Members are destroyed in reverse order: the log goes before the logbook it writes to, and
    // the temporary home goes last.
    TempHome home;
    Logbook logbook;
    ActivityLog log{logbook};
};

// One writer call and what it should leave behind. The call is kept as a function, so the same
// table can be replayed on each test's own log; the category names the switch that lets the line
// through.
struct WriterCase {
    const char* name;
    Logbook::Category category;
    std::function<void(ActivityLog&)> write;
    QString line;  // after the timestamp and its space
};

const std::vector<WriterCase>& writerCases() {
    // Two texts probe the formatting: "100%1" looks like a QString::arg placeholder and must come
    // out unchanged, and an empty address leaves the timer line ending in its space.
    static const std::vector<WriterCase> cases = {
        {"read", Logbook::RSSRead, [](ActivityLog& l) { l.writeReadRSSLog(address, ReadOK); },
         QStringLiteral("RSS読込:") + address + QStringLiteral(" 結果:OK")},
        {"read error", Logbook::RSSRead,
         [](ActivityLog& l) {
             // The line carries the error's number and place, 7 and libcurl; the message "refused"
             // does not appear in it.
             l.writeReadRSSErrorLog(address,
                                    DocumentError{7, QStringLiteral("libcurl"), QStringLiteral("refused")});
         },
         QStringLiteral("RSS読込:") + address + QStringLiteral(" 結果エラー:7, 場所:libcurl")},
        {"read complete", Logbook::RSSRead, [](ActivityLog& l) { l.writeReadCompleteLog(42); },
         QStringLiteral("RSS読込終了:42")},
        {"display start", Logbook::RSSDisp, [](ActivityLog& l) { l.writeDispStartLog(); },
         QStringLiteral("RSS表示開始")},
        {"display", Logbook::RSSDisp,
         [](ActivityLog& l) { l.writeDispMessageLog(QStringLiteral("速報 株価 100%1")); },
         QStringLiteral("RSS表示:速報 株価 100%1")},
        {"timer start", Logbook::Timer, [](ActivityLog& l) { l.writeTimerStartLog(address); },
         QStringLiteral("タイマー:RSS開始 ") + address},
        {"timer start all feeds", Logbook::Timer, [](ActivityLog& l) { l.writeTimerStartLog(QString()); },
         QStringLiteral("タイマー:RSS開始 ")},
        {"timer stop", Logbook::Timer, [](ActivityLog& l) { l.writeTimerStopLog(); },
         QStringLiteral("タイマー:RSS停止")},
        {"system", Logbook::System,
         [](ActivityLog& l) { l.writeStringLog(QStringLiteral("OrvantaRSS開始")); },
         QStringLiteral("システム:OrvantaRSS開始")},
        {"watch break", Logbook::System,
         [](ActivityLog& l) {
             // This writer belongs to the System category but has a prefix of its own, not the one
             // writeStringLog puts in front.
             l.writeWatchTimeBreakLog(QStringLiteral("watchBreak:RSSReader:removeHeadSpace"));
         },
         QStringLiteral("ループ強制ブレイク対応:watchBreak:RSSReader:removeHeadSpace")},
    };
    return cases;
}

TEST_F(ActivityLogTest, EveryWriterWritesItsLine) {
    enableAll(true);
    for (const WriterCase& c : writerCases()) {
        // Each case is compared with a file of exactly one line, so this relies on a reopened
        // logbook starting its file afresh.
        logbook.close();
        ASSERT_TRUE(logbook.open(path()));
        c.write(log);
        EXPECT_EQ(lines(), QStringList{stamp + c.line}) << c.name;
    }
}

TEST_F(ActivityLogTest, ResultWords) {
    // Only the five error results have a word of their own. ReadDisabled, and numbers outside the
    // enumeration such as -1 and 99, come out as OK.
    const std::pair<ReadResult, QString> cases[] = {
        {ReadOK, QStringLiteral("OK")},
        {ReadFetchError, QStringLiteral("RSS読込エラー")},
        {ReadHeadlineError, QStringLiteral("見出しデータ取得エラー")},
        {ReadDateError, QStringLiteral("日付データ取得エラー")},
        {ReadDescriptionError, QStringLiteral("詳細データ取得エラー")},
        {ReadLinkError, QStringLiteral("リンクデータ取得エラー")},
        {ReadDisabled, QStringLiteral("OK")},  // feed disabled
        {static_cast<ReadResult>(-1), QStringLiteral("OK")},
        {static_cast<ReadResult>(99), QStringLiteral("OK")},
    };
    logbook.setCategoryEnabled(Logbook::RSSRead, true);
    // The nine lines gather in one file and are compared once at the end, so their order is
    // checked along with their words.
    QStringList expected;
    for (const auto& [result, word] : cases) {
        log.writeReadRSSLog(address, result);
        expected << stamp + QStringLiteral("RSS読込:") + address + QStringLiteral(" 結果:") + word;
    }
    EXPECT_EQ(lines(), expected);
}

TEST_F(ActivityLogTest, EachCategoryWritesOnlyItsOwnLines) {
    for (auto category : {Logbook::RSSRead, Logbook::RSSDisp, Logbook::Timer, Logbook::System}) {
        enableAll(false);
        logbook.setCategoryEnabled(category, true);
        logbook.close();
        ASSERT_TRUE(logbook.open(path()));
        QStringList expected;
        // All the writers run although one switch is on: with Timer, ten calls leave three lines,
        // the two starts and the stop.
        for (const WriterCase& c : writerCases()) {
            c.write(log);
            if (c.category == category)
                expected << stamp + c.line;
        }
        EXPECT_EQ(lines(), expected) << "category " << category;
    }
}

TEST_F(ActivityLogTest, NothingIsWrittenWithAllCategoriesOff) {
    // No switch is touched here, so the test also pins that a new Logbook has its categories off.
    // Tests that turn on a single category depend on that.
    for (const WriterCase& c : writerCases())
        c.write(log);
    EXPECT_EQ(bytes(), QByteArray());
}

TEST_F(ActivityLogTest, NothingIsWrittenWhileTheLogbookIsClosed) {
    enableAll(true);
    // Closed after the switches are on, so the closed logbook is the only thing left to hold the
    // lines back.
    logbook.close();
    for (const WriterCase& c : writerCases())
        c.write(log);
    EXPECT_EQ(bytes(), QByteArray());
}

// Compared as bytes because lines() decodes through ShiftJis itself, and a mistake made alike in
// both directions would cancel out there.
TEST_F(ActivityLogTest, LinesAreShiftJisOnDisk) {
    logbook.setCategoryEnabled(Logbook::System, true);
    log.writeStringLog(QStringLiteral("OrvantaRSS終了"));
    // "システム:" and "終了" in CP932.
    EXPECT_EQ(bytes(),
              QByteArray("09/03/07 18:05:09 \x83\x56\x83\x58\x83\x65\x83\x80:OrvantaRSS\x8f\x49\x97\xb9\n"));
}

TEST_F(ActivityLogTest, ADisplayTextOutsideShiftJisStillGetsItsLine) {
    logbook.setCategoryEnabled(Logbook::RSSDisp, true);
    // The emoji is two UTF-16 units but one character, so a single mark, 81 AC, stands for the
    // pair.
    log.writeDispMessageLog(QStringLiteral("\U0001F600"));
    log.writeDispMessageLog(QStringLiteral("次"));

    // "RSS表示:" then one geta mark for the emoji; the next line is untouched.
    EXPECT_EQ(bytes(), QByteArray("09/03/07 18:05:09 RSS\x95\x5c\x8e\xa6:\x81\xac\n"
                                  "09/03/07 18:05:09 RSS\x95\x5c\x8e\xa6:\x8e\x9f\n"));
}

TEST_F(ActivityLogTest, ALineBreakInsideATextIsWrittenAsASpace) {
    enableAll(true);
    // Each break character becomes its own space, so "\r\n" leaves two spaces where "\n" leaves
    // one. The address below is treated the same way.
    log.writeDispMessageLog(QStringLiteral("一行目\n二行目\r\n三行目"));
    log.writeReadRSSLog(QStringLiteral("http://127.0.0.1/a\nb"), ReadOK);
    EXPECT_EQ(lines(), (QStringList{stamp + QStringLiteral("RSS表示:一行目 二行目  三行目"),
                                    stamp + QStringLiteral("RSS読込:http://127.0.0.1/a b 結果:OK")}));
}

// Thread A is held inside its clock reading while thread B, a second later, writes its own line.
// B's line can only land after A's, as the logbook takes both times under the lock that orders
// the writes. The hold ends when B is done or after a pause that only gives B its chance to
// overtake; it decides nothing.
TEST_F(ActivityLogTest, LinesOfTwoThreadsLandInTheOrderOfTheirTimes) {
    logbook.setCategoryEnabled(Logbook::System, true);
    const QDateTime first(QDate(2009, 3, 7), QTime(18, 5, 9), Qt::LocalTime);
    // The clock source runs on whichever thread is writing. Each thread has its own copy of this
    // flag, and only A sets it.
    static thread_local bool isA = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool aReading = false;
    bool bDone = false;
    Clock::setCalendarSource([&]() -> QDateTime {
        if (!isA)
            return first.addSecs(1);
        std::unique_lock lock(mutex);
        aReading = true;
        changed.notify_all();
        // While A waits here, B is held up at the logbook's lock and cannot set bDone, so it is
        // the time limit that lets A go on. Without the limit both threads would wait forever.
        changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return bDone; });
        return first;
    });
    std::thread a([&] {
        isA = true;
        log.writeStringLog(QStringLiteral("A"));
    });
    std::thread b([&] {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return aReading; });
        }
        // Written with the mutex released: A must take it again to return from its wait, and could
        // not while B held it and waited for the logbook.
        log.writeStringLog(QStringLiteral("B"));
        const std::lock_guard lock(mutex);
        bDone = true;
        changed.notify_all();
    });
    a.join();
    b.join();
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("09/03/07 18:05:09 システム:A"),
                                    QStringLiteral("09/03/07 18:05:10 システム:B")}));
}

TEST_F(ActivityLogTest, TimestampUsesTwoDigitYearsAndTwentyFourHours) {
    // The cases cover leading zeros in each field, the year 2000 as "00", midnight as 00 and noon
    // as 12.
    const std::pair<QDateTime, QString> cases[] = {
        {QDateTime(QDate(2009, 3, 7), QTime(18, 5, 9), Qt::LocalTime), QStringLiteral("09/03/07 18:05:09")},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime), QStringLiteral("00/01/01 00:00:00")},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::LocalTime),
         QStringLiteral("26/12/31 23:59:59")},
        {QDateTime(QDate(2010, 11, 2), QTime(7, 3, 4), Qt::LocalTime), QStringLiteral("10/11/02 07:03:04")},
        {QDateTime(QDate(2015, 6, 30), QTime(12, 0, 0), Qt::LocalTime), QStringLiteral("15/06/30 12:00:00")},
    };
    for (const auto& [instant, text] : cases) {
        Clock::setFixed(instant);
        EXPECT_EQ(ActivityLog::dateString(), text);
        // Eight characters of date, a space and eight of time; the space after the timestamp is
        // not part of it.
        EXPECT_EQ(ActivityLog::dateString().size(), 17);
    }
}

TEST_F(ActivityLogTest, TimestampIsLocalTime) {
    const QByteArray savedTz = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
    // decides how TZ is put back.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    // Tokyo is nine hours ahead of UTC, so 09:05:09 has to read as 18:05:09.
    Clock::setFixed(QDateTime(QDate(2009, 3, 7), QTime(9, 5, 9), Qt::UTC));
    // Taken while the Tokyo zone is in force; the comparison waits until the old zone is back.
    const QString text = ActivityLog::dateString();
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    tzset();
    EXPECT_EQ(text, QStringLiteral("09/03/07 18:05:09"));
}

TEST_F(ActivityLogTest, OnlyTimerOnGivesOneStartLine) {
    logbook.setCategoryEnabled(Logbook::Timer, true);
    Clock::setFixed(QDateTime(QDate(2009, 3, 7), QTime(7, 30, 0), Qt::LocalTime));
    // Five calls from three categories follow, and only the Timer one may leave a line.
    log.writeReadRSSLog(address, ReadOK);
    log.writeDispStartLog();
    log.writeTimerStartLog(address);
    log.writeDispMessageLog(QStringLiteral("見出し"));
    log.writeReadCompleteLog(3);

    EXPECT_EQ(lines(), QStringList{QStringLiteral("09/03/07 07:30:00 タイマー:RSS開始 ") + address});
}

// The message list's log exists before the preferences: it writes nothing until it is attached,
// and stays with the first logbook.
TEST_F(ActivityLogTest, AnUnattachedLogWritesNothingAndKeepsItsFirstLogbook) {
    enableAll(true);
    ActivityLog unattached;
    // Dropped and not kept for later: after the attach, the file holds only the "after" line.
    unattached.writeStringLog(QStringLiteral("before"));
    EXPECT_TRUE(lines().isEmpty());

    ASSERT_TRUE(unattached.attach(logbook));
    EXPECT_TRUE(unattached.attach(logbook)) << "the same logbook again is no change";
    Logbook other;
    // A refused attach must leave the first link working, which the next write shows.
    EXPECT_FALSE(unattached.attach(other));
    unattached.writeStringLog(QStringLiteral("after"));
    EXPECT_EQ(lines(), QStringList{stamp + QStringLiteral("システム:after")});
}

}  // namespace
