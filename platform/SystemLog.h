#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

// English diagnostics: syslog(3) with the ident "OrvantaRSS", echoed to stderr when stderr is a
// terminal, when ORVANTA_LOG_STDERR=1 is set or when setEchoToStderr(true) was called.
class SystemLog {
public:
    static void write(const QString& line);
    static void setEchoToStderr(bool on);

    // Collects every line written while it lives (tests); captures may nest.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        QStringList lines() const;
        bool contains(const QString& text) const;  // some line contains text
        void clear();

    private:
        friend class SystemLog;
        void append(const QString& line);
        mutable std::mutex m_mutex;
        QStringList m_lines;
    };
};
