#include "core/DateText.h"

#include <QRegularExpression>
#include <ctime>

#include "platform/Clock.h"

namespace {
constexpr qint64 utc9Secs = 9 * 3600;

std::optional<QDateTime> instantInYear(int year, int month, int day, int hour, int minute) {
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute), Qt::UTC).addSecs(-utc9Secs);
}
}  // namespace

std::optional<QDateTime> DateText::dateWithString(const QString& text) {
    return dateWithString(text, Clock::nowUtc());
}

std::optional<QDateTime> DateText::dateWithString(const QString& text, const QDateTime& now) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})/(\\d{1,2}) (\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int month = match.captured(1).toInt();
    const int day = match.captured(2).toInt();
    const int hour = match.captured(3).toInt();
    const int minute = match.captured(4).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;

    const int year = now.toUTC().addSecs(utc9Secs).date().year();
    // The latest year that keeps the reading no further ahead than the tolerance. Next year's
    // only fits on the last day of the year: a fast feed clock past midnight on 31 December.
    // 02/29 in a common year can only be another (a leap) year's date.
    for (int y = year + 1; y >= year - 1; --y) {
        const std::optional<QDateTime> reading = instantInYear(y, month, day, hour, minute);
        if (reading && (y == year - 1 || reading->secsTo(now) >= -futureToleranceSecs))
            return reading;
    }
    return std::nullopt;
}

QString DateText::stringWithDate(const QDateTime& instant) {
    return stringWithSecondsSinceEpoch(instant.toSecsSinceEpoch());
}

namespace {
// "%02d/%02d %02d:%02d" without the format parser: a feed read builds one per item.
QString dateText(int month, int day, int hour, int minute) {
    const int fields[4] = {month, day, hour, minute};
    QChar text[11];
    for (int i = 0; i < 4; ++i) {
        const int value = fields[i] < 0 ? 0 : fields[i] % 100;
        text[i * 3] = QLatin1Char(static_cast<char>('0' + value / 10));
        text[i * 3 + 1] = QLatin1Char(static_cast<char>('0' + value % 10));
        if (i < 3)
            text[i * 3 + 2] = QLatin1Char(i == 0 ? '/' : i == 1 ? ' ' : ':');
    }
    return QString(text, 11);
}
}  // namespace

QString DateText::stringWithSecondsSinceEpoch(qint64 seconds) {
    const qint64 shifted = seconds + utc9Secs;
    // Within a million years the calendar is done here (H. Hinnant's civil_from_days): gmtime_r
    // takes the time zone lock, and a feed read asks once per item.
    constexpr qint64 arithmeticRange = 1'000'000LL * 366 * 86400;
    if (shifted > -arithmeticRange && shifted < arithmeticRange) {
        const qint64 days = (shifted >= 0 ? shifted : shifted - 86399) / 86400;
        const qint64 secondOfDay = shifted - days * 86400;
        const qint64 z = days + 719468;
        const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
        const qint64 doe = z - era * 146097;
        const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const qint64 mp = (5 * doy + 2) / 153;
        const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        return dateText(month, day, static_cast<int>(secondOfDay / 3600),
                        static_cast<int>(secondOfDay / 60 % 60));
    }
    const time_t asTime = static_cast<time_t>(shifted);
    struct tm fields = {};
    if (!gmtime_r(&asTime, &fields))
        return QStringLiteral("00/00 00:00");
    return dateText(fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min);
}

QString DateText::stringWithLocalDate(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    return QString::asprintf("%02d/%02d %02d:%02d", d.month(), d.day(), t.hour(), t.minute());
}
