#include "platform/Logbook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"

namespace {

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A fresh account may lack even ~/Documents. The folders made here are the user's alone; a failure
// shows up when the file cannot be created.
void makeMissingFolders(const QString& folder) {
    QStringList missing;
    for (QString level = QDir::cleanPath(folder); !QFileInfo::exists(level) && level != QDir::rootPath();
         level = QFileInfo(level).path())
        missing.prepend(level);
    for (const QString& level : missing)
        ::mkdir(QFile::encodeName(level).constData(), 0700);
}

}  // namespace

Logbook::Logbook(QObject* parent) : QObject(parent) {}

Logbook::~Logbook() {
    std::lock_guard lock(m_mutex);
    closeLocked();
}

bool Logbook::open(const QString& path) {
    if (path.isEmpty()) {
        SystemLog::write(QStringLiteral("Logbook::open: no file path"));
        return false;
    }
    const QFileInfo info(path);
    makeMissingFolders(info.absolutePath());
    {
        std::lock_guard lock(m_mutex);
        if (m_fd)
            return true;
        const QByteArray native = QFile::encodeName(info.absoluteFilePath());
        // Every opening starts a new logbook. Unlinking first and creating exclusively also
        // means a link left at the path is replaced, never followed.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            SystemLog::write(
                QStringLiteral("Logbook::open: cannot remove %1: %2").arg(path, errorText(errno)));
            return false;
        }
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) {
            SystemLog::write(
                QStringLiteral("Logbook::open: cannot create %1: %2").arg(path, errorText(errno)));
            return false;
        }
        m_fd.reset(fd);
        m_writeFailureLogged = false;
        m_open.store(true);
    }
    emit openChanged(true);
    return true;
}

void Logbook::close() {
    bool closed = false;
    {
        std::lock_guard lock(m_mutex);
        closed = closeLocked();
    }
    if (closed)
        emit openChanged(false);
}

bool Logbook::closeLocked() {
    if (!m_fd)
        return false;
    m_open.store(false);
    ::fdatasync(m_fd.get());
    m_fd.reset();
    return true;
}

bool Logbook::isOpen() const {
    return m_open.load();
}

void Logbook::setCategoryEnabled(Category category, bool on) {
    m_categories[category].store(on);
}

bool Logbook::isCategoryEnabled(Category category) const {
    return m_categories[category].load();
}

bool Logbook::anyCategoryEnabled() const {
    for (const auto& category : m_categories) {
        if (category.load())
            return true;
    }
    return false;
}

void Logbook::writeLine(const QString& line) {
    writeLine([&line] { return line; });
}

void Logbook::writeLine(const std::function<QString()>& compose) {
    if (!m_open.load())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_fd)
        return;
    const QString line = compose();
    const QByteArray bytes = ShiftJis::encodeSubstituting(line);
    const int fd = m_fd.get();
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    const off_t start = ::lseek(fd, 0, SEEK_END);
    // One write per line; the loop only finishes a write the kernel cut short.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (left > 0 && start >= 0) {
        // A cut line would run into the next one: take back what was written of it.
        const int error = errno;
        (void)!::ftruncate(fd, start);
        errno = error;
    }
    // fdatasync carries the new file length with the data, so the line is on disk on return.
    const bool synced = left == 0 && ::fdatasync(fd) == 0;
    if (!synced && !m_writeFailureLogged) {
        // Once per opening: a full disk would otherwise add a system log line per event.
        m_writeFailureLogged = true;
        SystemLog::write(QStringLiteral("Logbook::writeLine: line lost: %1").arg(errorText(errno)));
    }
    if (synced)
        emit lineWritten(line);
}
