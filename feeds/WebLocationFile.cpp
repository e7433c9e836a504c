/*
 * Gets the URL out of a dropped link file by looking at its bytes: a start that looks like XML or
 * a property list goes to PropertyList, other content is parsed as a desktop entry. A file that is
 * turned down goes through refuse, which logs the path and reason and returns the empty string.
 */
#include "feeds/WebLocationFile.h"

#include <QVariant>

#include "platform/DesktopEntry.h"
#include "platform/PropertyList.h"
#include "platform/SmallFile.h"
#include "platform/SystemLog.h"

namespace {

// Link files are a few hundred bytes; anything near this size was dropped by mistake.
constexpr qint64 kMaxLinkFileSize = 64 * 1024;

QString refuse(const QString& path, const QString& why) {
    SystemLog::write(QStringLiteral("WebLocationFile::urlInWeblocFile: %1: %2").arg(path, why));
    return {};
}

// The UTF-8 byte order mark goes before trimming, as it would hide the white space behind it.
// UTF-16 marks and binary lists count too.
bool looksLikeXml(const QByteArray& data) {
    QByteArray head = data.left(256);
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
    head = head.trimmed();
    return head.startsWith("<?xml") || head.startsWith("<!DOCTYPE") || head.startsWith("<plist") ||
           head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff") || head.startsWith("bplist");
}

}  // namespace

QString WebLocationFile::urlInWeblocFile(const QString& path) {
    QString error;
    const std::optional<QByteArray> content = SmallFile::read(path, kMaxLinkFileSize, &error);
    if (!content)
        return refuse(path, error);
    const QByteArray& data = *content;

    if (looksLikeXml(data)) {
        const std::optional<QVariant> root = PropertyList::read(data, &error);
        if (!root)
            return refuse(path, error);
        // A root that cannot be converted gives an empty map here, so the lookup may come before
        // the type check.
        const QVariant url = root->toMap().value(QStringLiteral("URL"));
        if (root->typeId() != QMetaType::QVariantMap || url.typeId() != QMetaType::QString)
            return refuse(path, QStringLiteral("the property list holds no URL string"));
        return url.toString();
    }

    const DesktopEntry entry = DesktopEntry::parse(data);
    std::optional<QString> url;
    if (entry.hasGroup(QStringLiteral("Desktop Entry"))) {
        // A missing Type differs from "Link" too, so such an entry is refused like an application
        // launcher.
        if (entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Type")) != QStringLiteral("Link"))
            return refuse(path, QStringLiteral("a desktop entry that is not a link"));
        url = entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("URL"));
        // KDE writes the key with its "expand" flag.
        if (!url)
            url = entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("URL[$e]"));
    } else if (entry.hasGroup(QStringLiteral("InternetShortcut"))) {
        url = entry.value(QStringLiteral("InternetShortcut"), QStringLiteral("URL"));
    } else {
        return refuse(path, QStringLiteral("not a link file"));
    }
    if (!url || url->isEmpty())
        return refuse(path, QStringLiteral("the link holds no URL"));
    return *url;
}
