#pragma once

#include <QString>
#include <QStringList>

// Named sounds of the freedesktop sound theme, played through libcanberra.
//
// A sound name is a file's path below a sound folder without its extension, for example
// "freedesktop/stereo/complete". The folders are $XDG_DATA_HOME/sounds (~/.local/share/sounds)
// first, then "sounds" in every folder of $XDG_DATA_DIRS, so a user's own copy comes before the
// system's. Playing never waits for the sound, and a machine without a sound device is silent
// rather than in error. Thread-safe.
class SoundPlayer {
public:
    static inline const QString defaultFinishSoundName = QStringLiteral("freedesktop/stereo/complete");
    static inline const QString defaultArrivalSoundName =
        QStringLiteral("freedesktop/stereo/message-new-instant");

    static QStringList soundFolders();
    // Every sound below the folders, each folder walked in name order; a name that an earlier
    // folder already gave is listed once.
    static QStringList soundNames(const QStringList& folders = soundFolders());
    // The file a name plays, or an empty string when no folder holds it. A name that would
    // leave its folder ("..", an absolute path) names nothing.
    static QString soundFile(const QString& name, const QStringList& folders = soundFolders());

    // Starts the sound at volume 0.0 to 1.0 and returns at once. False when nothing plays: an
    // unknown name, volume 0, or no sound device (said once in the system log).
    static bool play(const QString& name, double volume);
};
