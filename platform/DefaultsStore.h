#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DefaultsRecord.h"
#include "platform/WakeSignal.h"

// The per-user key/value store behind every setting and persisted list.
//
// Values are QVariants holding bool, qint64/int, double, QString, QByteArray, QVariantList or
// DefaultsRecord (nested freely). Two layers answer a read: values written to the store, and
// registered defaults, which live in memory only. The file is JSON; records keep their key order.
// The message list (LastRSSMessages) has a file of its own beside it, so that a preference change
// does not rewrite thousands of messages; a store that still holds it inside moves it over once.
//
// All operations are thread-safe. Changes are saved by a writer thread of the store's own: every
// change within the save delay (0.5 s) lands in one atomic write of the files it touched, and
// setting a value to what the store holds already writes nothing. flush() has the writer save at
// once and waits for it; the destructor does too. A file that cannot be read or parsed is moved
// aside; one that cannot even be moved, one that is no regular file and one that is read-only
// are left alone and the run's changes stay in memory. A symbolic link at the path stays a link:
// a save replaces the file it points to. Temporary files a killed writer left beside the file are
// removed when the store is opened.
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

    // Puts every written value on permanent storage now and waits for it; false (with a
    // system-log line) when it could not.
    bool flush();
    // How long the writer gathers changes before it saves them.
    void setSaveDelay(std::chrono::milliseconds delay);

    QString filePath() const { return m_filePath; }
    // The file of the one key that is kept apart, beside the store's own.
    QString messagesFilePath() const;
    static inline const QString MessagesKey = QStringLiteral("LastRSSMessages");

    // JSON form of a value tree, exposed for tools and tests.
    static QByteArray serialize(const DefaultsRecord& values);
    // The same JSON on one line, without the final line feed.
    static QByteArray serializeLine(const DefaultsRecord& values);
    // As DefaultsJson::parse.
    static std::optional<DefaultsRecord> parse(const QByteArray& json, QString* error = nullptr);

signals:
    // A written value was set or removed (emitted on the thread that changed it).
    void valueChanged(const QString& key);

private:
    // One file of the store: the message list's, or the store's own with every other key.
    struct Part {
        QString path;
        bool isMessages = false;
        std::uint64_t generation = 0;  // bumped by every change of its keys
        std::uint64_t saved = 0;       // the generation last saved
        bool keepFile = false;         // unread or no regular file: never overwritten
        bool lockedLogged = false;     // the read-only line was written
    };
    enum class ReadResult { Missing, Read, Refused };

    void load();
    ReadResult readPart(Part& part, DefaultsRecord& into);
    void removeStaleTempFiles();
    void moveAside(Part& part, const QString& problem);
    Part& partFor(const QString& key);
    void changed(Part& part);
    bool pending() const;
    void writerLoop();
    // listApart: the message file holds the list, so the store's own file leaves it out.
    bool savePart(Part& part, const DefaultsRecord& values, bool listApart);
    bool writeFile(const QString& path, const QByteArray& content);

    static constexpr int maxAsideNames = 10;

    const QString m_filePath;
    mutable std::mutex m_mutex;  // guards everything below but the thread object
    DefaultsRecord m_written;
    DefaultsRecord m_registered;
    std::vector<Part> m_parts;  // the message list's first: a move-over writes it before the store

    WakeSignal m_wake;                // a change, a flush or the end
    std::condition_variable m_saved;  // a save round finished
    std::chrono::milliseconds m_saveDelay{500};
    bool m_unsaved = false;           // changes since the writer last took its copy
    Clock::SteadyTime m_firstChange;  // ... the first of them
    std::uint64_t m_flushRequests = 0;
    std::uint64_t m_flushesServed = 0;
    bool m_lastRoundOk = true;
    bool m_stopping = false;
    std::thread m_writer;  // started by the first change
};
