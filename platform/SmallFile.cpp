/*
 * Reads a file in one bounded call and reports a failed open or an oversized file as none, with a
 * reason.
 */
#include "platform/SmallFile.h"

#include <QFile>

std::optional<QByteArray> SmallFile::read(const QString& path, qint64 maxBytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // One byte beyond the limit tells a file of exactly maxBytes, which is accepted, from a larger
    // one.
    QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    return data;
}
