#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <chrono>

#include "platform/UniqueFd.h"
#include "support/TempHome.h"

// What the defaults store's tests share: whole-file reads and writes, a watch on the renames that
// end every save, and a fixture with a fresh home.

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The names renamed into a folder: every save of the store ends in one such rename.
class FolderWatch {
public:
    explicit FolderWatch(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        QDir().mkpath(folder);
        inotify_add_watch(m_fd.get(), QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    // What arrived since the last call, waiting up to wait for the first arrival.
    QStringList arrivals(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        QStringList names;
        pollfd ready{m_fd.get(), POLLIN, 0};
        if (poll(&ready, 1, int(wait.count())) <= 0)
            return names;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n = 0;
        while ((n = read(m_fd.get(), buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0)
                    names.append(QFile::decodeName(event->name));
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    UniqueFd m_fd;
};

class DefaultsStoreTest : public ::testing::Test {
protected:
    TempHome home;
    QString path = home.defaultsPath();
    QString folder = QFileInfo(path).absolutePath();
};
