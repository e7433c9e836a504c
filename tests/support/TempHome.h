#pragma once

#include <QString>
#include <QTemporaryDir>

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the life of
// the object and makes DefaultsStore::standard() read from there. Unless the test names its own,
// the serial port list starts with a path that does not exist.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/.config"); }
    QString defaultsPath() const { return configHome() + QStringLiteral("/OrvantaRSS/defaults.json"); }
    // Qt finds the documents folder through user-dirs.dirs, else ~/Documents: this one.
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[3];
    bool m_had[3] = {};
};
