/*
 * Sends each line to syslog, optionally to stderr, and to every Capture alive at that moment.
 * Captures register themselves in a global list on construction and leave it on destruction;
 * registryMutex guards that list, and each capture's own mutex guards its lines.
 */
#include "platform/SystemLog.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {
std::mutex registryMutex;
std::vector<SystemLog::Capture*> captures;
std::once_flag openOnce;

int echoMode() {
    // -1 not decided yet, 0 off, 1 on
    static std::atomic<int> mode{-1};
    int m = mode.load();
    if (m < 0) {
        m = (isatty(STDERR_FILENO) || qEnvironmentVariable("ORVANTA_LOG_STDERR") == QLatin1String("1")) ? 1
                                                                                                        : 0;
        mode.store(m);
    }
    return m;
}
// -1 leaves the choice to echoMode; 0 or 1 from setEchoToStderr overrules it.
std::atomic<int> echoOverride{-1};
}  // namespace

void SystemLog::write(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    std::call_once(openOnce, [] { openlog("OrvantaRSS", LOG_PID, LOG_USER); });
    // The line goes in as an argument, so a percent sign in it is not read as a format.
    syslog(LOG_NOTICE, "%s", utf8.constData());
    const int override = echoOverride.load();
    if (override == 1 || (override < 0 && echoMode() == 1)) {
        const QByteArray out = "OrvantaRSS: " + utf8 + '\n';
        (void)!::write(STDERR_FILENO, out.constData(), static_cast<size_t>(out.size()));
    }
    // Held while the lines are handed out, so a capture cannot be destroyed halfway: its
    // destructor waits for this lock. The order is registryMutex first, then the capture's mutex.
    std::lock_guard lock(registryMutex);
    for (Capture* capture : captures)
        capture->append(line);
}

void SystemLog::setEchoToStderr(bool on) {
    echoOverride.store(on ? 1 : 0);
}

SystemLog::Capture::Capture() {
    std::lock_guard lock(registryMutex);
    captures.push_back(this);
}

SystemLog::Capture::~Capture() {
    std::lock_guard lock(registryMutex);
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

QStringList SystemLog::Capture::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool SystemLog::Capture::contains(const QString& text) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const QString& l) { return l.contains(text); });
}

void SystemLog::Capture::clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void SystemLog::Capture::append(const QString& line) {
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}
