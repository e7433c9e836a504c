#include "feeds/FeedDate.h"

#include "core/DateText.h"

namespace {

// Month 0 and day 0 make no valid date in any year, so DateText::dateWithString answers none for
// this text. It is also what DateText gives when gmtime_r fails.
const QString unparsable = QStringLiteral("00/00 00:00");

// A forward reader over the bytes of a date. Every mark of a date is ASCII and no byte of a
// multi-byte UTF-8 sequence is, so reading the UTF-8 bytes answers what reading the text would.
class Cursor {
public:
    explicit Cursor(QByteArrayView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void skipSpaces() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++m_pos;
    }
    bool take(char c) {
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Between min and max decimal digits. Only the first nine count towards the value, so a
    // long run (a fraction of seconds) cannot overflow it.
    std::optional<int> digits(int min, int max) {
        int value = 0;
        int count = 0;
        while (count < max && !atEnd() && isAsciiDigit(peek())) {
            if (count < 9)
                value = value * 10 + (peek() - '0');
            ++m_pos;
            ++count;
        }
        if (count < min)
            return std::nullopt;
        return value;
    }
    QByteArrayView letters() {
        const qsizetype start = m_pos;
        while (!atEnd() && isAsciiLetter(peek()))
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }
    int count() const { return static_cast<int>(m_pos); }

private:
    static bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// The names are ASCII letters (the cursor reads no others), compared with lower-case ones.
bool equalsIgnoringCase(QByteArrayView a, const char* lower) {
    qsizetype i = 0;
    for (; i < a.size() && lower[i] != '\0'; ++i)
        if ((a[i] | 0x20) != lower[i])
            return false;
    return i == a.size() && lower[i] == '\0';
}

// QString::trimmed on the bytes: ASCII white space is cut here; a text that begins or ends in a
// non-ASCII character (it may be a Unicode space) is trimmed as text.
QByteArrayView trimmedBytes(QByteArrayView text, QByteArray& decoded) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    text = text.sliced(begin, end - begin);
    if (!text.isEmpty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                            static_cast<unsigned char>(text.back()) >= 0x80)) {
        decoded = QString::fromUtf8(text).trimmed().toUtf8();
        return decoded;
    }
    return text;
}

struct Civil {
    int year, month, day, hour, minute, second;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil): what timegm computes, without its time zone lock.
qint64 daysFromCivil(int year, int month, int day) {
    const qint64 y = static_cast<qint64>(year) - (month <= 2 ? 1 : 0);
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds since the epoch of a civil time at UTC, or none when a field is out of range.
std::optional<qint64> toEpoch(const Civil& c) {
    static const int daysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysIn[c.month - 1] || c.hour > 23 ||
        c.minute > 59 || c.second > 60)
        return std::nullopt;
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    if (c.month == 2 && c.day == 29 && !leap)
        return std::nullopt;
    const int second = c.second == 60 ? 59 : c.second;  // a leap second reads as the one before it
    return daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + second;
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
    if (!hour || !in.take(':'))
        return false;
    const auto minute = in.digits(2, 2);
    if (!minute)
        return false;
    c.hour = *hour;
    c.minute = *minute;
    c.second = 0;
    if (in.take(':')) {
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
    if (in.take('+'))
        sign = 1;
    else if (in.take('-'))
        sign = -1;
    else
        return std::nullopt;
    const auto hours = in.digits(2, 2);
    if (!hours)
        return std::nullopt;
    int minutes = 0;
    const bool colon = in.take(':');
    if (const auto m = in.digits(2, 2))
        minutes = *m;
    else if (colon)
        return std::nullopt;
    if (*hours > 23 || minutes > 59)
        return std::nullopt;
    return sign * (*hours * 3600 + minutes * 60);
}

std::optional<int> namedZone(QByteArrayView name) {
    static const struct {
        const char* name;
        int hours;
    } zones[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5}, {"edt", -4}, {"cst", -6},
                 {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}, {"jst", 9}};
    for (const auto& zone : zones)
        if (equalsIgnoringCase(name, zone.name))
            return zone.hours * 3600;
    // Military letters carry no reliable meaning and count as UTC, as RFC 2822 advises.
    if (name.size() == 1 && name.front() != 'J' && name.front() != 'j')
        return 0;
    return std::nullopt;
}

int monthNumber(QByteArrayView name) {
    static const char* const months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (equalsIgnoringCase(name, months[i]))
            return i + 1;
    return 0;
}

bool isWeekday(QByteArrayView name) {
    static const char* const days[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    for (const char* day : days)
        if (equalsIgnoringCase(name, day))
            return true;
    return false;
}

}  // namespace

std::optional<qint64> FeedDate::parseRfc822(const QString& text) {
    return parseRfc822(QByteArrayView(text.toUtf8()));
}

std::optional<qint64> FeedDate::parseRfc822(QByteArrayView utf8) {
    QByteArray decoded;
    const QByteArrayView trimmed = trimmedBytes(utf8, decoded);
    Cursor in(trimmed);
    Civil c{};
    if (in.peek() < '0' || in.peek() > '9') {
        if (!isWeekday(in.letters()))
            return std::nullopt;
        in.skipSpaces();
        if (!in.take(','))
            return std::nullopt;
        in.skipSpaces();
    }
    const auto day = in.digits(1, 2);
    in.skipSpaces();
    const int month = monthNumber(in.letters());
    in.skipSpaces();
    const int yearStart = in.count();
    const auto year = in.digits(2, 4);
    if (!day || !month || !year || in.count() - yearStart == 3)
        return std::nullopt;
    c.day = *day;
    c.month = month;
    c.year = in.count() - yearStart == 4 ? *year : (*year < 50 ? 2000 + *year : 1900 + *year);
    in.skipSpaces();
    if (!readTime(in, c))
        return std::nullopt;
    in.skipSpaces();
    std::optional<int> offset;
    if (in.peek() == '+' || in.peek() == '-')
        offset = numericZone(in);
    else
        offset = namedZone(in.letters());
    if (!offset)
        return std::nullopt;
    in.skipSpaces();
    // A trailing comment such as "(JST)" is allowed; anything else is not.
    if (!in.atEnd() && !(in.peek() == '(' && trimmed.endsWith(')')))
        return std::nullopt;
    return instant(c, *offset);
}

std::optional<qint64> FeedDate::parseRfc3339(const QString& text) {
    return parseRfc3339(QByteArrayView(text.toUtf8()));
}

std::optional<qint64> FeedDate::parseRfc3339(QByteArrayView utf8) {
    QByteArray decoded;
    const QByteArrayView trimmed = trimmedBytes(utf8, decoded);
    Cursor in(trimmed);
    Civil c{};
    const auto year = in.digits(4, 4);
    if (!year || !in.take('-'))
        return std::nullopt;
    const auto month = in.digits(2, 2);
    if (!month || !in.take('-'))
        return std::nullopt;
    const auto day = in.digits(2, 2);
    if (!day || !(in.take('T') || in.take('t') || in.take(' ')))
        return std::nullopt;
    c.year = *year;
    c.month = *month;
    c.day = *day;
    bool withSeconds = false;
    if (!readTime(in, c, &withSeconds))
        return std::nullopt;
    if (withSeconds && (in.take('.') || in.take(','))) {
        if (!in.digits(1, 64))
            return std::nullopt;
    }
    std::optional<int> offset;
    if (in.take('Z') || in.take('z'))
        offset = 0;
    else
        offset = numericZone(in);
    if (!offset || !in.atEnd())
        return std::nullopt;
    return instant(c, *offset);
}

QString FeedDate::convert(const QString& date, int dateType) {
    return convert(QByteArrayView(date.toUtf8()), dateType);
}

QString FeedDate::convert(QByteArrayView utf8, int dateType) {
    std::optional<qint64> parsed;
    if (dateType == 2)
        parsed = parseRfc822(utf8);
    else if (dateType == 1 || dateType == 3)
        parsed = parseRfc3339(utf8);
    return parsed ? DateText::stringWithSecondsSinceEpoch(*parsed) : unparsable;
}
