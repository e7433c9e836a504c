/*
 * Turns the date strings of feeds into the short "MM/dd HH:mm" text in UTC+9. The entry point
 * picks a parser by the feed's dialect number; each parser walks a trimmed copy of the text once,
 * left to right, with a cursor and gathers plain calendar fields. Those fields are range-checked
 * and converted to epoch seconds, the written zone offset is subtracted, and DateText formats the
 * result. A step that cannot read its part ends the parse with no value, which finally becomes a
 * fixed placeholder text.
 */
#include "feeds/FeedDate.h"

#include <time.h>

#include "core/DateText.h"

namespace {

// Month 0 and day 0 make no valid date in any year, so DateText::dateWithString answers none for
// this text. It is also what DateText gives when gmtime_r fails.
const QString unparsable = QStringLiteral("00/00 00:00");

// A forward reader over the ASCII text of a date.
class Cursor {
public:
    explicit Cursor(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a null QChar, which is no digit, no letter and none of the separators
    // looked for, so callers can test the next character without checking for the end first.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void skipSpaces() {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t')))
            ++m_pos;
    }
    bool take(QChar c) {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Between min and max decimal digits. Only the first nine count towards the value, so a
    // long run (a fraction of seconds) cannot overflow it.
    std::optional<int> digits(int min, int max) {
        int value = 0;
        int count = 0;
        while (count < max && !atEnd() && peek().isDigit() && peek().unicode() < 128) {
            // Nine digits reach at most 999999999, which fits an int; a tenth could pass
            // 2147483647.
            if (count < 9)
                value = value * 10 + (peek().unicode() - '0');
            ++m_pos;
            ++count;
        }
        if (count < min)
            return std::nullopt;
        return value;
    }
    // The view points into the text under the cursor and is empty when no ASCII letter comes next.
    // An empty name matches no month, weekday or zone, so a missing word fails in the lookups.
    QStringView letters() {
        const qsizetype start = m_pos;
        while (!atEnd() && peek().unicode() < 128 && peek().isLetter())
            ++m_pos;
        return QStringView(m_text).sliced(start, m_pos - start);
    }
    int count() const { return static_cast<int>(m_pos); }

private:
    // Held by reference, so the string must outlive the cursor; both parsers keep their trimmed
    // copy in a local for this.
    const QString& m_text;
    qsizetype m_pos = 0;
};

struct Civil {
    int year, month, day, hour, minute, second;
};

// Seconds since the epoch of a civil time at UTC, or none when a field is out of range.
std::optional<qint64> toEpoch(const Civil& c) {
    // February is allowed 29 days here; the leap test below then turns away 29 February of common
    // years, such as 1900 but not 2000.
    static const int daysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysIn[c.month - 1] || c.hour > 23 ||
        c.minute > 59 || c.second > 60)
        return std::nullopt;
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    if (c.month == 2 && c.day == 29 && !leap)
        return std::nullopt;
    struct tm fields = {};
    fields.tm_year = c.year - 1900;
    fields.tm_mon = c.month - 1;
    fields.tm_mday = c.day;
    fields.tm_hour = c.hour;
    fields.tm_min = c.minute;
    fields.tm_sec = c.second == 60 ? 59 : c.second;  // a leap second reads as the one before it
    // timegm takes the fields as UTC, so the result does not depend on the time zone of the
    // process, as it would with mktime.
    return static_cast<qint64>(timegm(&fields));
}

// The instant of a civil time written with a zone offset east of UTC.
std::optional<qint64> instant(const Civil& c, int offsetSeconds) {
    const auto local = toEpoch(c);
    if (!local)
        return std::nullopt;
    // East of UTC the clock is ahead, hence the subtraction: 12:00 at +0900 is 43200 - 32400 =
    // 10800 seconds into the day, 03:00 UTC.
    return *local - offsetSeconds;
}

// "hh:mm" with optional ":ss" into c; false when it is not there.
bool readTime(Cursor& in, Civil& c, bool* withSeconds = nullptr) {
    const auto hour = in.digits(2, 2);
    if (!hour || !in.take(QLatin1Char(':')))
        return false;
    const auto minute = in.digits(2, 2);
    if (!minute)
        return false;
    c.hour = *hour;
    c.minute = *minute;
    c.second = 0;
    if (in.take(QLatin1Char(':'))) {
        const auto second = in.digits(2, 2);
        if (!second)
            return false;
        c.second = *second;
        if (withSeconds)
            *withSeconds = true;
    }
    return true;
}

// "+hhmm", "+hh:mm" or "+hh" (and '-'); answers the offset east of UTC in seconds.
std::optional<int> numericZone(Cursor& in) {
    int sign = 0;
    if (in.take(QLatin1Char('+')))
        sign = 1;
    else if (in.take(QLatin1Char('-')))
        sign = -1;
    else
        return std::nullopt;
    const auto hours = in.digits(2, 2);
    if (!hours)
        return std::nullopt;
    int minutes = 0;
    const bool colon = in.take(QLatin1Char(':'));
    // Minutes may be missing only without a colon: "+09" gives 32400 and "+0530" gives 19800, but
    // "+05:" is refused.
    if (const auto m = in.digits(2, 2))
        minutes = *m;
    else if (colon)
        return std::nullopt;
    if (*hours > 23 || minutes > 59)
        return std::nullopt;
    return sign * (*hours * 3600 + minutes * 60);
}

// The letter J is refused because it stands for the observer's local time and so names no fixed
// offset. Unknown longer names and an empty name give none too.
std::optional<int> namedZone(QStringView name) {
    static const struct {
        const char* name;
        int hours;
    } zones[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},    {"EST", -5}, {"EDT", -4}, {"CST", -6},
                 {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}, {"JST", 9}};
    for (const auto& zone : zones)
        if (name.compare(QLatin1String(zone.name), Qt::CaseInsensitive) == 0)
            return zone.hours * 3600;
    // Military letters carry no reliable meaning and count as UTC, as RFC 2822 advises.
    if (name.size() == 1 && name.at(0).toUpper() != QLatin1Char('J'))
        return 0;
    return std::nullopt;
}

