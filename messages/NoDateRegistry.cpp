/*
 * Remembers when a headline without a date was first seen, so that the same time can be given for
 * it later. The entries live in memory under a mutex and are written to the defaults store
 * whenever they change; awakeFromNibx loads them back. Lookups that may record and the pass over a
 * whole list both work on a copy, drop expired entries from it, and store it only if it differs.
 * firstSeenDateString only reads.
 */
#include "messages/NoDateRegistry.h"

#include <QSet>

#include "core/DateText.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SystemLog.h"

namespace {

// Ten days of 86400 seconds; an entry exactly this old is still kept.
constexpr qint64 tooOldSecs = 864000;

}  // namespace

QVariantList NoDateRegistry::toVariantList(const QList<DefaultsRecord>& records) {
    QVariantList out;
    out.reserve(records.size());
    for (const DefaultsRecord& record : records)
        out.append(toVariant(record));
    return out;
}

// Damaged entries are logged and skipped one by one, so the rest of the list survives; a value of
// another type gives an empty list.
QList<DefaultsRecord> NoDateRegistry::recordsOf(const QVariant& value, const QString& key) {
    QList<DefaultsRecord> out;
    if (value.metaType() != QMetaType::fromType<QVariantList>()) {
        SystemLog::write(QStringLiteral("MessageList::awakeFromNibx: %1 is not a list, ignored").arg(key));
        return out;
    }
    const QVariantList items = value.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (isRecord(items.at(i)))
            out.append(toRecord(items.at(i)));
        else
            SystemLog::write(
                QStringLiteral("MessageList::awakeFromNibx: %1 entry %2 is not a record, skipped")
                    .arg(key)
                    .arg(i));
    }
    return out;
}

void NoDateRegistry::awakeFromNibx() {
    const QVariant noDate = m_store.object(NoDateMessagesKey);
    // With nothing stored the list in memory stays as it is, while a stored value of the wrong
    // type empties it.
    if (noDate.isValid()) {
        std::lock_guard lock(m_mutex);
        m_noDateMessages = recordsOf(noDate, NoDateMessagesKey);
    }
}

// Under m_mutex.
void NoDateRegistry::store(const QList<DefaultsRecord>& working) {
    // Memory and store change together under the caller's lock, so writes reach the store in the
    // order of the changes.
    m_noDateMessages = working;
    m_store.setObject(NoDateMessagesKey, toVariantList(working));
}

QString NoDateRegistry::dateStringWithMessage(const QString& headline) {
    std::lock_guard lock(m_mutex);
    // The copy is edited while the loop reads the original. Going backwards keeps the indexes of
    // both aligned: removing entry 4 of the copy leaves entries 0 to 3 where they were.
    QList<DefaultsRecord> working = m_noDateMessages;
    std::optional<QString> answer;
    // From the last entry to the first, so the first matching entry in list order wins.
    for (qsizetype i = m_noDateMessages.size() - 1; i >= 0; --i) {
        const DefaultsRecord& entry = m_noDateMessages.at(i);
        const QString pastDate = entry.value(PastDateKey).toString();
        if (entry.value(PastMessageKey).toString() == headline)
            answer = pastDate;
        // Even the matching entry is dropped once too old. This call still answers its old date;
        // the next one finds no entry and records the current time.
        if (isTooOldDate(pastDate))
            working.removeAt(i);
    }
    if (!answer) {
        answer = DateText::stringWithDate(Clock::nowUtc());
        working.append(DefaultsRecord{{PastMessageKey, headline}, {PastDateKey, *answer}});
    }
    // The table asks on every redraw: only a change is worth a write to disk.
    if (working != m_noDateMessages)
        store(working);
    return *answer;
}

// An unknown headline gets the current time without being recorded, so a later call can answer a
// later time.
QString NoDateRegistry::firstSeenDateString(const QString& headline) const {
    {
        std::lock_guard lock(m_mutex);
        for (const DefaultsRecord& entry : m_noDateMessages) {
            if (entry.value(PastMessageKey).toString() == headline)
                return entry.value(PastDateKey).toString();
        }
    }
    return DateText::stringWithDate(Clock::nowUtc());
}

// Records a whole list under one lock, giving all new headlines the same time.
void NoDateRegistry::recordUndatedHeadlines(const QList<Message>& list) {
    QSet<QString> undated;
    for (const Message& message : list) {
        // A message without a date at all was recorded while its headline was taken.
        if (message.date && message.date->isEmpty())
            undated.insert(message.headline);
    }
    if (undated.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    QList<DefaultsRecord> working;
    for (const DefaultsRecord& entry : std::as_const(m_noDateMessages)) {
        // A just expired entry still counts as seen this once, as dateStringWithMessage answers it.
        undated.remove(entry.value(PastMessageKey).toString());
        if (!isTooOldDate(entry.value(PastDateKey).toString()))
            working.append(entry);
    }
    const QString now = DateText::stringWithDate(Clock::nowUtc());
    // Walking the list rather than the set appends new entries in message order. remove succeeds
    // once per headline, so two undated messages with the same headline yield one entry.
    for (const Message& message : list) {
        const QString& headline = message.headline;
        if (undated.remove(headline))
            working.append(DefaultsRecord{{PastMessageKey, headline}, {PastDateKey, now}});
    }
    // One write for the whole list; the read flushes it with the list it stores.
    if (working != m_noDateMessages)
        store(working);
}

QList<DefaultsRecord> NoDateRegistry::noDateMessages() const {
    std::lock_guard lock(m_mutex);
    return m_noDateMessages;
}

// Writes even when the list is unchanged, and expired entries stay until a later recording pass.
void NoDateRegistry::setNoDateMessages(const QList<DefaultsRecord>& list) {
    std::lock_guard lock(m_mutex);
    store(list);
}

std::optional<QDateTime> NoDateRegistry::dateWithString(const QString& text) {
    return DateText::dateWithString(text);
}

bool NoDateRegistry::isTooOldDate(const QString& text) {
    const std::optional<QDateTime> date = dateWithString(text);
    // A text that cannot be read as a date counts as too old, so its entry is dropped instead of
    // staying forever. A date in the future gives a negative span and is kept.
    return !date || date->secsTo(Clock::nowUtc()) > tooOldSecs;
}
