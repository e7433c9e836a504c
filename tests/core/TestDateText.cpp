/*
 * Checks the conversion between instants and the short "MM/dd HH:mm" text, which carries neither
 * year nor zone. Reading needs a reference time to pick the year, given either as the second
 * argument or taken from Clock. Writing is checked in UTC+9 and in the date's own terms.
 */
#include <gtest/gtest.h>

#include "core/DateText.h"
#include "platform/Clock.h"

namespace {
// An instant given as UTC+9 wall time.
QDateTime jst(int y, int mo, int d, int h, int mi) {
    // The digits are first taken as UTC and then moved back nine hours, so jst(2027, 1, 5, 12, 0)
    // is 03:00 UTC.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).addSecs(-9 * 3600);
}
}  // namespace

TEST(DateText, ReadsTheTextInTheYearThatKeepsItInThePast) {
    struct Row {
        QDateTime now;
        const char* text;
        std::optional<QDateTime> expected;
    };
    // The rows pin the tolerance for a date ahead of now: exactly 24 hours keeps this year, while
    // 24 hours 30 minutes (31 December 23:30 to 01/02 00:00) falls back a year.
    const QList<Row> rows = {
        {jst(2027, 1, 5, 12, 0), "12/30 10:00", jst(2026, 12, 30, 10, 0)},  // across the new year
        {jst(2027, 1, 5, 12, 0), "01/05 09:00", jst(2027, 1, 5, 9, 0)},
        {jst(2027, 1, 5, 12, 0), "01/05 12:00", jst(2027, 1, 5, 12, 0)},
        {jst(2027, 1, 5, 12, 0), "01/07 12:01", jst(2026, 1, 7, 12, 1)},  // more than a day ahead
        {jst(2027, 1, 5, 12, 0), "01/06 12:00", jst(2027, 1, 6, 12, 0)},  // a fast feed clock
        // A fast feed clock across midnight of 31 December: next year's, not a year old.
        {jst(2026, 12, 31, 23, 30), "01/01 00:10", jst(2027, 1, 1, 0, 10)},
        {jst(2026, 12, 31, 23, 30), "01/02 00:00", jst(2026, 1, 2, 0, 0)},  // more than a day ahead
        {jst(2026, 12, 30, 12, 0), "01/01 00:10", jst(2026, 1, 1, 0, 10)},
        // The year is UTC+9's: 31 December 16:00 UTC is already 1 January there.
        {QDateTime(QDate(2026, 12, 31), QTime(16, 0), Qt::UTC), "01/01 00:30", jst(2027, 1, 1, 0, 30)},
        {jst(2025, 1, 10, 8, 0), "02/29 10:00", jst(2024, 2, 29, 10, 0)},  // only a leap year has it
        {jst(2027, 1, 5, 12, 0), "1/5 9:05", jst(2027, 1, 5, 9, 5)},
        {jst(2027, 1, 5, 12, 0), "", std::nullopt},
        {jst(2027, 1, 5, 12, 0), "13/01 10:00", std::nullopt},
        {jst(2027, 1, 5, 12, 0), "04/31 10:00", std::nullopt},
        {jst(2027, 1, 5, 12, 0), "12/30 24:00", std::nullopt},
        {jst(2027, 1, 5, 12, 0), "12/30 10:60", std::nullopt},
        {jst(2027, 1, 5, 12, 0), "12/30 10:00 ", std::nullopt},
        {jst(2027, 1, 5, 12, 0), "2026/12/30 10:00", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<QDateTime> read = DateText::dateWithString(QString::fromUtf8(row.text), row.now);
        // Stops the test on a mismatch, so the expected value is only dereferenced below when it
        // exists.
        ASSERT_EQ(read.has_value(), row.expected.has_value());
        if (read) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), row.expected->toMSecsSinceEpoch());
        }
    }
}

TEST(DateText, UsesTheClockForNow) {
    Clock::setFixed(jst(2027, 1, 5, 12, 0));
    const std::optional<QDateTime> read = DateText::dateWithString(QStringLiteral("12/30 10:00"));
    // Done before the assertion, which returns on failure and would leave the clock fixed for
    // later tests.
    Clock::reset();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, jst(2026, 12, 30, 10, 0));
}

TEST(DateText, WritesUtcPlusNine) {
    // 15:30:59 UTC is 00:30:59 the next day in UTC+9; the seconds are dropped, not rounded.
    EXPECT_EQ(DateText::stringWithDate(QDateTime(QDate(2026, 12, 31), QTime(15, 30, 59), Qt::UTC)),
              "01/01 00:30");
    EXPECT_EQ(DateText::stringWithDate(QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::UTC)), "03/07 18:05");
    const QDateTime instant = jst(2026, 8, 9, 7, 6);
    // The round trip holds because the instant has no seconds and serves as its own reference for
    // the year.
    EXPECT_EQ(DateText::dateWithString(DateText::stringWithDate(instant), instant), instant);
}

TEST(DateText, StampTextIsTheDateAsItStands) {
    // A QDateTime built without a zone is local time, and its digits must come out unshifted.
    EXPECT_EQ(DateText::stringWithLocalDate(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 59))),
              QStringLiteral("01/02 03:04"));
}
