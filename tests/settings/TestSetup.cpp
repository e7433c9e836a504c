/*
 * Checks how the preferences class reads, validates, keeps and writes back its settings, and how
 * it uses them to judge titles and message ages. A test usually builds a DefaultsStore on a file
 * in a temporary home and a Prefs on that store, then calls awakeFromNibx, the step that carries
 * stored values into the fields. Tests of persistence let both objects go and build a second pair
 * on the same path, so the value has to travel through the file. Log expectations need a
 * SystemLog::Capture that is alive before the call that logs. The logbook tests follow the file
 * itself, which opens with the first category switched on and closes with the last one switched
 * off.
 */
#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <functional>

#include "board/BoardFakes.h"
#include "core/LogbookWriter.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"
#include "support/FakeLogbookWriter.h"
#include "support/TempHome.h"

// gtest's Test has a member named Setup; the class is named in full below.
using Prefs = ::Setup;

namespace {

// A colour's stream form: its colour model and every raw component.
QByteArray streamed(const QColor& colour) {
    QByteArray bytes;
    // Both sides of a comparison are streamed in the same process, so the stream version in use
    // does not matter here. These bytes are never compared with stored ones.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << colour;
    return bytes;
}

// A file that cannot be opened gives a marker text rather than an empty array, because several
// logbook tests expect an existing file with nothing in it and must not pass when the file is
// absent.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// gtest builds a new fixture for every test, so each one starts in its own home with no stored
// file. The home has to be declared before the ports member, whose path is made from it: members
// are constructed in the order of declaration.
class SetupTest : public ::testing::Test {
protected:
    TempHome home;
    // Start-up looks for the board on port 0: a path that does not exist, never a port of this
    // machine.
    SerialPortsEnv ports{(home.path() + QStringLiteral("/no-such-port")).toLocal8Bit()};
    QString storePath() const { return home.defaultsPath(); }
    // Spelled out here instead of being asked of the class, so a changed default folder or file
    // name makes the comparisons fail.
    QString defaultLogPath() const { return home.documents() + QStringLiteral("/OrvantaRSS/Logbook.txt"); }
};

}  // namespace

TEST_F(SetupTest, RegistersEveryKeyInOrderWithItsDefault) {
    // The list comparison below also covers order: a key added, dropped or moved in the defaults
    // fails the test until this list follows.
    const QStringList keys = {
        "ComPortNumber",       "ScrollSpeed",         "LEDModuleCount",      "LEDBrightness",
        "Reverse180",          "LogRSSRead",          "LogRSSDisp",          "LogTimer",
        "LogSystem",           "LogFilePath",         "DisplayAuto",         "ScrollToMessage",
        "UseNarrowFont",       "DontShowOlder",       "OlderHours",          "UseBitmapFont",
        "DispProgress",        "SkipCommercialMode",  "SkipCommercialWord1", "SkipCommercialWord2",
        "SkipCommercialWord3", "SkipCommercialWord4", "SkipCommercialWord5", "SkipCommercialWord6",
        "SkipCommercialWord7", "SkipCommercialWord8", "LightLEDColor",       "PlayFinishSound",
        "FinishSoundName",     "PlayArrivalSound",    "ArrivalSoundName",    "PlaySoundVolume",
        "RotationLeft90",      "VirtualLED",          "DesignateBrowser",    "WebPage"};
    const DefaultsRecord defaults = Prefs::registeredDefaults();
    EXPECT_EQ(defaults.keys(), keys);

    // Start-up is deliberately not part of this test: constructing Prefs on the store is enough
    // for the store to answer with the registered defaults.
    DefaultsStore store(storePath());
    Prefs setup(store);
    EXPECT_EQ(store.integerForKey("ComPortNumber"), 0);
    EXPECT_EQ(store.integerForKey("ScrollSpeed"), 3);
    EXPECT_EQ(store.integerForKey("LEDModuleCount"), 4);
    EXPECT_EQ(store.integerForKey("LEDBrightness"), 10);
    EXPECT_EQ(store.stringForKey("LogFilePath"), defaultLogPath());
    EXPECT_EQ(store.integerForKey("OlderHours"), 72);
    EXPECT_EQ(store.stringForKey("SkipCommercialWord1"), "PR");
    EXPECT_EQ(store.stringForKey("SkipCommercialWord2"), "AD");
    EXPECT_EQ(store.stringForKey("SkipCommercialWord3"), "CM");
    // Only the first three keywords come with a preset text. skipCommercialWord(n) gives the
    // numbered key, so n = 4 asks for SkipCommercialWord4.
    for (int n = 4; n <= 8; ++n)
        EXPECT_EQ(store.stringForKey(SetupKeys::skipCommercialWord(n)), "");
    EXPECT_EQ(store.stringForKey("FinishSoundName"), "freedesktop/stereo/complete");
    EXPECT_EQ(store.stringForKey("ArrivalSoundName"), "freedesktop/stereo/message-new-instant");
    // An exact comparison is fine, since 0.5 has an exact binary form.
    EXPECT_EQ(store.floatForKey("PlaySoundVolume"), 0.5);
    // The key streamed after the check names the failing entry, which the loop would otherwise
    // hide.
    for (const char* on : {"ScrollToMessage", "UseBitmapFont", "DispProgress", "VirtualLED"})
        EXPECT_TRUE(store.boolForKey(on)) << on;
    for (const char* off :
         {"Reverse180", "LogRSSRead", "LogRSSDisp", "LogTimer", "LogSystem", "DisplayAuto", "UseNarrowFont",
          "DontShowOlder", "SkipCommercialMode", "PlayFinishSound", "PlayArrivalSound", "RotationLeft90"})
        EXPECT_FALSE(store.boolForKey(off)) << off;
}

