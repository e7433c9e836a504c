#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The web page's access token: 32 random bytes as hex, made on first use and kept in the config
// folder beside the defaults file, readable by the owner only. A client that listens beyond the
// loopback must show it on every request.
class WebToken {
public:
    // "web-token" in the folder of the defaults file.
    static QString standardPath();
    // The token stored at path, made (mode 0600) when the file is missing; none with a reason
    // when it can neither be read nor made. A file that others may read is narrowed to the owner
    // first, with a log line; one that does not hold a token is left alone and refused.
    static std::optional<QByteArray> loadOrCreate(const QString& path, QString* error = nullptr);
    // Constant-time comparison, so the answer's timing does not tell how much of a guess was right.
    static bool matches(const QByteArray& token, const QByteArray& offered);
};
