#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <utility>

// A key/value record that keeps its keys in the order they were inserted, as the stored lists
// (feed entries, timers, messages) rely on. Small by nature: lookups are linear.
class DefaultsRecord {
public:
    DefaultsRecord() = default;
    DefaultsRecord(std::initializer_list<std::pair<QString, QVariant>> entries);

    // The value under key, or an invalid QVariant when the key is missing.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    // Replaces the value of an existing key in place, else appends.
    void insert(const QString& key, const QVariant& value);
    void remove(const QString& key);

    QStringList keys() const;
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<std::pair<QString, QVariant>>& entries() const { return m_entries; }

    bool operator==(const DefaultsRecord& other) const;

private:
    QList<std::pair<QString, QVariant>> m_entries;
};

Q_DECLARE_METATYPE(DefaultsRecord)

// Conveniences for values that hold records.
inline QVariant toVariant(const DefaultsRecord& record) {
    return QVariant::fromValue(record);
}
inline bool isRecord(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<DefaultsRecord>();
}
inline DefaultsRecord toRecord(const QVariant& value) {
    return value.value<DefaultsRecord>();
}
