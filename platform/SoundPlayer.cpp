/*
 * Finds sound files by name below the XDG sound folders and starts them through one shared
 * libcanberra context. play resolves the name to a file, looks for a sound device, converts the
 * volume to decibels and hands both to the context, which is opened at the first sound. Failures
 * go to the system log; those of the device or the library are logged once per error code for the
 * whole run.
 */
#include "platform/SoundPlayer.h"

#include <canberra.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "platform/SystemLog.h"

namespace {

// What libcanberra's decoders read.
const QStringList soundExtensions = {QStringLiteral("oga"), QStringLiteral("ogg"), QStringLiteral("wav")};

// The suffix is compared case-sensitively, so "x.OGG" is no sound file.
bool isSoundFile(const QFileInfo& info) {
    return info.isFile() && soundExtensions.contains(info.suffix());
}

// One context for the run: destroying a context cuts off the sounds it plays.
class Context {
public:
    ~Context() {
        if (m_context)
            ca_context_destroy(m_context);
    }

    int play(const QByteArray& file, const QByteArray& volume) {
        std::lock_guard lock(m_mutex);
        // Opened on first use, under the lock, so two first sounds cannot both create a context.
        if (!m_context) {
            int result = ca_context_create(&m_context);
            if (result == CA_SUCCESS) {
                ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "OrvantaRSS", nullptr);
                result = ca_context_open(m_context);
            }
            if (result != CA_SUCCESS) {
                // Dropped, so a sound device that turns up later is found by the next sound.
                if (m_context)
                    ca_context_destroy(m_context);
                m_context = nullptr;
                return result;
            }
        }
        return ca_context_play(m_context, 0, CA_PROP_MEDIA_FILENAME, file.constData(),
                               CA_PROP_CANBERRA_VOLUME, volume.constData(), CA_PROP_CANBERRA_CACHE_CONTROL,
                               "never", nullptr);
    }

    // True only the first time a given failure is seen.
    bool firstFailure(int code) {
        // insert reports whether the code was new, so asking also marks the failure as reported.
        std::lock_guard lock(m_mutex);
        return m_reported.insert(code).second;
    }

private:
    std::mutex m_mutex;
    ca_context* m_context = nullptr;
    std::set<int> m_reported;
};

Context& context() {
    // Built at the first call and destroyed at program exit, which is when sounds still playing
    // are cut off.
    static Context shared;
    return shared;
}

// Asking ALSA with no card at all fills stderr with its complaints at every sound: look first.
bool hasSoundDevice() {
    // Playback devices are named like pcmC0D0p, capture devices end in "c". They are character
    // devices, which QDir lists only with the System filter.
    if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System).isEmpty())
        return true;
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) ||
                                  QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")));
}

// Checks each part between slashes, so "a/../b", "a//b" and a trailing slash are refused as well
// as a leading "..".
bool isSafeName(const QString& name) {
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

}  // namespace

QStringList SoundPlayer::soundFolders() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset; relative entries of XDG_DATA_DIRS are skipped
    // below.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList folders{dataHome + QStringLiteral("/sounds")};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.append(QDir::cleanPath(dir) + QStringLiteral("/sounds"));
    }
    folders.removeDuplicates();
    return folders;
}

QStringList SoundPlayer::soundNames(const QStringList& folders) {
    QStringList names;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir base(folder);
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (!isSoundFile(info))
                continue;
            const QString relative = base.relativeFilePath(info.filePath());
            // Cuts the suffix and its dot: "freedesktop/stereo/complete.oga" has 31 characters,
            // less 3 and 1 leaves the 27 of the name.
            found.append(relative.left(relative.size() - info.suffix().size() - 1));
        }
        // The iterator promises no order. Sorting within one folder, not over the whole list,
        // keeps the folders' precedence visible in the result.
        found.sort();
        for (const QString& name : found) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    return names;
}

QString SoundPlayer::soundFile(const QString& name, const QStringList& folders) {
    if (!isSafeName(name))
        return {};
    // The folder decides before the extension: a .wav in an earlier folder wins over an .oga in a
    // later one.
    for (const QString& folder : folders) {
        for (const QString& extension : soundExtensions) {
            const QFileInfo info(folder + QLatin1Char('/') + name + QLatin1Char('.') + extension);
            if (isSoundFile(info))
                return info.filePath();
        }
    }
    return {};
}

bool SoundPlayer::play(const QString& name, double volume) {
    // Written as a negation so that NaN is turned away too; it also keeps zero out of the
    // logarithm below.
    if (!(volume > 0.0))
        return false;
    const QString file = soundFile(name);
    if (file.isEmpty()) {
        SystemLog::write(QStringLiteral("SoundPlayer::play: no sound named \"%1\"").arg(name));
        return false;
    }
    if (!hasSoundDevice()) {
        if (context().firstFailure(CA_ERROR_NODRIVER))
            SystemLog::write(QStringLiteral("SoundPlayer::play: no sound device, sounds are silent"));
        return false;
    }
    // libcanberra takes the volume as decibels relative to full: 1.0 gives 0.00, 0.5 gives -6.02
    // and 0.1 gives -20.00. Values above 1.0 are capped, so nothing is amplified.
    const double decibels = 20.0 * std::log10(std::min(volume, 1.0));
    const int result = context().play(QFile::encodeName(file), QByteArray::number(decibels, 'f', 2));
    if (result == CA_SUCCESS)
        return true;
    if (context().firstFailure(result)) {
        SystemLog::write(QStringLiteral("SoundPlayer::play: sounds are silent (%1)")
                             .arg(QString::fromUtf8(ca_strerror(result))));
    }
    return false;
}
