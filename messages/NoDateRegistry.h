#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

#include "core/Message.h"
#include "platform/DefaultsRecord.h"

class DefaultsStore;

// When each headline without a date was first seen, kept under NoDateMessages so that an
// undated message keeps its date across reads and launches. Entries older than ten days are
// dropped. Thread-safe.
class NoDateRegistry {
public:
    static inline const QString NoDateMessagesKey = QStringLiteral("NoDateMessages");
    // Keys of an entry.
    static inline const QString PastMessageKey = QStringLiteral("PastMessage");
    static inline const QString PastDateKey = QStringLiteral("PastDate");

    explicit NoDateRegistry(DefaultsStore& store) : m_store(store) {}

    // Start-up: the stored list; what is not a record is left out with a log line.
    void awakeFromNibx();

    // The time headline was first seen without a date, as a date text like every other; entries
    // older than ten days are dropped. Writes NoDateMessages only when the list changed.
    QString dateStringWithMessage(const QString& headline);
    // The first-seen time the list holds, else the current time. Reads only.
    QString firstSeenDateString(const QString& headline) const;
    // Gives every headline of list with an empty date text its entry, in one store write.
    void recordUndatedHeadlines(const QList<Message>& list);
    QList<DefaultsRecord> noDateMessages() const;
    // Replaces the list and writes it at once.
    void setNoDateMessages(const QList<DefaultsRecord>& list);

    // A date text read back (see DateText); none when it does not read.
    static std::optional<QDateTime> dateWithString(const QString& text);
    // More than ten days old by the clock, or a text that does not read.
    static bool isTooOldDate(const QString& text);

    // The records of a stored list; what is not a record is left out with a log line.
    static QList<DefaultsRecord> recordsOf(const QVariant& value, const QString& key);
    static QVariantList toVariantList(const QList<DefaultsRecord>& records);

private:
    void store(const QList<DefaultsRecord>& working);

    DefaultsStore& m_store;
    mutable std::mutex m_mutex;
    QList<DefaultsRecord> m_noDateMessages;
};
