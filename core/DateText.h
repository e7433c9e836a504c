#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The feeds' date texts "MM/dd HH:mm": month, day, hour and minute in UTC+9, with no year.
// Shared by the message list (ordering, the no-date list, the ten-day rule) and the age filter
// of the preferences. Never depends on the process time zone.
//
// Reading a text back needs a year. The text is taken in the current year (of UTC+9); when that
// puts it in the future it belongs to the previous year, so on 5 January "12/30 10:00" is
// 30 December of last year. Feeds whose clocks run a little ahead are common, so a reading up to
// one day in the future stays in the current year instead of becoming a year old (and being
// dropped by the age filter); on 31 December that also holds for a reading early on 1 January.
class DateText {
public:
    // How far ahead of now a reading may lie and still count as this year's.
    static constexpr qint64 futureToleranceSecs = 24 * 3600;

    // The instant (UTC) of a date text, relative to the clock's now; none when it does not read.
    static std::optional<QDateTime> dateWithString(const QString& text);
    static std::optional<QDateTime> dateWithString(const QString& text, const QDateTime& now);

    // "%02d/%02d %02d:%02d" of an instant seen in UTC+9.
    static QString stringWithDate(const QDateTime& instant);
    static QString stringWithSecondsSinceEpoch(qint64 seconds);
    // The same text of a date as it stands, in its own zone (the read stamp in local time).
    static QString stringWithLocalDate(const QDateTime& dateTime);
};