// The getters read fields of the object, not the store. Until awakeFromNibx runs they hold what
// construction put there, although the store already knows the registered defaults, sound names
// included.
TEST_F(SetupTest, BeforeStartUpHoldsTheInitialValues) {
    DefaultsStore store(storePath());
    const Prefs setup(store);
    EXPECT_FALSE(setup.playFinishSound());
    EXPECT_FALSE(setup.playArrivalSound());
    EXPECT_EQ(setup.finishSoundName(), "");
    EXPECT_EQ(setup.arrivalSoundName(), "");
    EXPECT_EQ(setup.playSoundVolume(), 0.5);
    EXPECT_FALSE(setup.rotation());
    EXPECT_TRUE(setup.virtualLED());
    EXPECT_EQ(setup.desigBrowser(), "");
}

TEST_F(SetupTest, FirstStartReadsTheDefaultsAndWritesNothing) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    // Nothing is stored yet, so each value read here comes from the registered defaults.
    setup.awakeFromNibx();

    EXPECT_EQ(setup.portNumber(), 0);
    EXPECT_EQ(setup.scrollSpeed(), 3);
    EXPECT_EQ(setup.moduleCount(), 4);
    EXPECT_EQ(setup.brightness(), 10);
    EXPECT_FALSE(setup.reverse180());
    // The four log categories share one expectation: a single one switched on makes it fail.
    EXPECT_FALSE(setup.logRSSRead() || setup.logRSSDisp() || setup.logTimer() || setup.logSystem());
    EXPECT_EQ(setup.logFilePath(), defaultLogPath());
    EXPECT_FALSE(setup.dispAuto());
    EXPECT_TRUE(setup.isScroll());
    EXPECT_FALSE(setup.useNarrowFont());
    EXPECT_FALSE(setup.dontShowOlder());
    EXPECT_EQ(setup.olderHours(), 72);
    EXPECT_TRUE(setup.useBitmapFont());
    EXPECT_TRUE(setup.dispProgress());
    EXPECT_FALSE(setup.skipCMMode());
    EXPECT_EQ(setup.skipCMWord1(), "PR");
    EXPECT_EQ(setup.skipCMWord2(), "AD");
    EXPECT_EQ(setup.skipCMWord3(), "CM");
    EXPECT_EQ(setup.skipCMWord8(), "");
    EXPECT_EQ(setup.lightLEDColor(), QColor(255, 0, 0));
    // The fixture's only port path does not exist, so start-up ends without a driver.
    EXPECT_EQ(setup.ledSystem(), nullptr);
    EXPECT_FALSE(setup.playFinishSound());
    EXPECT_EQ(setup.finishSoundName(), "freedesktop/stereo/complete");
    EXPECT_FALSE(setup.playArrivalSound());
    EXPECT_EQ(setup.arrivalSoundName(), "freedesktop/stereo/message-new-instant");
    EXPECT_EQ(setup.playSoundVolume(), 0.5);
    EXPECT_FALSE(setup.rotation());
    EXPECT_TRUE(setup.virtualLED());
    EXPECT_EQ(setup.desigBrowser(), "");

    // Every field of the table holds its default in stored form.
    for (const Prefs::Preference& p : Prefs::preferences())
        EXPECT_EQ(setup.value(p.key), p.defaultValue) << p.key.toStdString();

    // With no category on, start-up has no reason to open the logbook, and the handle stays null.
    EXPECT_EQ(setup.logFileHandle(), nullptr);
    // The store tells a value that was written from one that is merely registered. Writing
    // defaults back at start-up would freeze them in the user's file, and a later change of
    // default would no longer reach that user.
    for (const QString& key : Prefs::registeredDefaults().keys())
        EXPECT_FALSE(store.hasWrittenValue(key)) << key.toStdString();
    // Neither the settings file nor the logbook may appear just because the program was started.
    EXPECT_FALSE(QFile::exists(storePath()));
    EXPECT_FALSE(QFile::exists(defaultLogPath()));
}