int monthNumber(QStringView name) {
    static const char* const months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (name.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

bool isWeekday(QStringView name) {
    static const char* const days[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    for (const char* day : days)
        if (name.compare(QLatin1String(day), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

std::optional<qint64> FeedDate::parseRfc822(const QString& text) {
    const QString trimmed = text.trimmed();
    Cursor in(trimmed);
    Civil c{};
    if (!in.peek().isDigit()) {
        // The weekday may be left out, but when present it must be a three-letter English name
        // followed by a comma. It is not compared with the date.
        if (!isWeekday(in.letters()))
            return std::nullopt;
        in.skipSpaces();
        if (!in.take(QLatin1Char(',')))
            return std::nullopt;
        in.skipSpaces();
    }
    const auto day = in.digits(1, 2);
    in.skipSpaces();
    const int month = monthNumber(in.letters());
    in.skipSpaces();
    const int yearStart = in.count();
    const auto year = in.digits(2, 4);
    // The digit count, not the value, tells short years from full ones, so "0024" stays year 24
    // while "24" becomes 2024. Three digits fit neither form.
    if (!day || !month || !year || in.count() - yearStart == 3)
        return std::nullopt;
    c.day = *day;
    c.month = month;
    // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950.
    c.year = in.count() - yearStart == 4 ? *year : (*year < 50 ? 2000 + *year : 1900 + *year);
    in.skipSpaces();
    if (!readTime(in, c))
        return std::nullopt;
    in.skipSpaces();
    std::optional<int> offset;
    if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-'))
        offset = numericZone(in);
    else
        offset = namedZone(in.letters());
    if (!offset)
        return std::nullopt;
    in.skipSpaces();
    // A trailing comment such as "(JST)" is allowed; anything else is not.
    if (!in.atEnd() && !(in.peek() == QLatin1Char('(') && trimmed.endsWith(QLatin1Char(')'))))
        return std::nullopt;
    return instant(c, *offset);
}

std::optional<qint64> FeedDate::parseRfc3339(const QString& text) {
    const QString trimmed = text.trimmed();
    Cursor in(trimmed);
    Civil c{};
    const auto year = in.digits(4, 4);
    if (!year || !in.take(QLatin1Char('-')))
        return std::nullopt;
    const auto month = in.digits(2, 2);
    if (!month || !in.take(QLatin1Char('-')))
        return std::nullopt;
    const auto day = in.digits(2, 2);
    if (!day || !(in.take(QLatin1Char('T')) || in.take(QLatin1Char('t')) || in.take(QLatin1Char(' '))))
        return std::nullopt;
    c.year = *year;
    c.month = *month;
    c.day = *day;
    bool withSeconds = false;
    if (!readTime(in, c, &withSeconds))
        return std::nullopt;
    // A fraction is accepted only after written seconds. Its digits are checked and dropped, so
    // 10:00:00.999 counts as 10:00:00.
    if (withSeconds && (in.take(QLatin1Char('.')) || in.take(QLatin1Char(',')))) {
        if (!in.digits(1, 64))
            return std::nullopt;
    }
    std::optional<int> offset;
    if (in.take(QLatin1Char('Z')) || in.take(QLatin1Char('z')))
        offset = 0;
    else
        offset = numericZone(in);
    // The zone is required and must end the text; a date alone or a time without an offset gives
    // none.
    if (!offset || !in.atEnd())
        return std::nullopt;
    return instant(c, *offset);
}

QString FeedDate::convert(const QString& date, int dateType) {
    std::optional<qint64> parsed;
    // The numbers are those of FeedFormat: RSS 2.0 uses the mail style, RSS 1.0 and Atom the ISO
    // style, and others give the placeholder. For type 3, "2024-01-01T20:30:00Z" becomes "01/02
    // 05:30", nine hours later.
    if (dateType == 2)
        parsed = parseRfc822(date);
    else if (dateType == 1 || dateType == 3)
        parsed = parseRfc3339(date);
    return parsed ? DateText::stringWithSecondsSinceEpoch(*parsed) : unparsable;
}
