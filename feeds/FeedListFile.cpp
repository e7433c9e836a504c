/*
 * Turns a list of feed addresses into a property list on disk and back, and gives export paths
 * their fixed extension. PropertyList does the file work and reports its own failures; only the
 * shape of the root is checked here.
 */
#include "feeds/FeedListFile.h"

#include <QFileInfo>
#include <QVariant>

#include "platform/PropertyList.h"

QString FeedListFile::withExtension(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // The folder is cut from the given text, so it stays as typed: "out/a.b.xml" becomes "out/" +
    // "a.b" + ".rssurl".
    const QString folder = path.left(path.size() - name.size());
    return folder + stem + QLatin1Char('.') + kExtension;
}

bool FeedListFile::write(const QString& path, const QStringList& addresses, QString* error) {
    return PropertyList::writeFile(path, QVariant(addresses), error);
}

std::optional<QStringList> FeedListFile::read(const QString& path, QString* error) {
    const std::optional<QVariant> root = PropertyList::readFile(path, error);
    if (!root)
        return std::nullopt;
    // Without this check toList() would turn a root of another type into an empty list, which
    // looks like a valid file with no feeds.
    if (root->typeId() != QMetaType::QVariantList) {
        if (error)
            *error = QStringLiteral("the property list holds no array of addresses");
        return std::nullopt;
    }
    QStringList addresses;
    const QVariantList list = root->toList();
    for (const QVariant& item : list) {
        if (item.typeId() == QMetaType::QString)
            addresses.append(item.toString());
    }
    return addresses;
}