// Every setter: the field changes at once, and the value is on disk for the next run.
TEST_F(SetupTest, EverySetterStoresItsKeyForTheNextStart) {
    // One row per setting: the key it is stored under, a call of the setter, a call of the getter,
    // and the value expected both at once and after a restart.
    struct Case {
        const char* key;
        std::function<void(Prefs&)> set;
        std::function<QVariant(const Prefs&)> get;
        QVariant expected;
    };
    // Every value differs from the registered default, for instance speed 7 against 3 or volume
    // 0.125 against 0.5, so a setter that does nothing cannot pass. The keyword is already in
    // capitals and the log path has no tilde, because for those two settings the getter may return
    // something other than the typed text.
    const QList<Case> cases = {
        {"ScrollSpeed", [](Prefs& s) { s.setScrollSpeed(7); }, [](const Prefs& s) { return s.scrollSpeed(); },
         7},
        {"LEDModuleCount", [](Prefs& s) { s.setModuleCount(1); },
         [](const Prefs& s) { return s.moduleCount(); }, 1},
        {"LEDBrightness", [](Prefs& s) { s.setBrightness(0); }, [](const Prefs& s) { return s.brightness(); },
         0},
        {"Reverse180", [](Prefs& s) { s.setReverse180(true); }, [](const Prefs& s) { return s.reverse180(); },
         true},
        {"DisplayAuto", [](Prefs& s) { s.setDispAuto(true); }, [](const Prefs& s) { return s.dispAuto(); },
         true},
        {"ScrollToMessage", [](Prefs& s) { s.setIsScroll(false); },
         [](const Prefs& s) { return s.isScroll(); }, false},
        {"UseNarrowFont", [](Prefs& s) { s.setUseNarrowFont(true); },
         [](const Prefs& s) { return s.useNarrowFont(); }, true},
        {"DontShowOlder", [](Prefs& s) { s.setDontShowOlder(true); },
         [](const Prefs& s) { return s.dontShowOlder(); }, true},
        {"OlderHours", [](Prefs& s) { s.setOlderHours(24); }, [](const Prefs& s) { return s.olderHours(); },
         24},
        {"UseBitmapFont", [](Prefs& s) { s.setUseBitmapFont(false); },
         [](const Prefs& s) { return s.useBitmapFont(); }, false},
        {"DispProgress", [](Prefs& s) { s.setDispProgress(false); },
         [](const Prefs& s) { return s.dispProgress(); }, false},
        {"SkipCommercialMode", [](Prefs& s) { s.setSkipCMMode(true); },
         [](const Prefs& s) { return s.skipCMMode(); }, true},
        {"SkipCommercialWord8", [](Prefs& s) { s.setSkipCMWord8("NEU"); },
         [](const Prefs& s) { return s.skipCMWord8(); }, "NEU"},
        {"PlayFinishSound", [](Prefs& s) { s.setPlayFinishSound(true); },
         [](const Prefs& s) { return s.playFinishSound(); }, true},
        {"FinishSoundName", [](Prefs& s) { s.setFinishSoundName("Glass"); },
         [](const Prefs& s) { return s.finishSoundName(); }, "Glass"},
        {"PlayArrivalSound", [](Prefs& s) { s.setPlayArrivalSound(true); },
         [](const Prefs& s) { return s.playArrivalSound(); }, true},
        {"ArrivalSoundName", [](Prefs& s) { s.setArrivalSoundName("Ping/Soft"); },
         [](const Prefs& s) { return s.arrivalSoundName(); }, "Ping/Soft"},
        {"PlaySoundVolume", [](Prefs& s) { s.setPlaySoundVolume(0.125); },
         [](const Prefs& s) { return s.playSoundVolume(); }, 0.125},
        {"RotationLeft90", [](Prefs& s) { s.setRotation(true); }, [](const Prefs& s) { return s.rotation(); },
         true},
        {"VirtualLED", [](Prefs& s) { s.setVirtualLED(false); },
         [](const Prefs& s) { return s.virtualLED(); }, false},
        {"DesignateBrowser", [](Prefs& s) { s.setDesigBrowser("/usr/bin/firefox"); },
         [](const Prefs& s) { return s.desigBrowser(); }, "/usr/bin/firefox"},
        {"LogFilePath", [](Prefs& s) { s.setLogFilePath("/tmp/other/book.txt"); },
         [](const Prefs& s) { return s.logFilePath(); }, "/tmp/other/book.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts without a file. Otherwise the values stored by earlier rows would be
        // loaded too, and a setter writing under the wrong key could go unnoticed.
        QFile::remove(storePath());
        {
            // The inner block is the first run of the program. No flush is called, so the value
            // must have reached the file by the time Prefs and the store are destroyed at its end.
            DefaultsStore store(storePath());
            Prefs setup(store);
            setup.awakeFromNibx();
            c.set(setup);
            EXPECT_EQ(c.get(setup), c.expected);
            EXPECT_TRUE(store.hasWrittenValue(c.key));
        }
        // The second run: new objects that share nothing with the first pair except the path.
        DefaultsStore reopened(storePath());
        Prefs again(reopened);
        again.awakeFromNibx();
        EXPECT_EQ(c.get(again), c.expected);
    }
}

// A stored value that the field cannot hold, put in the file by hand or by an older version.
TEST_F(SetupTest, StoredValuesOutsideTheFieldAreLoggedAndTheDefaultUsed) {
    // The logged text is searched for inside the captured lines, so a row may leave out the
    // beginning of the message. The first row gives it in full.
    struct Case {
        const char* key;
        QByteArray stored;  // as it stands in the file
        const char* logged;
    };
    // The rows cover distinct kinds of misfit. 2147483648 is one more than a 32-bit int holds;
    // 24.5 is a number but not a whole one; "24" in quotes is text and is not converted. Numeric
    // settings given text report "is not a number", while switches and texts report "has the wrong
    // type", as the bitmap font switch does for the number 1. Zero modules is out of range, since
    // at least one is required.
    const QList<Case> cases = {
        {"OlderHours", "2147483648", "Setup::awakeFromNibx: OlderHours 2147483648 out of range, using 72"},
        {"OlderHours", "-1", "OlderHours -1 out of range, using 72"},
        {"OlderHours", "24.5", "OlderHours 24.5 is not a whole number, using 72"},
        {"OlderHours", "\"24\"", "OlderHours is not a number, using 72"},
        {"ComPortNumber", "-9223372036854775808", "ComPortNumber -9223372036854775808 out of range, using 0"},
        {"ScrollSpeed", "-3", "ScrollSpeed -3 out of range, using 3"},
        {"LEDModuleCount", "0", "LEDModuleCount 0 out of range, using 4"},
        {"LEDBrightness", "1e300", "LEDBrightness 1e+300 out of range, using 10"},
        {"PlaySoundVolume", "1.5", "PlaySoundVolume 1.5 out of range, using 0.5"},
        {"PlaySoundVolume", "-0.25", "PlaySoundVolume -0.25 out of range, using 0.5"},
        {"PlaySoundVolume", "\"loud\"", "PlaySoundVolume is not a number, using 0.5"},
        {"UseBitmapFont", "1", "UseBitmapFont has the wrong type, using true"},
        {"FinishSoundName", "7", "FinishSoundName has the wrong type, using freedesktop/stereo/complete"},
        {"SkipCommercialWord1", "{\"$bytes\": \"UFI=\"}", "SkipCommercialWord1 has the wrong type, using PR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored.toStdString());
        // QFile creates files but no folders, and no store has written in this home yet.
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        // The row for -1 becomes a file with the single entry "OlderHours": -1, so the other
        // settings fall back to their defaults.
        const QByteArray file = "{\n  \"" + QByteArray(c.key) + "\": " + c.stored + "\n}\n";
        QFile out(storePath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
        // Closing writes out what QFile still buffers; the store that reads the path next would
        // otherwise find an incomplete file.
        out.close();

        DefaultsStore store(storePath());
        Prefs setup(store);
        // The capture starts before start-up, because that is when the stored values are checked
        // and the messages are logged.
        SystemLog::Capture log;
        setup.awakeFromNibx();
        EXPECT_EQ(setup.value(c.key), Prefs::registeredDefaults().value(c.key));
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
        // The comparison is byte for byte: falling back to the default must neither replace the
        // odd value nor reformat the file.
        EXPECT_EQ(readFile(storePath()), file) << "the stored value stays until the setting changes";
    }
}

// Every key of the table: a list where a single value belongs reads as the default.
TEST_F(SetupTest, AValueOfTheWrongTypeReadsAsTheDefaultForEveryKey) {
    // The loop runs over the preferences table itself, so a setting added there is covered without
    // a change here.
    DefaultsStore store(storePath());
    for (const Prefs::Preference& p : Prefs::preferences())
        store.setObject(p.key, QVariantList{1});
    Prefs setup(store);
    SystemLog::Capture log;
    setup.awakeFromNibx();
    for (const Prefs::Preference& p : Prefs::preferences()) {
        EXPECT_EQ(setup.value(p.key), p.defaultValue) << p.key.toStdString();
        // The key has to appear in the log as well, so a fallback without any message fails.
        EXPECT_TRUE(log.contains(p.key)) << p.key.toStdString();
    }
    // The loop compares stored forms; this checks the colour decoded from that form.
    EXPECT_EQ(setup.lightLEDColor(), QColor(255, 0, 0));
}

// An age limit past what an int holds once wrapped to a negative one, which hid every message.
TEST_F(SetupTest, AnAgeLimitTooLargeForTheFieldHidesNothingNew) {
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    QFile out(storePath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Both entries are needed: the age limit under test and the switch that puts the age filter to
    // use.
    out.write("{\"DontShowOlder\": true, \"OlderHours\": 2147483648}");
    out.close();
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    EXPECT_TRUE(setup.dontShowOlder());
    EXPECT_EQ(setup.olderHours(), 72);
    Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(3, 0), Qt::UTC));  // 12:00 in UTC+9
    // With the fallback of 72 hours the limit is 15 December 12:00. A message one hour old is
    // kept, and one dated a minute before the limit counts as old.
    EXPECT_FALSE(setup.isOlderThan(QStringLiteral("12/18 11:00")));
    EXPECT_TRUE(setup.isOlderThan(QStringLiteral("12/15 11:59")));
    // The fixed time is set through static calls and outlives the test object, so it must be
    // undone for the tests that follow. No ASSERT may stand between setting and resetting it: a
    // failing one returns at once and skips the reset.
    Clock::reset();
}

// The setters bring a value into the range the next start accepts.
TEST_F(SetupTest, SettersKeepValuesInsideTheirRange) {
    struct Case {
        const char* key;
        std::function<void(Prefs&)> set;
        QVariant expected;
    };
    // A number below its range goes to the nearest allowed one: -5 hours becomes 0 and 0 modules
    // become 1. Volume 1.5 comes down to 1.0. NaN has no nearest bound, as every ordering
    // comparison with it is false, so it gives the default 0.5.
    const QList<Case> cases = {
        {"OlderHours", [](Prefs& s) { s.setOlderHours(-5); }, qint64(0)},
        {"LEDModuleCount", [](Prefs& s) { s.setModuleCount(0); }, qint64(1)},
        {"ScrollSpeed", [](Prefs& s) { s.setScrollSpeed(-1); }, qint64(0)},
        {"PlaySoundVolume", [](Prefs& s) { s.setPlaySoundVolume(1.5); }, 1.0},
        {"PlaySoundVolume", [](Prefs& s) { s.setPlaySoundVolume(std::nan("")); }, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The file is kept from row to row. The NaN row therefore starts with the 1.0 stored by
        // the row before, which shows that 0.5 is the default and not simply the previous value
        // left alone.
        DefaultsStore store(storePath());
        Prefs setup(store);
        setup.awakeFromNibx();
        c.set(setup);
        // The field and the store must agree on the corrected value. If only the field were
        // corrected, the next start would find a number it refuses.
        EXPECT_EQ(setup.value(c.key), c.expected);
        EXPECT_EQ(store.object(c.key), c.expected);
    }
}

TEST_F(SetupTest, NarrowFontAsksForTheGlyphExpansion) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    // The spy has to be connected before the setter is called, since a signal sent earlier is not
    // recorded. Start-up is not needed for this signal.
    QSignalSpy spy(&setup, &Prefs::expansionChanged);
    setup.setUseNarrowFont(true);
    setup.setUseNarrowFont(false);
    ASSERT_EQ(spy.size(), 2);
    // Switching the narrow font on asks for an expansion of -0.2; switching it off sends 0.0,
    // which undoes it.
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), -0.2);
    EXPECT_DOUBLE_EQ(spy.at(1).at(0).toDouble(), 0.0);
}

