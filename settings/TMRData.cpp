/*
 * Renders one timer as display text, tests it against a local time and converts it to and from its
 * stored record. Each test without an argument reads the clock once and hands that time to its
 * counterpart, so isFireNow judges weekday and minute from the same instant. Nothing here
 * remembers a firing: the answer stays true for the whole matching minute, however often it is
 * asked.
 */
#include "settings/TMRData.h"

#include <climits>

#include "platform/Clock.h"

QString TMRData::operationString() const {
    switch (m_operation) {
        case StartDisplay:
            return QStringLiteral("表示開始");
        case StopDisplay:
            return QStringLiteral("表示停止");
        // Also covers numbers outside the enum, since operation is a plain int that fromRecord and
        // the setter take unchecked.
        default:
            return QStringLiteral("何もしない");
    }
}

// 545 minutes give 545 / 60 = 9 and 545 % 60 = 5, shown as "09:05".
QString TMRData::fireTimeString() const {
    return QString::asprintf("%02d:%02d", m_fireTime / 60, m_fireTime % 60);
}

QString TMRData::fireDayString() const {
    static const QString days[7] = {
        QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
        QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土"),
    };
    QString text;
    // A day that is off adds a full-width space, which keeps the columns aligned: 0x41 gives 日,
    // five spaces, 土.
    for (int day = 0; day < 7; ++day)
        text += (m_fireDay & (1 << day)) ? days[day] : QStringLiteral("\u3000");
    return text;
}

bool TMRData::isFireDayAt(const QDateTime& local) const {
    // Qt counts Monday 1 ... Sunday 7; the bits start at Sunday.
    const int day = local.date().dayOfWeek() % 7;
    // Sunday's 7 has become 0 and tests bit 0; Wednesday's 3 tests bit 3.
    return (m_fireDay & (1 << day)) != 0;
}

bool TMRData::isFireTimeAt(const QDateTime& local) const {
    const QTime time = local.time();
    return m_fireTime == time.hour() * 60 + time.minute();
}

bool TMRData::isFireAt(const QDateTime& local) const {
    return m_validate && isFireDayAt(local) && isFireTimeAt(local);
}

bool TMRData::isFireDayNow() const {
    return isFireDayAt(Clock::nowLocal());
}

bool TMRData::isFireTimeNow() const {
    return isFireTimeAt(Clock::nowLocal());
}

bool TMRData::isFireNow() const {
    return isFireAt(Clock::nowLocal());
}

DefaultsRecord TMRData::record() const {
    DefaultsRecord record{
        {ValidateKey, m_validate},
        {FireDayKey, static_cast<qint64>(m_fireDay)},
        {FireTimeKey, static_cast<qint64>(m_fireTime)},
        {OperationKey, static_cast<qint64>(m_operation)},
    };
    if (!m_address.isEmpty())
        record.insert(AddressKey, m_address);
    return record;
}

TMRData TMRData::fromRecord(const DefaultsRecord& record) {
    const auto integer = [&](const QString& key) {
        bool ok = false;
        const qint64 value = record.value(key).toLongLong(&ok);
        // A number beyond int becomes 0 instead of being narrowed: 4294967297 would otherwise turn
        // into 1.
        return ok && value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : 0;
    };
    TMRData timer;
    timer.m_validate = record.value(ValidateKey).toBool();
    timer.m_fireDay = integer(FireDayKey);
    timer.m_fireTime = integer(FireTimeKey);
    timer.m_operation = integer(OperationKey);
    timer.m_address = record.value(AddressKey).toString();
    return timer;
}
