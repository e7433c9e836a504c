/*
 * Checks how SoundPlayer finds sounds by name and that playing one does not hold up the caller.
 * The lookup tests pass their own two folders, filled with dummy files, so they do not depend on
 * the machine. The others go through the XDG variables, which belong to the process, and therefore
 * save them first and put them back at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/SoundPlayer.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"

namespace {

// A mono 8-bit 8 kHz WAV file of silence.
QByteArray silentWav(int seconds) {
    // One byte per sample, so this is also the size of the data in bytes: 160000 for 20 seconds.
    const quint32 samples = 8000u * static_cast<quint32>(seconds);
    QByteArray wav;
    const auto u32 = [&](quint32 v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        wav.append(bytes, 4);
    };
    const auto u16 = [&](quint16 v) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        wav.append(bytes, 2);
    };
    wav.append("RIFF");
    // Counts everything after this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header, then the samples.
    u32(36 + samples);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    wav.append("data");
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not zero.
    wav.append(QByteArray(static_cast<int>(samples), '\x80'));
    return wav;
}

// The default content is not audio, which is enough for tests that look only at names and paths.
// Missing parent folders are created first.
void writeFile(const QString& path, const QByteArray& content = "sound") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class SoundPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(first.isValid() && second.isValid());
        writeFile(first.path() + "/theme/stereo/bell.oga");
        writeFile(first.path() + "/theme/stereo/done.wav");
        writeFile(first.path() + "/theme/index.theme");
        writeFile(first.path() + "/theme/README");
        writeFile(first.path() + "/a.ogg");
        writeFile(second.path() + "/theme/stereo/bell.oga");
        writeFile(second.path() + "/other/ping.wav");
        writeFile(second.path() + "/other/loud.WAV");  // not a name libcanberra reads
        folders = {first.path(), second.path()};
    }

    QTemporaryDir first;
    QTemporaryDir second;
    QStringList folders;
};

TEST_F(SoundPlayerTest, ListsEverySoundNameOnceWithoutExtension) {
    // The bell lies in both folders but is listed once, at its place in the first. index.theme,
    // README and loud.WAV do not appear because of their endings.
    EXPECT_EQ(SoundPlayer::soundNames(folders),
              (QStringList{"a", "theme/stereo/bell", "theme/stereo/done", "other/ping"}));
    EXPECT_TRUE(SoundPlayer::soundNames({first.path() + "/missing"}).isEmpty());
}

TEST_F(SoundPlayerTest, ANameIsAFileBelowTheFirstFolderThatHasIt) {
    EXPECT_EQ(SoundPlayer::soundFile("theme/stereo/bell", folders), first.path() + "/theme/stereo/bell.oga");
    EXPECT_EQ(SoundPlayer::soundFile("other/ping", folders), second.path() + "/other/ping.wav");
    // Several of these would reach a real sound if simply joined to a folder: the two with "..",
    // and the one with a doubled slash. They must fail for their form, while the others name
    // nothing, a folder or a file of the wrong kind.
    const QStringList unknown = {"theme/stereo/nothing",
                                 "theme/index",
                                 "",
                                 "theme",
                                 "other/loud",
                                 "../" + QFileInfo(second.path()).fileName() + "/other/ping",
                                 "theme/../a",
                                 first.path() + "/a",
                                 "theme//stereo/bell"};
    for (const QString& name : unknown) {
        EXPECT_TRUE(SoundPlayer::soundFile(name, folders).isEmpty()) << name.toStdString();
    }
}

TEST(SoundFoldersTest, UserFolderFirstThenTheDataFolders) {
    TempHome home;
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(SoundPlayer::soundFolders(), (QStringList{home.path() + "/.local/share/sounds",
                                                        "/usr/local/share/sounds", "/usr/share/sounds"}));
    qputenv("XDG_DATA_HOME", "/tmp/data-home");
    // Four entries, of which two count: the relative and the empty one are skipped, and the
    // trailing slash of the first does not end up doubled.
    qputenv("XDG_DATA_DIRS", "/opt/share/:relative::/usr/share");
    EXPECT_EQ(SoundPlayer::soundFolders(),
              (QStringList{"/tmp/data-home/sounds", "/opt/share/sounds", "/usr/share/sounds"}));
    // A null array means that the variable was not set, which is not the same as set but empty, so
    // it is unset again rather than given an empty value.
    savedHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", savedHome);
    savedDirs.isNull() ? qunsetenv("XDG_DATA_DIRS") : qputenv("XDG_DATA_DIRS", savedDirs);
}

TEST(SoundPlayTest, TheDefaultSoundsAreInTheSystemTheme) {
    // Without a folder list the search uses the machine's own folders, so the result depends on
    // the sounds installed there.
    EXPECT_FALSE(SoundPlayer::soundFile(SoundPlayer::defaultFinishSoundName).isEmpty());
    EXPECT_FALSE(SoundPlayer::soundFile(SoundPlayer::defaultArrivalSoundName).isEmpty());
}

TEST(SoundPlayTest, PlayingNeverWaitsAndWithoutADeviceIsSilent) {
    TempHome home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The file goes below "sounds" because that is the folder searched inside XDG_DATA_HOME. At 20
    // seconds, a play that waited for the end would far exceed the 5000 ms bound.
    writeFile(home.path() + "/sounds/test/long.wav", silentWav(20));

    QElapsedTimer elapsed;
    elapsed.start();
    // Started or silent (this machine may have no sound device): either way it returns at once
    // rather than after the 20 s of sound, and twice in a row is no different. The time is
    // libcanberra's and the sound server's, so only a bound far from both ends can tell.
    SoundPlayer::play("test/long", 0.5);
    SoundPlayer::play("test/long", 1.0);
    EXPECT_LT(elapsed.elapsed(), 5000);

    SystemLog::Capture log;
    EXPECT_FALSE(SoundPlayer::play("test/missing", 0.5));
    EXPECT_TRUE(log.contains("no sound named \"test/missing\""));
    EXPECT_FALSE(SoundPlayer::play("test/long", 0.0));
    // Seen from the sounds folder this path leads to the existing long.wav, so the refusal comes
    // from the form of the name.
    EXPECT_FALSE(SoundPlayer::play("../sounds/test/long", 0.5));

    // A sound server is named but is not there: the player itself finds no device and is silent.
    const QByteArray savedServer = qgetenv("PULSE_SERVER");
    // Names a socket in the test's own home that nothing has created, so a connection to it must
    // fail.
    qputenv("PULSE_SERVER", QByteArray("unix:" + home.path().toUtf8() + "/no-server"));
    elapsed.restart();
    SoundPlayer::play("test/long", 0.5);
    EXPECT_LT(elapsed.elapsed(), 5000);
    savedServer.isNull() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", savedServer);
    saved.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", saved);
}

}  // namespace
