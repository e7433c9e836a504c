#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

// The dates feeds carry, read with their real zones, and the short date text the messages use:
// "MM/dd HH:mm" in UTC+9 whatever the process time zone is.
class FeedDate {
public:
    // RFC 822 / RFC 2822 (pubDate): optional weekday, one- or two-digit day, two- or four-digit
    // year, optional seconds, numeric zone (+hhmm, also +hh:mm) or a named one (UT, GMT, Z, the
    // US zones, JST, military letters as UTC). Answers seconds since the epoch.
    static std::optional<qint64> parseRfc822(const QString& text);
    static std::optional<qint64> parseRfc822(QByteArrayView utf8);
    // RFC 3339 / W3C date-time (dc:date, Atom): optional seconds and fraction, zone Z or +hh:mm
    // (+hhmm, +hh accepted); a missing zone is not accepted.
    static std::optional<qint64> parseRfc3339(const QString& text);
    static std::optional<qint64> parseRfc3339(QByteArrayView utf8);

    // dateType 1 and 3 are read as RFC 3339, 2 as RFC 822; a date that does not parse gives
    // "00/00 00:00".
    static QString convert(const QString& date, int dateType);
    // The same on the UTF-8 bytes of a document's text, without decoding them.
    static QString convert(QByteArrayView utf8, int dateType);
};
