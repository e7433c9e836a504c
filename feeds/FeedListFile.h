#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The feed list export file: an XML property list whose root array holds one string per feed
// address, in list order. Only addresses travel; names, flags and formats stay behind.
class FeedListFile {
public:
    static inline const QString kExtension = QStringLiteral("rssurl");

    // path with its extension replaced by (or, without one, completed with) "rssurl".
    static QString withExtension(const QString& path);

    // Writes the addresses; false with a reason when the file cannot be written.
    static bool write(const QString& path, const QStringList& addresses, QString* error = nullptr);

    // The addresses of the file in order (elements that are not strings are skipped); none with a
    // reason when the file does not read as a property list whose root is an array.
    static std::optional<QStringList> read(const QString& path, QString* error = nullptr);
};