TEST_F(SetupTest, KeywordsAreUpperCasedWhileTheStoreKeepsTheTyping) {
    {
        DefaultsStore store(storePath());
        Prefs setup(store);
        setup.awakeFromNibx();
        setup.setSkipCMWord1("pr");
        // Upper-casing can change the length of a text: the single letter ß becomes SS, so six
        // letters turn into seven. Code that handles keywords must not assume equal lengths.
        setup.setSkipCMWord(5, QStringLiteral("straße"));
        EXPECT_EQ(setup.skipCMWord1(), "PR");
        EXPECT_EQ(setup.skipCMWord(5), "STRASSE");
        // The store keeps what was typed, so the capitals exist only in the field.
        EXPECT_EQ(store.stringForKey("SkipCommercialWord1"), "pr");
    }
    // Also text put in the file by hand is upper-cased at start-up.
    DefaultsStore store(storePath());
    // Writing through the store goes past the setter, which leaves start-up as the only place
    // where this text can be upper-cased.
    store.setObject("SkipCommercialWord2", QStringLiteral("ad"));
    store.flush();
    Prefs again(store);
    again.awakeFromNibx();
    EXPECT_EQ(again.skipCMWord1(), "PR");
    EXPECT_EQ(again.skipCMWord2(), "AD");
    EXPECT_EQ(again.skipCMWord(5), "STRASSE");
    // Loading must not write the upper-cased form back over the typed one.
    EXPECT_EQ(store.stringForKey("SkipCommercialWord1"), "pr");
    EXPECT_EQ(store.stringForKey("SkipCommercialWord5"), QStringLiteral("straße"));

    SystemLog::Capture log;
    // Keywords are numbered 1 to 8. The numbers on either side are refused: nothing is stored,
    // reading 9 gives an empty text, and the attempt is logged with its index.
    again.setSkipCMWord(9, "X");
    again.setSkipCMWord(0, "X");
    EXPECT_EQ(again.skipCMWord(9), "");
    EXPECT_FALSE(store.hasWrittenValue("SkipCommercialWord9"));
    EXPECT_TRUE(log.contains("Setup::setSkipCMWord: index error 9"));
}

