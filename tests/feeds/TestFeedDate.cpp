/*
 * Checks that feed dates become month, day, hour and minute at UTC+9, and that unreadable ones
 * become 00/00 00:00. One table of cases runs through the reader's entry point and then, under
 * several process time zones, through FeedDate::convert(). The other tests compare parsed seconds
 * with known instants, hold the calendar arithmetic against the C library, and check that bytes
 * and decoded text give the same result.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <QDateTime>
#include <cstdio>
#include <string>

#include "core/DateText.h"
#include "feeds/FeedDate.h"
#include "feeds/RSSReader.h"

namespace {

// The type picks the written form: 1 for dc:date, 2 for pubDate, 3 for Atom; 4 serves as an
// unknown type. For example, 2008-12-31T20:00:00-05:00 is 01:00 UTC on 1 January, and nine hours
// more give "01/01 10:00".
struct DateCase {
    const char* text;
    int type;
    // Holds neither year nor seconds, so an error in those can pass unnoticed in the table; the
    // tests on parsed seconds cover them.
    const char* expected;
};

// Every case is one instant (or a carry across a boundary) written in a different way.
const DateCase dateCases[] = {
    // dc:date, ISO 8601 with a zone
    {"2008-03-07T21:05:00+09:00", 1, "03/07 21:05"},
    {"2008-03-07T12:05:00+00:00", 1, "03/07 21:05"},
    {"2008-12-31T20:00:00-05:00", 1, "01/01 10:00"},
    {"2008-03-07T17:35:00+05:30", 1, "03/07 21:05"},  // zone minutes count
    {"2008-03-07T08:35:00-03:30", 1, "03/07 21:05"},
    {"2008-03-07T12:05:00Z", 1, "03/07 21:05"},
    {"2008-03-07T12:05:00.5+00:00", 1, "03/07 21:05"},
    {"2008-03-07T12:05+00:00", 1, "03/07 21:05"},
    {"2008-03-07T12:05:00", 1, "00/00 00:00"},  // no zone
    {"2008-03-07", 1, "00/00 00:00"},
    // pubDate, RFC 822 / 2822
    {"Fri, 07 Mar 2008 12:05:00 +0000", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 21:05:00 +0900", 2, "03/07 21:05"},
    {"Fri, 7 Mar 2008 21:05:00 +0900", 2, "03/07 21:05"},  // one-digit day
    {"7 Mar 2008 12:05 GMT", 2, "03/07 21:05"},            // no weekday, no seconds
    {"Fri, 07 Mar 2008 12:05:00 UT", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 12:05:00 Z", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 07:05:00 EST", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 08:05:00 EDT", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 06:05:00 CST", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 07:05:00 CDT", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 05:05:00 MST", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 06:05:00 MDT", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 04:05:00 PST", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 05:05:00 PDT", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 21:05:00 JST", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 17:35:00 +0530", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 17:35:00 +05:30", 2, "03/07 21:05"},
    {"Fri, 07 Mar 2008 02:35:00 -0930", 2, "03/07 21:05"},
    {"fri, 07 MAR 2008 12:05:00 gmt", 2, "03/07 21:05"},
    {"Fri, 07 Mar 08 12:05:00 +0000", 2, "03/07 21:05"},  // two-digit year
    {"Fri, 07 Mar 2008 12:05:00 +0000 (UTC)", 2, "03/07 21:05"},
    {"  Fri, 07 Mar 2008 12:05:00 +0000\n", 2, "03/07 21:05"},
    {"Wed, 31 Dec 2008 20:00:00 -0500", 2, "01/01 10:00"},
    {"Thu, 28 Feb 2008 20:00:00 +0000", 2, "02/29 05:00"},
    {"Fri, 07 Mar 2008 12:05:00", 2, "00/00 00:00"},  // no zone
    {"Fri, 07 Mar 2008 12:05:00 XYZ", 2, "00/00 00:00"},
    {"Fri, 32 Mar 2008 12:05:00 +0000", 2, "00/00 00:00"},
    {"Fri, 29 Feb 2009 12:05:00 +0000", 2, "00/00 00:00"},
    {"Fri, 07 Foo 2008 12:05:00 +0000", 2, "00/00 00:00"},
    {"2008-03-07T12:05:00Z", 2, "00/00 00:00"},
    {"", 2, "00/00 00:00"},
    // Atom, RFC 3339
    {"2008-03-07T12:05:00Z", 3, "03/07 21:05"},
    {"2008-03-07T12:05:00.123456Z", 3, "03/07 21:05"},  // fractional seconds
    {"2008-03-07T21:05:00+09:00", 3, "03/07 21:05"},    // offset
    {"2008-03-07t12:05:00z", 3, "03/07 21:05"},
    {"2008-12-31T23:59:59-09:00", 3, "01/01 17:59"},
    {"2008-03-07T12:05:00", 3, "00/00 00:00"},
    {"2008-03-07T12:05:00Zjunk", 3, "00/00 00:00"},
    {"2008-03-07T12:05.5Z", 3, "00/00 00:00"},  // a fraction needs seconds
    // Ten and more fraction digits once overflowed the digit reader.
    {"2008-03-07T12:02:00,2222222222", 3, "00/00 00:00"},
    {"2008-03-07T12:02:00,2222222222Z", 3, "03/07 21:02"},
    {"2008-03-07T12:02:00.99999999999999999999999999999999+09:00", 1, "03/07 12:02"},
    {"not a date", 3, "00/00 00:00"},
    // an unknown type
    {"2008-03-07T12:05:00Z", 4, "00/00 00:00"},
};

// Sets TZ for the life of the object and then puts the earlier state back, so that a test cannot
// leave its zone to the next one.
class ProcessTimeZone {
public:
    // Both members read the old value in the initializer list, before the body overwrites it.
    // tzset() makes the C library take up the new zone.
    explicit ProcessTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ProcessTimeZone() {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one, since m_saved is empty in both cases. The destructor
    // needs this to choose between setting and unsetting.
    bool m_had;
    QByteArray m_saved;
};

}  // namespace

TEST(FeedDate, ConvertsEveryWrittenFormToUtc9) {
    for (const DateCase& c : dateCases) {
        EXPECT_EQ(RSSReader::dateFormatChange(QString::fromUtf8(c.text), c.type).toStdString(), c.expected)
            << "date \"" << c.text << "\" type " << c.type;
    }
}

TEST(FeedDate, DoesNotDependOnTheProcessTimeZone) {
    // The zones lie on both sides of UTC, two have summer time, and two have offsets that are not
    // whole hours. A conversion that went through local time would shift the results.
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Pacific/Chatham", "UTC"}) {
        // Lives for one pass of the loop, so the old zone is back before the next one is set.
        ProcessTimeZone tz(zone);
        for (const DateCase& c : dateCases) {
            EXPECT_EQ(FeedDate::convert(QString::fromUtf8(c.text), c.type).toStdString(), c.expected)
                << "date \"" << c.text << "\" in " << zone;
        }
    }
}

TEST(FeedDate, ParsesToTheRightInstant) {
    // 12:05 UTC on 7 March 2008, the instant that most of the table's cases write in their own
    // way.
    const qint64 instant = QDateTime(QDate(2008, 3, 7), QTime(12, 5), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(FeedDate::parseRfc822(QStringLiteral("Fri, 7 Mar 2008 21:05:00 +0900")), instant);
    EXPECT_EQ(FeedDate::parseRfc822(QStringLiteral("Fri, 07 Mar 2008 12:05:59 +0000")), instant + 59);
    EXPECT_EQ(FeedDate::parseRfc3339(QStringLiteral("2008-03-07T17:35:00+05:30")), instant);
    // One second before the epoch is a valid date, so -1 must come back as a value and not be
    // taken for a failure; failure is the empty optional.
    EXPECT_EQ(FeedDate::parseRfc3339(QStringLiteral("1969-12-31T23:59:59Z")), -1);
    // Out-of-range fields are refused, not carried over: month 13 does not become January, nor
    // hour 24 the next day. The zone's hours have a limit as well.
    EXPECT_FALSE(FeedDate::parseRfc3339(QStringLiteral("2008-13-07T12:05:00Z")));
    EXPECT_FALSE(FeedDate::parseRfc3339(QStringLiteral("2008-03-07T24:05:00Z")));
    EXPECT_FALSE(FeedDate::parseRfc3339(QStringLiteral("2008-03-07T12:05:00+24:00")));
}

namespace {

// What the calendar arithmetic replaced: timegm of the fields, gmtime_r of the instant.
qint64 timegmOf(int year, int month, int day, int hour, int minute, int second) {
    // tm counts years from 1900 and months from 0, so March 2008 is 108 and 2. timegm() reads the
    // fields as UTC, where mktime() would use the process time zone.
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<qint64>(timegm(&fields));
}

std::string gmtimeText(qint64 seconds) {
    // The nine hours are added before the split into fields, so gmtime_r() gives UTC+9 without any
    // zone setting: 12:05 UTC reads as 21:05, and 23:59 as 08:59 on the next day.
    const time_t shifted = static_cast<time_t>(seconds + 9 * 3600);
    struct tm fields = {};
    gmtime_r(&shifted, &fields);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                  fields.tm_min);
    return text;
}

}  // namespace

// Every day of years around the leap-year rules (and the first and last of every month of
// four centuries) reads as the C library reads it, and its text is the C library's.
TEST(FeedDate, CalendarArithmeticAgreesWithTheCLibrary) {
    // 1600, 2000 and 2400 are leap years while 1900 and 2100 are not; 1969 and 1970 lie on either
    // side of the epoch, and 1 and 9999 are the ends of the four-digit range.
    const int years[] = {1, 99, 1600, 1899, 1900, 1969, 1970, 1999, 2000, 2024, 2038, 2100, 2400, 9999};
    for (const int year : years) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                // The loop runs to 31 in each month and QDate drops days that do not exist, such
                // as 30 February.
                const QDate date(year, month, day);
                if (!date.isValid())
                    continue;
                // Fields are padded to fixed widths, so year 1 gives 0001-01-01T23:59:59Z. The
                // last second of the day is used because an error of one second would already move
                // the date.
                const QByteArray text = QByteArray::number(year).rightJustified(4, '0') + '-' +
                                        QByteArray::number(month).rightJustified(2, '0') + '-' +
                                        QByteArray::number(day).rightJustified(2, '0') + "T23:59:59Z";
                const std::optional<qint64> parsed = FeedDate::parseRfc3339(QByteArrayView(text));
                ASSERT_TRUE(parsed) << text.constData();
                ASSERT_EQ(*parsed, timegmOf(year, month, day, 23, 59, 59)) << text.constData();
                ASSERT_EQ(FeedDate::convert(QByteArrayView(text), 3).toStdString(), gmtimeText(*parsed))
                    << text.constData();
            }
        }
    }
    // Tries midnight and the second before it, where day, month and year change. Before 1970 the
    // seconds are negative and the division into days has to round down: -86401 plus 32400 is
    // -54001, which is day -1 at second 32399, so the text is 12/31 08:59.
    for (int year = 1800; year < 2200; ++year)
        for (int month = 1; month <= 12; ++month)
            for (const int day : {1, QDate(year, month, 1).daysInMonth()}) {
                const qint64 at = timegmOf(year, month, day, 0, 0, 0);
                ASSERT_EQ(DateText::stringWithSecondsSinceEpoch(at).toStdString(), gmtimeText(at)) << at;
                ASSERT_EQ(DateText::stringWithSecondsSinceEpoch(at - 1).toStdString(), gmtimeText(at - 1))
                    << at;
            }
}

// The reader hands the document's bytes to the parser; they must read as the decoded text does,
// white space the text trims (Unicode spaces included) and characters that stop the parse alike.
TEST(FeedDate, BytesReadAsTheirText) {
    // Some literals are split in two because a hex escape runs on over any hex digit that follows:
    // the F of "Fri" or the 2 of "2008" would become part of it.
    const DateCase cases[] = {
        {"\xC2\xA0"
         "Fri, 07 Mar 2008 12:05:00 +0000\xE3\x80\x80",
         2, "03/07 21:05"},
        {"\xE3\x80\x80"
         "2008-03-07T12:05:00Z\xC2\x85",
         3, "03/07 21:05"},
        {"\v\f2008-03-07T12:05:00Z\r\n", 1, "03/07 21:05"},
        {"Fri, 07 Mar 2008 12:05:00 +0000 (\xE6\x97\xA5\xE6\x9C\xAC)", 2, "03/07 21:05"},
        {"Fri, 07 Mar 2008 12:05:00 +0000 \xE6\x97\xA5", 2, "00/00 00:00"},
        {"\xEF\xBC\x91 Mar 2008 12:05:00 +0000", 2, "00/00 00:00"},  // a full-width digit
        {"2008-03-07T12:05:00Z\xE6\x97\xA5", 3, "00/00 00:00"},
        {"Fri, 07 M\xC3\xA4r 2008 12:05:00 +0000", 2, "00/00 00:00"},
    };
    for (const DateCase& c : cases) {
        const QByteArray bytes(c.text);
        // The two overloads must agree on readable and unreadable input alike, so both are held to
        // the same expected text.
        EXPECT_EQ(FeedDate::convert(QByteArrayView(bytes), c.type).toStdString(), c.expected) << c.text;
        EXPECT_EQ(FeedDate::convert(QString::fromUtf8(bytes), c.type).toStdString(), c.expected) << c.text;
    }
}
