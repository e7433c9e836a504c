/*
 * Drives RSSTimer through fixed clock times and checks which display actions, logbook lines and
 * stored settings result. The fixture's start() writes a timer list to a temporary defaults file
 * and loads it with awakeFromNibx(); tickAt() then sets the clock and calls timerHandle()
 * directly, so no test but the minute-timer one waits for real time. FakeActions records the calls
 * in order and FakeLogbookWriter the log lines. The clock is shared by the whole process, so every
 * test must hand it back through TearDown().
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <atomic>

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SystemLog.h"
#include "settings/RSSTimer.h"
#include "settings/TimerActions.h"
#include "support/FakeLogbookWriter.h"
#include "support/QtTestMain.h"
#include "support/TempHome.h"

namespace {

// Records the schedule's commands and keeps the display state they lead to.
class FakeActions : public TimerActions {
public:
    bool isDisplayThreadRunning() const override { return running; }
    // Stopping also forgets the temporary feed, so a schedule that set the address before stopping
    // would lose it, and the tests would see that in tempReader.
    void actStopDisp() override {
        calls << "actStopDisp";
        running = false;
        tempReader.clear();
    }
    void actGetRSS() override { calls << "actGetRSS"; }
    void actStartDisp() override {
        calls << "actStartDisp";
        running = true;
    }
    // The address becomes part of the recorded text, so one list comparison checks the order of
    // the calls and the argument together.
    void setTempReader(const QString& address) override {
        calls << "setTempReader " + address;
        tempReader = address;
    }
    void delTempReader() override {
        calls << "delTempReader";
        tempReader.clear();
    }

    bool running = false;
    QString tempReader;
    QStringList calls;
};

// 14 December 2026 is a Monday.
QDateTime local(int dayOfDecember, int hour, int minute, int second = 0, int msec = 0) {
    return QDateTime(QDate(2026, 12, dayOfDecember), QTime(hour, minute, second, msec), Qt::LocalTime);
}

// Builds an enabled timer; the default day value 2 is the one that matches Monday. The time is
// kept as minutes since midnight, so 7:30 becomes 450. Nothing is range-checked here, which lets a
// test store 26:39 as 1599.
TMRData timerAt(int operation, int hour, int minute, int days = 2, const QString& address = {}) {
    TMRData timer;
    timer.setValidate(true);
    timer.setFireDay(days);
    timer.setFireTime(hour * 60 + minute);
    timer.setOperation(operation);
    timer.setAddress(address);
    return timer;
}

class RSSTimerTest : public testing::Test {
protected:
    void SetUp() override {
        // The clock must stand still before start() runs, because arming the minute timer depends
        // on the current time.
        Clock::setFixed(local(14, 7, 30, 10));
        schedule.setControl(&actions);
        schedule.setMsgList(&logbook);
    }
    void TearDown() override { Clock::reset(); }

    // Stores the timers as a previous run left them and starts the schedule over them.
    void start(const QList<TMRData>& timers) {
        QVariantList stored;
        for (const TMRData& timer : timers)
            stored.append(toVariant(timer.record()));
        // Replaces the whole stored list. Calling start() again in one test therefore begins from
        // the new timers alone, provided awakeFromNibx() replaces its list too, which the move
        // test relies on.
        store.setObject(RSSTimer::TimerListKey, stored);
        store.flush();
        schedule.awakeFromNibx();
    }
    void tickAt(const QDateTime& when) {
        Clock::setFixed(when);
        schedule.timerHandle();
    }
    QVariantList storedList() {
        store.flush();
        // A second store reads the file afresh, so the result shows what was really saved and not
        // what the schedule holds in memory.
        DefaultsStore reread(home.defaultsPath());
        return reread.object(RSSTimer::TimerListKey).toList();
    }

    // Members are built in the order declared: the store needs the path from the temporary home,
    // and the schedule needs the store.
    TempHome home;
    DefaultsStore store{home.defaultsPath()};
    RSSTimer schedule{store};
    FakeActions actions;
    FakeLogbookWriter logbook;
};

TEST_F(RSSTimerTest, AMondayTimerFiresOnMondaysOnly) {
    start({timerAt(TMRData::StartDisplay, 7, 30)});
    for (int day = 13; day <= 20; ++day) {
        actions.calls.clear();
        // One second past the minute is enough: a timer matches the minute, not an exact instant.
        tickAt(local(day, 7, 30, 1));
        const bool monday = day == 14 || day == 21;
        EXPECT_EQ(!actions.calls.isEmpty(), monday) << "day " << day;
    }
    // Unlike the calls, the logbook is not cleared between days, so a single line means one firing
    // over all the ticks.
    EXPECT_EQ(logbook.lines(), QStringList{"writeTimerStartLog()"});
}

TEST_F(RSSTimerTest, StartThenStopInTheSameMinuteLeavesTheDisplayStopped) {
    start({timerAt(TMRData::StartDisplay, 7, 30), timerAt(TMRData::StopDisplay, 7, 30)});
    tickAt(local(14, 7, 30));
    // Timers due in the same minute act in list order. The display was not running, so the start
    // timer does not stop it first, and having no address it removes any temporary feed before
    // reading.
    EXPECT_EQ(actions.calls, (QStringList{"delTempReader", "actGetRSS", "actStartDisp", "actStopDisp"}));
    EXPECT_FALSE(actions.running);
    EXPECT_EQ(logbook.lines(), (QStringList{"writeTimerStartLog()", "writeTimerStopLog()"}));
}

TEST_F(RSSTimerTest, AStartTimerWithAnAddressStopsTheDisplayAndReadsThatFeed) {
    const QString address = QStringLiteral("http://127.0.0.1:8080/only.rss");
    start({timerAt(TMRData::StartDisplay, 7, 30, 2, address)});
    // With the display running, the start timer must stop it first. The earlier address shows that
    // the old feed is dropped before the new one is set.
    actions.running = true;
    actions.tempReader = QStringLiteral("http://127.0.0.1:8080/earlier.rss");
    tickAt(local(14, 7, 30));
    EXPECT_EQ(actions.calls, (QStringList{"actStopDisp", "delTempReader", "setTempReader " + address,
                                          "actGetRSS", "actStartDisp"}));
    // The schedule's own read and start keep the list it set.
    EXPECT_EQ(actions.tempReader, address);
    EXPECT_TRUE(actions.running);
    EXPECT_EQ(logbook.lines(), QStringList{"writeTimerStartLog(" + address + ")"});
}

TEST_F(RSSTimerTest, ADisabledTimerOrAScheduleSwitchedOffDoesNothing) {
    TMRData disabled = timerAt(TMRData::StartDisplay, 7, 30);
    disabled.setValidate(false);
    // Both timers match the minute; one is switched off and the other has no operation, so neither
    // may act.
    start({disabled, timerAt(TMRData::Nothing, 7, 30)});
    tickAt(local(14, 7, 30));
    EXPECT_TRUE(actions.calls.isEmpty());

    // The new timer is enabled and set for a minute not handled yet, so at 7:31 only the
    // schedule's own switch can keep it quiet.
    schedule.replaceTimerAtIndex(0, timerAt(TMRData::StartDisplay, 7, 31));
    EXPECT_TRUE(schedule.isTimerActive());
    schedule.setUseTimer(false);
    EXPECT_FALSE(schedule.isTimerActive());
    store.flush();
    // Read through a new store to show that the switch itself was saved, not just applied.
    EXPECT_FALSE(DefaultsStore(home.defaultsPath()).boolForKey(RSSTimer::UseRSSTimerKey));
    tickAt(local(14, 7, 31));
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_TRUE(logbook.lines().isEmpty());

    // Switched on again, the next matching minute acts; the minute missed is not made up.
    schedule.setUseTimer(true);
    EXPECT_TRUE(schedule.isTimerActive());
    tickAt(local(14, 7, 32));
    EXPECT_TRUE(actions.calls.isEmpty());
    // The following Monday, the next time this timer's day and minute come round.
    tickAt(local(21, 7, 31));
    EXPECT_FALSE(actions.calls.isEmpty());
}

TEST_F(RSSTimerTest, AnEarlyTickInAHandledMinuteIsSkipped) {
    start({timerAt(TMRData::StopDisplay, 7, 30), timerAt(TMRData::StopDisplay, 7, 31)});
    tickAt(local(14, 7, 30, 0, 300));
    // A coarse timer may fire the 07:31 tick half a second early.
    tickAt(local(14, 7, 30, 59, 800));
    // One line shows two things: the 7:30 timer did not act twice, and the 7:31 timer did not act
    // early. The skipped tick must not use up 7:31 either, which the next tick checks.
    EXPECT_EQ(logbook.lines(), QStringList{"writeTimerStopLog()"});
    tickAt(local(14, 7, 31, 0, 10));
    EXPECT_EQ(logbook.lines(), (QStringList{"writeTimerStopLog()", "writeTimerStopLog()"}));
}

TEST_F(RSSTimerTest, TheMinuteTimerIsArmedForTheNextWholeMinute) {
    struct Case {
        QDateTime now;
        int msecs;
    };
    // At 10.250 s into the minute, 60000 - 10250 = 49750 ms remain. Exactly on the minute the
    // answer is a full 60000, not 0, since a zero wait would tick again within the same minute.
    for (const Case& c : {Case{local(14, 7, 30, 10, 250), 49750}, Case{local(14, 7, 30, 0, 0), 60000},
                          Case{local(14, 7, 30, 59, 999), 1}}) {
        Clock::setFixed(c.now);
        EXPECT_EQ(schedule.msecsToNextMinute(), c.msecs);
    }
}

TEST_F(RSSTimerTest, TheMinuteTimerRunsTheTickAndRearmsItself) {
    // 30 ms before the minute turns: the timer is due at once, and because the clock stands
    // still every later tick falls in the minute already handled.
    Clock::setFixed(local(14, 7, 30, 59, 970));
    start({timerAt(TMRData::StopDisplay, 7, 30)});
    ASSERT_TRUE(schedule.isTimerActive());
    // The limit runs on real elapsed time, because Clock stands still and would never reach it.
    QElapsedTimer waited;
    waited.start();
    while (logbook.lines().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(logbook.lines(), QStringList{"writeTimerStopLog()"});
    EXPECT_TRUE(schedule.isTimerActive());
    // Every tick reads the calendar: once a few more have come, each in the minute handled,
    // none may have acted again.
    std::atomic<int> readings{0};
    // The same instant as before, so swapping the clock source does not open a new minute.
    const QDateTime instant = local(14, 7, 30, 59, 970);
    Clock::setCalendarSource([&readings, instant] {
        ++readings;
        return instant;
    });
    waited.restart();
    while (readings.load() < 6 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The source refers to the local counter, so it is removed before the assertion below, which
    // can leave the function early.
    Clock::setCalendarSource({});
    ASSERT_GE(readings.load(), 6) << "the timer stopped ticking";
    EXPECT_EQ(logbook.lines(), QStringList{"writeTimerStopLog()"});
}

TEST_F(RSSTimerTest, TheListIsStoredAtEveryChange) {
    const TMRData a = timerAt(TMRData::StartDisplay, 1, 0, 2, "http://127.0.0.1/a.rss");
    const TMRData b = timerAt(TMRData::StopDisplay, 2, 0);
    const TMRData c = timerAt(TMRData::Nothing, 3, 0);
    start({a, b});
    EXPECT_EQ(schedule.timerList(), (QList<TMRData>{a, b}));

    schedule.insertTimer(c, 1);  // in front of the selected row
    EXPECT_EQ(schedule.timerList(), (QList<TMRData>{a, c, b}));
    schedule.insertTimer(c, -1);  // no selection: at the end
    EXPECT_EQ(schedule.timerList(), (QList<TMRData>{a, c, b, c}));
    EXPECT_TRUE(schedule.removeTimerAtIndex(3));
    // The first removal left three timers, so index 3 is now past the end; a refused change
    // returns false and leaves the list alone.
    EXPECT_FALSE(schedule.removeTimerAtIndex(3));
    EXPECT_FALSE(schedule.replaceTimerAtIndex(5, a));

    const QVariantList stored = storedList();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(TMRData::fromRecord(toRecord(stored[0])), a);
    // The address comes last in a record and is left out altogether when the timer has none.
    EXPECT_EQ(toRecord(stored[0]).keys().last(), QStringLiteral("TimerAddress"));
    EXPECT_FALSE(toRecord(stored[1]).contains(QStringLiteral("TimerAddress")));

    SystemLog::Capture log;
    // Index 2 is b, which was enabled, so one toggle must store it as disabled. The log capture
    // has to exist before the bad index below is tried.
    EXPECT_TRUE(schedule.toggleValidateAtIndex(2));
    EXPECT_FALSE(TMRData::fromRecord(toRecord(storedList()[2])).validate());
    EXPECT_FALSE(schedule.toggleValidateAtIndex(3));
    EXPECT_TRUE(log.contains(QStringLiteral("shouldEditTableColumn: index error")));

    // A new run reads the same list.
    RSSTimer again(store);
    again.awakeFromNibx();
    // The comparison includes the disabled state of b, so the toggle has to survive a reload as
    // well.
    EXPECT_EQ(again.timerList(), schedule.timerList());
}

TEST_F(RSSTimerTest, MoveDropsATimerAboveTheTargetRow) {
    struct Case {
        int from;
        int to;
        QString order;
    };
    // The target is a gap in the list as it stands before the move, so 4 is a valid target but not
    // a valid source. Moving 0 to 2 puts A in front of C; taking A out shifts C up to index 1, so
    // A goes in at 1 and the order is BACD.
    const Case cases[] = {
        {0, 2, "BACD"}, {0, 4, "BCDA"}, {3, 0, "DABC"},
        {2, 1, "ACBD"}, {1, 1, "ABCD"}, {1, 2, "ABCD"},   // onto itself or just below: no change
        {4, 0, "ABCD"}, {0, 5, "ABCD"}, {-1, 0, "ABCD"},  // outside the list
    };
    for (const Case& c : cases) {
        QList<TMRData> timers;
        for (int i = 0; i < 4; ++i)
            timers.append(timerAt(TMRData::Nothing, i, 0));
        start(timers);
        schedule.moveTimerFromIndex(c.from, c.to);
        QString order;
        // Each timer's hour is its letter: minute 0 gives A, minute 180 gives D.
        for (const TMRData& timer : schedule.timerList())
            order += QChar('A' + timer.fireTime() / 60);
        EXPECT_EQ(order, c.order) << c.from << " to " << c.to;
        QString saved;
        for (const QVariant& entry : storedList())
            saved += QChar('A' + TMRData::fromRecord(toRecord(entry)).fireTime() / 60);
        EXPECT_EQ(saved, c.order) << c.from << " to " << c.to;
    }
}

// A stored time outside the day (an older dialog took 25:99) is reported once and left out
// rather than kept as a timer that never fires.
TEST_F(RSSTimerTest, AStoredTimeOutsideTheDayIsReportedAndIgnored) {
    SystemLog::Capture log;
    TMRData negative = timerAt(TMRData::StartDisplay, 0, 0);
    negative.setFireTime(-1);
    // Midnight and 23:59 (minute 1439) are the first and last times accepted; -1 and 24:00 (minute
    // 1440) lie just outside them.
    start({timerAt(TMRData::StartDisplay, 0, 0), timerAt(TMRData::StopDisplay, 26, 39), negative,
           timerAt(TMRData::StopDisplay, 24, 0), timerAt(TMRData::StopDisplay, 23, 59)});
    ASSERT_EQ(schedule.count(), 2);
    EXPECT_EQ(schedule.timerList().at(0).fireTime(), 0);
    EXPECT_EQ(schedule.timerList().at(1).fireTime(), 23 * 60 + 59);
    for (int minutes : {26 * 60 + 39, -1, 24 * 60})
        EXPECT_EQ(log.lines().count(QStringLiteral("RSSTimer::awakeFromNibx: a stored timer at minute %1 "
                                                   "is not a time of day, ignored")
                                        .arg(minutes)),
                  1)
            << minutes;
    tickAt(local(14, 23, 59));
    // Only the kept 23:59 timer is due. The display is not running, yet the stop is still passed
    // on.
    EXPECT_EQ(actions.calls, QStringList{"actStopDisp"});
}

TEST_F(RSSTimerTest, FirstStartHasTheScheduleOnAndNoTimers) {
    // Nothing has been stored yet, so this checks the defaults: the schedule is on and ticking
    // even with an empty list.
    schedule.awakeFromNibx();
    EXPECT_TRUE(schedule.useTimer());
    EXPECT_TRUE(schedule.isTimerActive());
    EXPECT_EQ(schedule.count(), 0);
    EXPECT_TRUE(schedule.columnWidths().isEmpty());
    schedule.setColumnWidths({20.0, 140.5, 60.0});
    // A second schedule over the same store reads the widths without awakeFromNibx(); 140.5 shows
    // that fractions are kept.
    EXPECT_EQ(RSSTimer(store).columnWidths(), (QList<double>{20.0, 140.5, 60.0}));
}

}  // namespace

int main(int argc, char** argv) {
    // The minute-timer test pumps the event loop, which needs a running application object but no
    // display.
    return runQtTests<QCoreApplication>(argc, argv);
}