TEST_F(SetupTest, ColourComesBackExactly) {
    // The position of the entries matters, because the check below picks the extended-range colour
    // by index 6. New colours belong at the end. The list covers several colour models, a fully
    // transparent colour and an invalid one, each of which must keep its own form through the
    // file.
    const QList<QColor> colours = {
        QColor(255, 0, 0),
        QColor::fromRgba64(1, 2, 65534, 32769),  // 16-bit components no 8-bit value can carry
        QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f),
        QColor::fromHsvF(0.333f, 0.5f, 0.25f),
        QColor::fromHslF(0.9f, 0.1f, 0.7f, 0.01f),
        QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f),
        QColor::fromRgbF(1.5f, -0.25f, 0.3f),  // outside the 0..1 range
        QColor(0, 255, 0, 0),
        QColor(),
    };
    // Only an extended-range colour keeps a component above 1; else the out-of-range case tests nothing.
    ASSERT_GT(colours[6].redF(), 1.0f);
    for (const QColor& colour : colours) {
        // The name shows only 8 bits per component, so two different colours may print alike; the
        // streamed bytes make the trace unambiguous.
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString() + " " +
                     streamed(colour).toHex().toStdString());
        QFile::remove(storePath());
        {
            DefaultsStore store(storePath());
            Prefs setup(store);
            setup.awakeFromNibx();
            // Leaving the block destroys the first pair of objects, and the colour read below
            // comes from the file.
            setup.setLightLEDColor(colour);
        }
        DefaultsStore store(storePath());
        Prefs again(store);
        again.awakeFromNibx();
        const QColor back = again.lightLEDColor();
        EXPECT_EQ(back, colour);
        // == takes Rgb and ExtendedRgb for the same model; the stream form tells them apart.
        EXPECT_EQ(streamed(back), streamed(colour));
        // An invalid colour has to come back invalid, not as black. Its components mean nothing,
        // so they are compared only for valid colours.
        EXPECT_EQ(back.isValid(), colour.isValid());
        if (colour.isValid()) {
            // The floating-point components are compared without tolerance: storing must not round
            // them, not even to 16 bits.
            EXPECT_EQ(back.redF(), colour.redF());
            EXPECT_EQ(back.greenF(), colour.greenF());
            EXPECT_EQ(back.blueF(), colour.blueF());
            EXPECT_EQ(back.alphaF(), colour.alphaF());
            EXPECT_EQ(back.rgba64(), colour.rgba64());
        }
    }
}

