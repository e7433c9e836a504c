#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/DefaultsRecord.h"

// The per-user key/value store behind every setting and persisted list.
//
// Values are QVariants holding bool, qint64/int, double, QString, QByteArray, QVariantList or
// DefaultsRecord (nested freely). Two layers answer a read: values written to the store, and
// registered defaults, which live in memory only. The file is JSON; records keep their key order.
// All operations are thread-safe; flush() writes atomically and an older snapshot never
// overwrites a newer one. A file that cannot be read or parsed is moved aside; one that cannot
// even be moved is left alone and the run's changes stay in memory. A symbolic link at the path
// stays a link: flush replaces the file it points to. Temporary files a killed writer left
// beside the file are removed when the store is opened.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    // The user's store: $XDG_CONFIG_HOME/OrvantaRSS/defaults.json (default ~/.config).
    static DefaultsStore& standard();
    // Drops the user's store so that the next standard() reads the environment again (tests).
    static void resetStandard();
    static QString standardPath();

    explicit DefaultsStore(const QString& filePath, QObject* parent = nullptr);
    ~DefaultsStore() override;
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    // Adds to or replaces the registered defaults; nothing is written to the file.
    void registerDefaults(const DefaultsRecord& defaults);

    // The written value, else the registered value, else an invalid QVariant (none).
    QVariant object(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double floatForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    bool hasWrittenValue(const QString& key) const;

    void setObject(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void setFloat(const QString& key, double value) { setObject(key, value); }
    void removeObject(const QString& key);

    // The value under key when it has the type of fallback and, for a number, lies within
    // [min, max]; otherwise a system-log line from reader and fallback. An integer field accepts a
    // whole float, a float field any number.
    QVariant checkedValue(const QString& key, const QVariant& fallback, double min, double max,
                          const QString& reader) const;

    // value brought into [min, max] as a number of fallback's type, which NaN becomes; other
    // values as they are.
    static QVariant clamped(const QVariant& value, const QVariant& fallback, double min, double max);

    // Puts every written value on permanent storage; false (with a system-log line) when it could not.
    bool flush();

    QString filePath() const { return m_filePath; }

    // JSON form of a value tree, exposed for tools and tests.
    static QByteArray serialize(const DefaultsRecord& values);
    // The same JSON on one line, without the final line feed.
    static QByteArray serializeLine(const DefaultsRecord& values);
    // A lone surrogate escape, which no Unicode text holds, reads as U+FFFD.
    static std::optional<DefaultsRecord> parse(const QByteArray& json, QString* error = nullptr);

signals:
    // A written value was set or removed (emitted on the thread that changed it).
    void valueChanged(const QString& key);

private:
    void load();
    void removeStaleTempFiles();
    void moveAside(const QString& problem);
    bool writeFile(const QByteArray& content);

    static constexpr int maxAsideNames = 10;

    const QString m_filePath;
    mutable std::mutex m_mutex;  // guards the two layers and m_generation
    DefaultsRecord m_written;
    DefaultsRecord m_registered;
    std::uint64_t m_generation = 0;  // bumped by every change of m_written

    std::mutex m_fileMutex;  // one writer of the file at a time
    std::uint64_t m_flushedGeneration = 0;
    // Set when the file could be neither read nor moved aside: it is never overwritten.
    bool m_keepFile = false;
};
