#pragma once

#include <QDateTime>
#include <QString>

#include "platform/DefaultsRecord.h"

// One timer of the weekly schedule: on which weekdays, at which minute, to do what.
class TMRData {
public:
    enum Operation : int { Nothing = 0, StartDisplay = 1, StopDisplay = 2 };
    // Bit 0 Sunday ... bit 6 Saturday.
    static constexpr int everyDay = 0x7f;

    // The stored keys, in the order they are written.
    static inline const QString ValidateKey = QStringLiteral("TimerValidate");
    static inline const QString FireDayKey = QStringLiteral("TimerFireDay");
    static inline const QString FireTimeKey = QStringLiteral("TimerFireTime");
    static inline const QString OperationKey = QStringLiteral("TimerOperation");
    static inline const QString AddressKey = QStringLiteral("TimerAddress");

    TMRData() = default;  // disabled, no days, 00:00, nothing, no address

    bool validate() const { return m_validate; }
    void setValidate(bool validate) { m_validate = validate; }
    int fireDay() const { return m_fireDay; }
    void setFireDay(int fireDay) { m_fireDay = fireDay; }
    // Minutes after local midnight.
    int fireTime() const { return m_fireTime; }
    void setFireTime(int fireTime) { m_fireTime = fireTime; }
    int operation() const { return m_operation; }
    void setOperation(int operation) { m_operation = operation; }
    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }

    QString operationString() const;
    QString fireTimeString() const;
    QString fireDayString() const;

    // Against the clock's local time; the forms with an argument test the given local time.
    bool isFireDayNow() const;
    bool isFireTimeNow() const;
    bool isFireNow() const;
    bool isFireDayAt(const QDateTime& local) const;
    bool isFireTimeAt(const QDateTime& local) const;
    bool isFireAt(const QDateTime& local) const;

    // The stored form; a timer without an address is stored without TimerAddress. A missing or
    // unreadable key reads as false, 0 or no address.
    DefaultsRecord record() const;
    static TMRData fromRecord(const DefaultsRecord& record);

    bool operator==(const TMRData&) const = default;

private:
    bool m_validate = false;
    int m_fireDay = 0;
    int m_fireTime = 0;
    int m_operation = Nothing;
    QString m_address;
};
