/*
 * Checks a timer that fires on chosen weekdays at one minute of the day: its texts, its matching
 * against a given time or the clock, and its stored record. Days are a bit mask starting with
 * Sunday as 1, and the time is counted in minutes since midnight. The matching tests use a week in
 * December 2026 whose weekdays are known, and the clock is fixed where the current time is read.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/Clock.h"
#include "settings/TMRData.h"

namespace {

// 14 December 2026 is a Monday.
QDateTime local(int dayOfDecember, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 12, dayOfDecember), QTime(hour, minute, second), Qt::LocalTime);
}

// Day 2 is the Monday bit, and 7 * 60 + 30 gives minute 450 of the day. Tests copy this timer and
// change one field to see what that field alone does.
TMRData mondayHalfPastSeven() {
    TMRData timer;
    timer.setValidate(true);
    timer.setFireDay(2);
    timer.setFireTime(7 * 60 + 30);
    timer.setOperation(TMRData::StartDisplay);
    return timer;
}

TEST(TMRDataTest, ANewTimerIsDisabledWithNothingSet) {
    const TMRData timer;
    EXPECT_FALSE(timer.validate());
    EXPECT_EQ(timer.fireDay(), 0);
    EXPECT_EQ(timer.fireTime(), 0);
    EXPECT_EQ(timer.operation(), 0);
    EXPECT_TRUE(timer.address().isEmpty());
    // One ideographic space for each weekday, so the text keeps its seven places when no day is
    // set.
    EXPECT_EQ(timer.fireDayString(), QString(7, QChar(0x3000)));
    // Midnight equals the initial fire time of 0, so the time alone would match; the timer stays
    // quiet because it is disabled and has no day.
    EXPECT_FALSE(timer.isFireAt(local(14, 0, 0)));
}

TEST(TMRDataTest, Texts) {
    const TMRData monday = mondayHalfPastSeven();
    EXPECT_EQ(monday.fireDayString(), QStringLiteral("\u3000月\u3000\u3000\u3000\u3000\u3000"));
    EXPECT_EQ(monday.fireTimeString(), QStringLiteral("07:30"));

    TMRData timer;
    timer.setFireDay(TMRData::everyDay);
    EXPECT_EQ(timer.fireDayString(), QStringLiteral("日月火水木金土"));
    // Sunday is 1 and Saturday 64, so the first and last places are filled and the five between
    // stay blank.
    timer.setFireDay(1 | 64);
    EXPECT_EQ(timer.fireDayString(), QStringLiteral("日\u3000\u3000\u3000\u3000\u3000土"));
    timer.setFireTime(25 * 60);  // an hour typed out of range is kept and shown
    EXPECT_EQ(timer.fireTimeString(), QStringLiteral("25:00"));

    // Values outside the two real operations, such as 3 and -1, read the same as 0.
    const std::pair<int, QString> operations[] = {
        {0, "何もしない"}, {1, "表示開始"}, {2, "表示停止"}, {3, "何もしない"}, {-1, "何もしない"}};
    for (const auto& [operation, text] : operations) {
        timer.setOperation(operation);
        EXPECT_EQ(timer.operationString(), text) << operation;
    }
}

TEST(TMRDataTest, FiresOnItsWeekdayAndMinuteOnly) {
    const TMRData monday = mondayHalfPastSeven();
    struct Case {
        QDateTime when;
        bool fires;
    };
    // Seconds do not count: 7:30:59 still fires and 7:29:59 does not. 19:30 guards against
    // matching on a twelve-hour clock.
    const Case cases[] = {
        {local(14, 7, 30), true},  {local(14, 7, 30, 59), true}, {local(14, 7, 29, 59), false},
        {local(14, 7, 31), false}, {local(14, 19, 30), false},   {local(13, 7, 30), false},  // Sunday
        {local(15, 7, 30), false}, {local(19, 7, 30), false},                                // Saturday
        {local(21, 7, 30), true},  // the next Monday
    };
    for (const Case& c : cases)
        EXPECT_EQ(monday.isFireAt(c.when), c.fires) << c.when.toString(Qt::ISODate).toStdString();

    TMRData disabled = monday;
    disabled.setValidate(false);
    EXPECT_FALSE(disabled.isFireAt(local(14, 7, 30)));
    // The day and time checks ignore the enabled flag; only the combined check takes it into
    // account.
    EXPECT_TRUE(disabled.isFireDayAt(local(14, 7, 30)));
    EXPECT_TRUE(disabled.isFireTimeAt(local(14, 7, 30)));

    TMRData never = monday;
    // 25 * 60 is 1500, which wrapped past 1440 would be 01:00 on the next day. Tuesday at 01:00 is
    // tried to show that it does not carry over.
    never.setFireTime(25 * 60);
    EXPECT_FALSE(never.isFireAt(local(15, 1, 0)));
    never = monday;
    never.setFireDay(0);
    EXPECT_FALSE(never.isFireAt(local(14, 7, 30)));
}

TEST(TMRDataTest, NowReadsTheClock) {
    // The fire time is left at its initial 0, which is midnight.
    TMRData everyMidnight;  // what the dialog offers for a new timer
    everyMidnight.setValidate(true);
    everyMidnight.setFireDay(TMRData::everyDay);
    everyMidnight.setOperation(TMRData::StartDisplay);
    // The 13th is a Sunday and the 19th a Saturday, so each of the seven day bits is tried once.
    for (int day = 13; day <= 19; ++day) {
        Clock::setFixed(local(day, 0, 0, 30));
        EXPECT_TRUE(everyMidnight.isFireNow()) << day;
        Clock::setFixed(local(day, 0, 1));
        EXPECT_FALSE(everyMidnight.isFireNow()) << day;
    }
    const TMRData monday = mondayHalfPastSeven();
    Clock::setFixed(local(14, 7, 30, 15));
    EXPECT_TRUE(monday.isFireNow());
    EXPECT_TRUE(monday.isFireDayNow());
    EXPECT_TRUE(monday.isFireTimeNow());
    // A Wednesday at the right minute, so only the day can hold the timer back.
    Clock::setFixed(local(16, 7, 30, 15));
    EXPECT_FALSE(monday.isFireNow());
    EXPECT_FALSE(monday.isFireDayNow());
    // The fixed time is set through static calls and would otherwise carry over into later tests
    // in the same process.
    Clock::reset();
}

TEST(TMRDataTest, StoredFormKeepsKeyOrderAndLeavesOutAnEmptyAddress) {
    TMRData timer = mondayHalfPastSeven();
    // With no address the key is left out altogether and not written as an empty text.
    EXPECT_EQ(timer.record().keys(),
              (QStringList{"TimerValidate", "TimerFireDay", "TimerFireTime", "TimerOperation"}));
    timer.setAddress(QStringLiteral("http://127.0.0.1/a.rss"));
    const DefaultsRecord record = timer.record();
    EXPECT_EQ(record.keys(), (QStringList{"TimerValidate", "TimerFireDay", "TimerFireTime", "TimerOperation",
                                          "TimerAddress"}));
    EXPECT_EQ(record.value("TimerFireTime").toLongLong(), 450);
    EXPECT_EQ(TMRData::fromRecord(record), timer);

    // Missing or unreadable values read as false, 0 and no address.
    const DefaultsRecord damaged{{"TimerFireDay", QStringLiteral("Monday")}, {"TimerOperation", 1}};
    const TMRData read = TMRData::fromRecord(damaged);
    EXPECT_FALSE(read.validate());
    EXPECT_EQ(read.fireDay(), 0);
    EXPECT_EQ(read.fireTime(), 0);
    EXPECT_EQ(read.operation(), 1);
    EXPECT_TRUE(read.address().isEmpty());
}

}  // namespace