TEST_F(SetupTest, UnreadableColourFallsBackToRedAndKeepsTheStoredValue) {
    // Three ways to be unreadable: text where bytes belong, bytes that form no colour, and bytes
    // of the right length with unusable content. QColor streams as 11 bytes, one for the model and
    // five 16-bit values, so checking the length alone would let the last one through.
    for (const QVariant& bad : {QVariant(QStringLiteral("red")), QVariant(QByteArray("\x09garbage")),
                                QVariant(QByteArray(11, '\x7f'))}) {
        DefaultsStore store(storePath());
        store.setObject("LightLEDColor", bad);
        Prefs setup(store);
        SystemLog::Capture log;
        setup.awakeFromNibx();
        EXPECT_EQ(setup.lightLEDColor(), QColor(255, 0, 0));
        EXPECT_TRUE(log.contains("Setup::awakeFromNibx: unreadable LightLEDColor"));
        // Falling back to red leaves the unreadable value in the store; start-up does not
        // overwrite it.
        EXPECT_EQ(store.object("LightLEDColor"), bad);
    }
}

TEST_F(SetupTest, LeadingTildeOfTheLogPathIsTheHomeFolder) {
    // The tilde stands for the home folder only when it is the whole path or is followed by a
    // slash. "~other" and a tilde further inside the path stay as written.
    EXPECT_EQ(Prefs::expandTilde("~"), home.path());
    EXPECT_EQ(Prefs::expandTilde("~/logs/book.txt"), home.path() + "/logs/book.txt");
    EXPECT_EQ(Prefs::expandTilde("~other/book.txt"), "~other/book.txt");
    EXPECT_EQ(Prefs::expandTilde("/var/~/book.txt"), "/var/~/book.txt");

    DefaultsStore store(storePath());
    // Put into the store directly, so the expansion seen here is the one done at start-up.
    store.setObject("LogFilePath", QStringLiteral("~/Documents/OrvantaRSS/Logbook.txt"));
    Prefs setup(store);
    setup.awakeFromNibx();
    EXPECT_EQ(setup.logFilePath(), home.path() + "/Documents/OrvantaRSS/Logbook.txt");

    setup.setLogFilePath("~/elsewhere.txt");
    EXPECT_EQ(setup.logFilePath(), home.path() + "/elsewhere.txt");
    // The field holds the full path while the store keeps the tilde, so the stored path still fits
    // when the home folder is elsewhere at the next start.
    EXPECT_EQ(store.stringForKey("LogFilePath"), "~/elsewhere.txt");
}

