/*
 * Each record call builds its complete entry first and passes it to write() in one piece, so
 * entries from different threads cannot interleave in the file.
 */
#include "FrameRecorder.h"

FrameRecorder::FrameRecorder(QString path) : m_file(path) {}

bool FrameRecorder::open() {
    std::lock_guard lock(m_mutex);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

QString FrameRecorder::errorString() const {
    // A write on another thread may be changing the file's error state meanwhile.
    std::lock_guard lock(m_mutex);
    return QStringLiteral("FrameRecorder: %1: %2").arg(m_file.fileName(), m_file.errorString());
}

namespace {
QByteArray stamp(double seconds) {
    // Fixed notation keeps six decimals and never an exponent: 1.5 gives "1.500000".
    return QByteArray::number(seconds, 'f', 6);
}
}  // namespace

void FrameRecorder::recordLine(double seconds, const QString& line) {
    write(stamp(seconds) + " < " + line.toUtf8() + '\n');
}

void FrameRecorder::recordFrame(double seconds, std::int64_t number, const QStringList& rows) {
    QByteArray text = stamp(seconds) + " frame " + QByteArray::number(static_cast<qlonglong>(number)) + '\n';
    for (const QString& row : rows)
        text += row.toLatin1() + '\n';
    write(text);
}

void FrameRecorder::recordEvent(double seconds, const QString& text) {
    write(stamp(seconds) + " # " + text.toUtf8() + '\n');
}

// Takes the non-recursive mutex itself, so a caller must not already hold it.
void FrameRecorder::write(const QByteArray& text) {
    std::lock_guard lock(m_mutex);
    // Flushed at once: the record must survive a board that is killed.
    m_file.write(text);
    m_file.flush();
}
