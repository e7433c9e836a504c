#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a file that is small by nature (a link, a list, a key file) without ever holding more
// than the limit: a huge or endless file (a device, a pipe) is refused, not swallowed.
class SmallFile {
public:
    // The whole content; none with a reason when it cannot be opened or exceeds maxBytes.
    static std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error = nullptr);
};