// The logbook is open as long as at least one of the four categories is on. The steps walk through
// this with overlapping switches and check the file after each change.
TEST_F(SetupTest, CategorySwitchesOpenAndCloseTheLogbook) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    // Connected after start-up, which opened nothing, so the count below covers just the switches
    // in this test.
    QSignalSpy opened(&setup.logbook(), &Logbook::openChanged);

    setup.setLogRSSRead(true);  // the OrvantaRSS folder is made on the way
    ASSERT_NE(setup.logFileHandle(), nullptr);
    EXPECT_TRUE(QFile::exists(defaultLogPath()));
    EXPECT_TRUE(store.boolForKey("LogRSSRead"));
    setup.logbook().writeLine("first\n");

    setup.setLogSystem(true);  // already open: the lines stay
    // The file is read while the logbook still has it open, so a written line has to be in the
    // file at once and not only after closing.
    EXPECT_EQ(readFile(defaultLogPath()), "first\n");

    setup.setLogRSSRead(false);  // another is still on
    EXPECT_NE(setup.logFileHandle(), nullptr);
    EXPECT_FALSE(store.boolForKey("LogRSSRead"));

    setup.closeLogFile();  // refused while LogSystem is on
    EXPECT_NE(setup.logFileHandle(), nullptr);

    setup.setLogSystem(false);  // the last one
    EXPECT_EQ(setup.logFileHandle(), nullptr);
    EXPECT_EQ(readFile(defaultLogPath()), "first\n");

    setup.setLogTimer(true);  // a new, empty logbook
    // Opening starts the file afresh: "first" was still there after the last close and is gone
    // now.
    EXPECT_EQ(readFile(defaultLogPath()), "");
    setup.setLogTimer(false);
    setup.setLogRSSDisp(true);
    setup.setLogRSSDisp(false);

    // Three openings and three closings, for LogRSSRead to LogSystem, for LogTimer and for
    // LogRSSDisp. Turning on a second category, turning off one of two and the refused close send
    // no signal.
    ASSERT_EQ(opened.size(), 6);
    EXPECT_TRUE(opened.at(0).at(0).toBool());
    EXPECT_FALSE(opened.at(1).at(0).toBool());
}

TEST_F(SetupTest, StartUpOpensTheLogbookWhenACategoryIsOnAndLogsTheMissingBoard) {
    {
        // The first run leaves two things behind: the category stored as on, and a logbook
        // containing a line.
        DefaultsStore store(storePath());
        Prefs setup(store);
        setup.awakeFromNibx();
        setup.setLogSystem(true);
        setup.logbook().writeLine("old run\n");
        // Termination closes the logbook even though its category is still on, unlike
        // closeLogFile, which is refused in that state.
        setup.applicationWillTerminate();
        EXPECT_EQ(setup.logFileHandle(), nullptr);
    }
    DefaultsStore store(storePath());
    Prefs setup(store);
    FakeLogbookWriter writer;
    // The writer must be set before start-up, because the line about the port is written during
    // awakeFromNibx.
    setup.setMsgList(&writer);
    setup.awakeFromNibx();
    EXPECT_TRUE(setup.logSystem());
    ASSERT_NE(setup.logFileHandle(), nullptr);
    // Opening at start-up empties the file as well: the line of the first run is gone.
    EXPECT_EQ(readFile(defaultLogPath()), "");
    // Exactly one line, saying that the serial port could not be opened.
    EXPECT_EQ(writer.lines(), QStringList{QStringLiteral("writeStringLog(シリアルポートのオープンに失敗)")});
    EXPECT_EQ(setup.ledSystem(), nullptr);
    setup.applicationWillTerminate();
    EXPECT_EQ(setup.logFileHandle(), nullptr);
}

TEST_F(SetupTest, AChangedLogPathIsUsedAtTheNextOpening) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    // Opens the logbook at the default path, before the path is changed.
    setup.setLogTimer(true);
    const QString moved = home.path() + "/moved.txt";
    setup.setLogFilePath(moved);
    // The open logbook keeps its file: the line lands in the old one, and the new path is not even
    // created yet.
    setup.logbook().writeLine("still here\n");
    EXPECT_EQ(readFile(defaultLogPath()), "still here\n");
    EXPECT_FALSE(QFile::exists(moved));
    // Switching the only active category off and on closes the logbook and opens it again, which
    // is when the new path is taken.
    setup.setLogTimer(false);
    setup.setLogTimer(true);
    EXPECT_TRUE(QFile::exists(moved));
}

TEST_F(SetupTest, ShowLogbookOpensOnlyAnExistingFile) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    // There is no URL before the logbook has been opened for the first time, as the file does not
    // exist yet.
    EXPECT_FALSE(setup.logFileUrl());
    setup.setLogRSSDisp(true);
    ASSERT_TRUE(setup.logFileUrl());
    EXPECT_EQ(*setup.logFileUrl(), QUrl::fromLocalFile(defaultLogPath()));
}

TEST_F(SetupTest, UnwritableLogPathLeavesTheLogbookClosed) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    // Under a plain file: no folder can be made there.
    QFile plain(home.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    setup.setLogFilePath(home.path() + "/plain/book.txt");
    SystemLog::Capture log;
    setup.setLogRSSRead(true);
    EXPECT_EQ(setup.logFileHandle(), nullptr);
    // A failed opening does not undo the choice: the category stays on and is stored, and only the
    // handle shows that nothing is being written.
    EXPECT_TRUE(setup.logRSSRead());
    EXPECT_TRUE(store.boolForKey("LogRSSRead"));
    EXPECT_TRUE(log.contains("Logbook::open:"));
}

