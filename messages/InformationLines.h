#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

// The lines of the information file shown between messages; line 0 is the title. One empty
// line while off. Thread-safe: the display thread rotates what the main thread loads.
class InformationLines {
public:
    QStringList lines() const;
    // An empty list becomes one empty line.
    void setLines(const QStringList& lines);
    // The line the rotation shows next (1 after a load).
    int present() const { return m_present; }
    void setPresent(int index) { m_present = index; }
    // On: loads the information file (made from the shipped default when missing; an unreadable
    // or undecodable file counts as empty); off: one empty line. Either way the rotation starts
    // again at line 1.
    void prepare(bool on);
    // Documents folder + "OrvantaRSS/Information.txt".
    static QString filePath();

private:
    static QStringList readFile();

    mutable std::mutex m_mutex;
    QStringList m_lines{QString()};
    std::atomic<int> m_present{1};
};
