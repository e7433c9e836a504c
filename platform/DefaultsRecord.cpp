/*
 * A list of pairs in which insert() keeps keys unique, so lookups can stop at the first match and
 * no other method has to deal with duplicates.
 */
#include "platform/DefaultsRecord.h"

#include <QStringList>
#include <algorithm>

// Going through insert() lets the last value of a repeated key win at the first one's place: a=1,
// b=2, a=3 gives a=3, b=2.
DefaultsRecord::DefaultsRecord(std::initializer_list<std::pair<QString, QVariant>> entries) {
    for (const auto& [key, value] : entries)
        insert(key, value);
}

QVariant DefaultsRecord::value(const QString& key) const {
    for (const auto& [k, v] : m_entries)
        if (k == key)
            return v;
    return {};
}

bool DefaultsRecord::contains(const QString& key) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
}

void DefaultsRecord::insert(const QString& key, const QVariant& value) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

void DefaultsRecord::remove(const QString& key) {
    m_entries.removeIf([&](const auto& e) { return e.first == key; });
}

QStringList DefaultsRecord::keys() const {
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        out.append(entry.first);
    return out;
}

// Order counts too: equal pairs inserted in another order compare unequal.
bool DefaultsRecord::operator==(const DefaultsRecord& other) const {
    return m_entries == other.m_entries;
}
