#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>

// The board's record file: every line received and every frame shown, each stamped with the
// seconds since the board started, so a run can be read back after the fact.
//   1.234567 < sc_data 8000 0001
//   1.240000 frame 17
//   (16 rows of '#' and '.')
//   2.000000 # hang-up
class FrameRecorder {
public:
    explicit FrameRecorder(QString path);
    bool open();  // truncates the file
    QString errorString() const;

    void recordLine(double seconds, const QString& line);
    void recordFrame(double seconds, std::int64_t number, const QStringList& rows);
    void recordEvent(double seconds, const QString& text);

private:
    void write(const QByteArray& text);

    mutable std::mutex m_mutex;
    QFile m_file;
};
