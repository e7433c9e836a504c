#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>

// The logbook file: Shift-JIS lines, one write and one flush each, never interleaved across
// threads. The preferences open and close it and set the four category switches; the activity
// log formats the lines and asks whether a category is on.
class Logbook : public QObject {
    Q_OBJECT
public:
    enum Category { RSSRead = 0, RSSDisp = 1, Timer = 2, System = 3 };

    explicit Logbook(QObject* parent = nullptr);
    ~Logbook() override;

    // Creates the file's folder when missing (last level only), then, when no logbook is open,
    // replaces any file at path by a new empty one and opens it. False when it could not.
    bool open(const QString& path);
    // Flushes and closes when open.
    void close();
    bool isOpen() const;

    void setCategoryEnabled(Category category, bool on);
    bool isCategoryEnabled(Category category) const;
    bool anyCategoryEnabled() const;

    // Writes one already formatted line (its text ends in "\n") when the logbook is open.
    // Characters without a CP932 form become U+3013 so that no event is lost.
    void writeLine(const QString& line);

signals:
    // The show-logbook button follows this.
    void openChanged(bool open);

private:
    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::atomic<bool> m_categories[4] = {false, false, false, false};
};