// Keyword-level test: the title is already upper case.
TEST(SetupCommercial, KeywordOccurrence) {
    // U+0301 joins the letter before it, so this is two code units for one visible letter. Next to
    // the precomposed É it shows whether both spellings are treated alike.
    const QString e = QStringLiteral("E\u0301");  // É written with a combining accent
    struct Row {
        QString title;
        QString keyword;
        bool commercial;
    };
    const QList<Row> rows = {
        {"PR:新製品", "PR", true},
        {"【PR】セール", "PR", true},
        {"PRICE DOWN", "PR", false},  // a letter follows
        {"新製品 PR", "PR", false},   // nothing follows
        {"PR", "PR", false},
        {"PRICE PR:", "PR", false},  // only the first occurrence counts
        {"APR: NEWS", "PR", true},   // what comes before is not looked at
        {"PR2", "PR", true},
        {"PR-NEWS", "PR", true},
        {"PRａ", "PR", true},  // full-width letters are no letters of the C locale
        {"PRÉSIDENT", "PR", true},
        {QStringLiteral("PR") + e + "SIDENT", "PR", true},  // the same title decomposed
        {"CAFÉ!", "CAFÉ", true},
        {QStringLiteral("CAF") + e + "!", "CAFÉ", true},
        {"CAFÉ!", QStringLiteral("CAF") + e, true},
        {"CAFÉX", QStringLiteral("CAF") + e, false},
        {QStringLiteral("CAF") + e + "!", "CAFE", false},      // the E is part of É
        {QStringLiteral("CAF") + e + " CAFE!", "CAFE", true},  // so the first CAFE is the second
        {"pr: sale", "PR", false},                             // case-sensitive here
        {"PR: SALE", "", false},
        {"P", "PR", false},
        {"", "PR", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Prefs::isCommercialMessage(row.title, row.keyword), row.commercial)
            << row.title.toStdString() << " / " << row.keyword.toStdString();
}

TEST_F(SetupTest, CommercialTitlesByTheEightKeywords) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    // PR is among the default keywords and would match this title, so the false result is due to
    // the mode being off.
    EXPECT_FALSE(setup.isCommercialMessage("PR:新製品"));  // mode off

    setup.setSkipCMMode(true);
    setup.setSkipCMWord8("sale");
    // Titles are upper-cased before the comparison, as the keywords are: "cm放映中" matches CM, which
    // is followed by a character outside ASCII. "summer sale!" matches the eighth keyword, while
    // "wholesale" ends with it and "salesman" goes on with a letter.
    const QList<std::pair<QString, bool>> titles = {
        {"PR:新製品", true},    {"【PR】セール", true}, {"PRICE DOWN", false}, {"新製品 PR", false},
        {"pr: sale", true},     {"PRICE PR:", false},   {"Ad: new", true},     {"cm放映中", true},
        {"summer sale!", true}, {"wholesale", false},   {"salesman", false},   {"ニュース", false},
    };
    for (const auto& [title, commercial] : titles)
        EXPECT_EQ(setup.isCommercialMessage(title), commercial) << title.toStdString();
}

TEST_F(SetupTest, AgeFilterBoundary) {
    DefaultsStore store(storePath());
    Prefs setup(store);
    setup.awakeFromNibx();
    setup.setOlderHours(24);
    // 18 December 2026, 12:00 in UTC+9
    Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(3, 0), Qt::UTC));
    // The limit is 17 December 12:00 in UTC+9. A message exactly at the limit is still kept; one
    // minute earlier it is old. The text carries no year and is read as UTC+9 time.
    EXPECT_TRUE(setup.isOlderThan(QStringLiteral("12/17 11:59")));
    EXPECT_FALSE(setup.isOlderThan(QStringLiteral("12/17 12:00")));
    EXPECT_FALSE(setup.isOlderThan(QStringLiteral("12/18 11:00")));
    // A message without a usable date is never called old, so the filter cannot hide it for that
    // reason.
    EXPECT_FALSE(setup.isOlderThan(QString()));
    EXPECT_FALSE(setup.isOlderThan(QStringLiteral("not a date")));
    EXPECT_FALSE(setup.isOlderThan(std::optional<QDateTime>()));
    // The same limit given as a full date and time: 03:00 UTC is 12:00 in UTC+9, and one second
    // before it is already old.
    EXPECT_TRUE(setup.isOlderThan(QDateTime(QDate(2026, 12, 17), QTime(2, 59, 59), Qt::UTC)));
    EXPECT_FALSE(setup.isOlderThan(QDateTime(QDate(2026, 12, 17), QTime(3, 0), Qt::UTC)));

    // The new limit applies at once, without another start: 72 hours back from noon on the 18th is
    // noon on the 15th.
    setup.setOlderHours(72);
    EXPECT_FALSE(setup.isOlderThan(QStringLiteral("12/15 12:00")));
    EXPECT_TRUE(setup.isOlderThan(QStringLiteral("12/15 11:59")));
    Clock::reset();
}
