/*
 * Checks that feed dates in ISO 8601, RFC 822 and RFC 3339 form become "MM/dd HH:mm" text in
 * UTC+9. One table drives two tests: the first goes through RSSReader, the second calls FeedDate
 * directly under several process time zones. Input that cannot be read, has no zone or has an
 * unknown type must give "00/00 00:00". The last test looks at the parsers below that conversion,
 * which yield seconds since the epoch.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <QDateTime>

#include "feeds/FeedDate.h"
#include "feeds/RSSReader.h"

namespace {

// One row of the table. For example, 2008-12-31T20:00:00-05:00 is 01:00 UTC on 1 January, so its
// expected text is "01/01 10:00", with day, month and year all carried.
struct DateCase {
    const char* text;
    // Selects the syntax: 1 for dc:date, 2 for pubDate, 3 for Atom. The same text can be valid
    // under one type and refused under another, as "2008-03-07T12:05:00Z" is under 2.
    int type;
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

// Switches the time zone of the whole process for one scope and puts the former one back at its
// end.
class ProcessTimeZone {
public:
    explicit ProcessTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ")) {
        // The old value was already saved by the member initializers, which run before this body.
        qputenv("TZ", zone);
        // The C library keeps its own zone data, which tzset refreshes from the changed variable.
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
    // Needed because an unset TZ and an empty one are different settings, yet both read back as an
    // empty array.
    bool m_had;
    QByteArray m_saved;
};

}  // namespace

TEST(FeedDate, ConvertsEveryWrittenFormToUtc9) {
    // EXPECT is used so that one failing row does not hide the rest.
    for (const DateCase& c : dateCases) {
        EXPECT_EQ(RSSReader::dateFormatChange(QString::fromUtf8(c.text), c.type).toStdString(), c.expected)
            << "date \"" << c.text << "\" type " << c.type;
    }
}

TEST(FeedDate, DoesNotDependOnTheProcessTimeZone) {
    // Covers offsets west and east of UTC, daylight saving, and offsets that are not whole hours.
    // A conversion that passed through local time would shift the results.
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Pacific/Chatham", "UTC"}) {
        // Lives for one turn of the loop, so each zone is undone before the next is set.
        ProcessTimeZone tz(zone);
        for (const DateCase& c : dateCases) {
            EXPECT_EQ(FeedDate::convert(QString::fromUtf8(c.text), c.type).toStdString(), c.expected)
                << "date \"" << c.text << "\" in " << zone;
        }
    }
}

TEST(FeedDate, ParsesToTheRightInstant) {
    const qint64 instant = QDateTime(QDate(2008, 3, 7), QTime(12, 5), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(FeedDate::parseRfc822(QStringLiteral("Fri, 7 Mar 2008 21:05:00 +0900")), instant);
    // The parser keeps the seconds even though the display text has no room for them.
    EXPECT_EQ(FeedDate::parseRfc822(QStringLiteral("Fri, 07 Mar 2008 12:05:59 +0000")), instant + 59);
    EXPECT_EQ(FeedDate::parseRfc3339(QStringLiteral("2008-03-07T17:35:00+05:30")), instant);
    // One second before the epoch is a real result, so -1 cannot double as the sign of failure.
    EXPECT_EQ(FeedDate::parseRfc3339(QStringLiteral("1969-12-31T23:59:59Z")), -1);
    // Month 13, hour 24 and an offset of 24 hours are out of range and must give no value instead
    // of rolling over.
    EXPECT_FALSE(FeedDate::parseRfc3339(QStringLiteral("2008-13-07T12:05:00Z")));
    EXPECT_FALSE(FeedDate::parseRfc3339(QStringLiteral("2008-03-07T24:05:00Z")));
    EXPECT_FALSE(FeedDate::parseRfc3339(QStringLiteral("2008-03-07T12:05:00+24:00")));
}
