/*
 * Loads the text lines shown between messages from a Shift-JIS file in the user's documents
 * folder, and shares them between threads. prepare replaces the lines and restarts the rotation,
 * while readFile creates the file from the shipped default when it is absent. Each failure in
 * readFile is logged and yields an empty list, which setLines turns into one empty line.
 */
#include "messages/InformationLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/ResourceLocator.h"
#include "platform/ShiftJis.h"
#include "platform/SmallFile.h"
#include "platform/SystemLog.h"

namespace {
constexpr qint64 maxInformationBytes = 1 << 20;
}

QStringList InformationLines::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void InformationLines::setLines(const QStringList& lines) {
    std::lock_guard lock(m_mutex);
    m_lines = lines.isEmpty() ? QStringList{QString()} : lines;
}

QString InformationLines::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/OrvantaRSS/Information.txt");
}

QStringList InformationLines::readFile() {
    const QString path = filePath();
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        SystemLog::write(QStringLiteral("prepareInfoMessages: cannot create %1").arg(file.absolutePath()));
        return {};
    }
    // exists() follows links and is false for a link whose target is gone, so isSymLink keeps the
    // default from being copied over such a link.
    if (!file.exists() && !file.isSymLink()) {
        const QString shipped = ResourceLocator::path(QStringLiteral("Information.txt"));
        if (!QFile::copy(shipped, path)) {
            SystemLog::write(QStringLiteral("prepareInfoMessages: cannot copy %1 to %2").arg(shipped, path));
            return {};
        }
        // The copy is the user's to edit, whatever the shipped file's mode.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
    }
    QString error;
    const std::optional<QByteArray> bytes = SmallFile::read(path, maxInformationBytes, &error);
    if (!bytes) {
        SystemLog::write(QStringLiteral("prepareInfoMessages: cannot read %1: %2").arg(path, error));
        return {};
    }
    const QString text = ShiftJis::decode(*bytes);
    // CP932 has no form of U+FFFD, so finding one means bytes that did not decode.
    if (text.contains(QChar::ReplacementCharacter)) {
        SystemLog::write(QStringLiteral("prepareInfoMessages: %1 is not Shift-JIS text").arg(path));
        return {};
    }
    // Empty parts are kept: "a\nb\n" gives three lines, the last one empty, and an empty file
    // gives one empty line.
    return text.split(QLatin1Char('\n'));
}

void InformationLines::prepare(bool on) {
    // The file is read before setLines takes the mutex, so a slow disk does not hold up the
    // display thread in lines().
    setLines(on ? readFile() : QStringList{QString()});
    m_present = 1;
}
