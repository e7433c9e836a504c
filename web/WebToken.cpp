/*
 * Keeps one secret in a small file and compares offered values with it. Loading takes one of two
 * paths: an existing file is narrowed, read and checked, while a new one is filled from the
 * system's random source and flushed before its token is returned. A failure on either path gives
 * no token, so the caller never gets a partial one.
 */
#include "web/WebToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform/DefaultsStore.h"
#include "platform/SmallFile.h"
#include "platform/SystemLog.h"
#include "platform/UniqueFd.h"

namespace {

// Exactly 64 lowercase hex digits, the form toHex() gives for 32 bytes; uppercase digits are
// refused.
bool isToken(const QByteArray& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    return form.match(QString::fromLatin1(text)).hasMatch();
}

}  // namespace

QString WebToken::standardPath() {
    return QFileInfo(DefaultsStore::standardPath()).absoluteDir().filePath(QStringLiteral("web-token"));
}

std::optional<QByteArray> WebToken::loadOrCreate(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        // Any group or other bit counts: 0644 & 077 is 044, so the file is narrowed, while 0600
        // gives 0 and is left as it is.
        if ((info.st_mode & 077) != 0) {
            SystemLog::write(
                QStringLiteral("WebToken::loadOrCreate: %1 was readable by others; now the owner's only")
                    .arg(path));
            ::chmod(name.constData(), 0600);
        }
        const std::optional<QByteArray> text = SmallFile::read(path, 256, error);
        if (!text)
            return std::nullopt;
        // The file is written with a closing newline, which must go before the length is checked.
        const QByteArray token = text->trimmed();
        if (!isToken(token)) {
            if (error)
                *error =
                    QStringLiteral("%1 does not hold a token; remove it to have a new one made").arg(path);
            return std::nullopt;
        }
        return token;
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    // Eight words of 4 bytes make 32 bytes, or 64 hex digits.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    // Made with its narrow mode from the start: no moment where another user could open it.
    UniqueFd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        if (error)
            *error =
                QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(::strerror(errno)));
        return std::nullopt;
    }
    const QByteArray line = token + '\n';
    // A short write counts as a failure too.
    if (::write(fd.get(), line.constData(), size_t(line.size())) != line.size() || ::fsync(fd.get()) != 0) {
        if (error)
            *error =
                QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(::strerror(errno)));
        // The error text is built before this, since closing and unlinking may change errno. The
        // incomplete file is removed, or the next start would find it and refuse it as no token.
        fd = UniqueFd();
        ::unlink(name.constData());
        return std::nullopt;
    }
    return token;
}

// An empty token matches nothing, not even an empty offer. Differing bits gather over the full
// length without an early exit: 'a' against 'b' leaves 3, and no later byte can clear it.
bool WebToken::matches(const QByteArray& token, const QByteArray& offered) {
    if (token.isEmpty() || token.size() != offered.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(token[i] ^ offered[i]);
    return difference == 0;
}
