/*
 * Exports a per-user folder in the temporary directory as XDG_RUNTIME_DIR, but only after checking
 * what is really there.
 */
#include "platform/RuntimeDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cerrno>

QString RuntimeDirectory::fallbackPath() {
    const passwd* user = ::getpwuid(::geteuid());
    const QString name = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
    return QDir::tempPath() + QStringLiteral("/runtime-") + name;
}

void RuntimeDirectory::ensure() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray path = QFile::encodeName(fallbackPath());
    // An existing folder is fine here, since the check below judges it like a new one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    // Someone else's folder, a link or one others can enter would not be private.
    struct stat info {};
    // lstat does not follow a link, so a link fails S_ISDIR. Mode 0700 passes the mask; 0750
    // leaves 0050 and is refused.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 0077) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
}
