#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// A key file in the freedesktop form: "[Group]" headers, "Key=Value" lines, '#' comments. It
// reads desktop entries and the ".url" internet shortcuts, which share the shape. Values are
// answered with the string escapes (\s \n \t \r \\) undone; localised keys ("Name[ja]") are keys
// of their own.
class DesktopEntry {
public:
    static DesktopEntry parse(const QByteArray& data);
    // None with a reason when the file cannot be read or is too large to be a key file.
    static std::optional<DesktopEntry> readFile(const QString& path, QString* error = nullptr);

    bool hasGroup(const QString& group) const;
    // The value of key in group; none when either is missing. The first of duplicates wins.
    std::optional<QString> value(const QString& group, const QString& key) const;

    static constexpr qint64 kMaxFileSize = 1024 * 1024;

private:
    struct Group {
        QString name;
        QList<std::pair<QString, QString>> entries;
    };
    QList<Group> m_groups;
};
