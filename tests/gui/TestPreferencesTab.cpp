/*
 * Drives the setup tab of a real main window through PreferencesController and checks that each
 * change reaches both the Setup object and the DefaultsStore beneath it. The fixture swaps ports,
 * board, sound output and URL opening for lambdas over its own members, and the dialog hook
 * records panels and alerts and supplies their answers. Most tests act on a widget found by name,
 * then read the value back from store, getter and control. Others go the opposite way, changing
 * Setup and expecting the widgets to follow. The hooks must be filled before the controller is
 * built, and awakeFromNibx() must run before a control is used.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <memory>

#include "WidgetsEnvironment.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PreferencesController.h"
#include "platform/DefaultsStore.h"
#include "platform/Localization.h"
#include "settings/Setup.h"
#include "support/TempHome.h"

// gtest's Test has a member named Setup; the class is named in full below.
using Prefs = ::Setup;

namespace {

// The keyed texts as the alerts show them: translated where a translation is installed.
QString text(const char* key) {
    return Localization::localizedString(key);
}

// Makes an empty file together with its parent folders, so "bells/low.oga" needs no separate step
// for "bells". A failed ASSERT leaves just this helper: the test is marked failed, but SetUp()
// runs on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Each test gets a fresh instance, so the store, the window and the recorded calls start anew and
// no test sees the settings of another.
class PreferencesTabTest : public ::testing::Test {
protected:
    // The log path has to be in the store before setup.awakeFromNibx(), and the sound files on
    // disk before the controller wakes, since the tests expect both to show from the start.
    void SetUp() override {
        ASSERT_TRUE(sounds.isValid());
        touch(sounds.filePath("chime.wav"));
        // A sound in a subfolder proves that the search goes deeper than the top level and that
        // the folder becomes part of the shown name.
        touch(sounds.filePath("bells/low.oga"));
        touch(sounds.filePath("readme.txt"));  // not a sound
        // Points the logbook into the temporary home. LogPathChooserAndShowLogbook relies on this
        // very folder and file name when it checks what the panel suggests.
        store.setObject(SetupKeys::LogFilePath, home.path() + QStringLiteral("/log/Logbook.txt"));
        setup.awakeFromNibx();

        PreferencesController::Hooks hooks;
        // The lambda reads the member when it is called, not now, so a test can append to ports
        // and see the longer list at the next reading. The board answer below works the same way.
        hooks.portNames = [this] { return ports; };
        hooks.comTest = [this] { return boardAnswers; };
        hooks.setBoardRotation = [this](bool on) { boardRotations.append(on); };
        hooks.soundFolders = {sounds.path()};
        // Nothing is heard: name and volume go to a list, where a test can check both the choice
        // and the loudness it was played with.
        hooks.playSound = [this](const QString& name, double volume) { played.append({name, volume}); };
        hooks.openUrl = [this](const QUrl& url) { opened.append(url); };
        prefs = std::make_unique<PreferencesController>(window, setup, store, hooks);
        prefs->awakeFromNibx();
    }

    // Looks a widget up by type and object name within the setup tab. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; a wrong name is therefore
    // reported, and the null pointer still goes back to the caller.
    template <class T>
    T* control(const QString& name) {
        T* found = window.tabControl<T>(MainWindow::SetupIdentifier, name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Acts as a user picking an entry. In Qt setCurrentIndex() does not emit activated(), which is
    // reserved for user choices, so the signal is sent by hand after the index is in place.
    void choose(const QString& popUp, int index) {
        auto* box = control<QComboBox>(popUp);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Acts as a user who enters a text and leaves the field. setText() goes past the validator's
    // filter on keystrokes, which lets the hours test feed in "-5" although the field would not
    // take it from a keyboard.
    void type(const QString& field, const QString& text) {
        auto* edit = control<QLineEdit>(field);
        edit->setText(text);
        emit edit->editingFinished();
    }

    // Declaration order is construction order: the store needs the home's path, Setup needs the
    // store, and the controller, built later in SetUp(), refers to window, setup and store and is
    // destroyed before them.
    TempHome home;
    QTemporaryDir sounds;
    DefaultsStore store{home.defaultsPath()};
    Prefs setup{store};
    MainWindow window;
    Dialogs::TestHook dialogs;
    std::unique_ptr<PreferencesController> prefs;

    // Three ports, so that a test can tell the first entry from the others and notice when a
    // fourth is added.
    QStringList ports{"ttyUSB0", "ttyUSB1", "ttyACM0"};
    bool boardAnswers = false;
    QList<bool> boardRotations;
    QList<std::pair<QString, double>> played;
    QList<QUrl> opened;
};

}  // namespace

TEST_F(PreferencesTabTest, FreshStartShowsTheDefaults) {
    EXPECT_EQ(control<QComboBox>("portNumber")->currentText(), "ttyUSB0");
    EXPECT_EQ(control<QComboBox>("scrollSpeed")->currentIndex(), 3);
    // Index 3 stands for four modules, because the entries begin at one module while the index
    // begins at zero.
    EXPECT_EQ(control<QComboBox>("moduleCount")->currentIndex(), 3);
    EXPECT_EQ(control<QComboBox>("brightness")->currentText(), "10");
    EXPECT_EQ(control<QLineEdit>("olderHours")->text(), "72");
    EXPECT_EQ(control<QLineEdit>("skipCMWord1")->text(), "PR");
    EXPECT_EQ(control<QLineEdit>("skipCMWord3")->text(), "CM");
    EXPECT_EQ(control<QLineEdit>("skipCMWord8")->text(), "");
    EXPECT_TRUE(control<QCheckBox>("useBitmapFont")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("dispProgress")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("virtualLED")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("isScroll")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("dispAuto")->isChecked());
    // The slider counts in hundredths of full volume, so 50 is a share of 0.5.
    EXPECT_EQ(control<QSlider>("playSoundVolume")->value(), 50);
    // This path comes from the value put into the store in SetUp(), so the field is compared with
    // the getter and not with a fixed text.
    EXPECT_EQ(control<QLineEdit>("logFilePath")->text(), setup.logFilePath());
    EXPECT_EQ(control<QLineEdit>("desigBrowser")->text(), "");
    // No logbook is open, so there is nothing to show.
    EXPECT_FALSE(control<QPushButton>("dispLogButton")->isEnabled());
}

// Each row ties a box name to its store key and its getter. The key often differs from the name,
// as with isScroll and "ScrollToMessage", so a mix-up between two boxes shows as a failure in that
// row.
TEST_F(PreferencesTabTest, EveryCheckBoxStoresItsStateThroughItsSetter) {
    const struct {
        const char* box;
        QString key;
        bool (Prefs::*get)() const;
    } rows[] = {
        {"reverse180", "Reverse180", &Prefs::reverse180},
        {"rotation", "RotationLeft90", &Prefs::rotation},
        {"useBitmapFont", "UseBitmapFont", &Prefs::useBitmapFont},
        {"useNarrowFont", "UseNarrowFont", &Prefs::useNarrowFont},
        {"dispProgress", "DispProgress", &Prefs::dispProgress},
        {"dispAuto", "DisplayAuto", &Prefs::dispAuto},
        {"isScroll", "ScrollToMessage", &Prefs::isScroll},
        {"virtualLED", "VirtualLED", &Prefs::virtualLED},
        {"dontShowOlder", "DontShowOlder", &Prefs::dontShowOlder},
        {"skipCMMode", "SkipCommercialMode", &Prefs::skipCMMode},
        {"playFinishSound", "PlayFinishSound", &Prefs::playFinishSound},
        {"playArrivalSound", "PlayArrivalSound", &Prefs::playArrivalSound},
        {"logRSSRead", "LogRSSRead", &Prefs::logRSSRead},
        {"logRSSDisp", "LogRSSDisp", &Prefs::logRSSDisp},
        {"logTimer", "LogTimer", &Prefs::logTimer},
        {"logSystem", "LogSystem", &Prefs::logSystem},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        auto* box = control<QCheckBox>(row.box);
        // click() does nothing on a disabled box. useNarrowFont is disabled while the bitmap font
        // is on, and the row before it has put that font back on after two clicks.
        box->setEnabled(true);
        // Two clicks test both directions and leave the setting as it was, so the rows do not
        // influence each other. The expected value is always the opposite of the one read just
        // before the click.
        for (int pass = 0; pass < 2; ++pass) {
            const bool before = (setup.*row.get)();
            box->click();
            EXPECT_EQ((setup.*row.get)(), !before);
            // Asks for a written key as well as the right value: a getter falling back on a
            // default could give the expected answer without anything having been stored.
            EXPECT_TRUE(store.hasWrittenValue(row.key));
            EXPECT_EQ(store.boolForKey(row.key), !before);
            EXPECT_EQ(box->isChecked(), !before);
        }
    }
    // The driver hears of each rotation change.
    EXPECT_EQ(boardRotations, (QList<bool>{true, false}));
}

// Takes both ends of each list, where a shift by one would show. For the module count, index 0 is
// stored as 1 and index 7 as 8; the other two store the index unchanged.
TEST_F(PreferencesTabTest, PopUpsStoreTheirIndexAndTheModuleCountOneMore) {
    const struct {
        const char* popUp;
        int index;
        QString key;
        int stored;
    } rows[] = {
        {"scrollSpeed", 0, "ScrollSpeed", 0},    {"scrollSpeed", 9, "ScrollSpeed", 9},
        {"moduleCount", 0, "LEDModuleCount", 1}, {"moduleCount", 7, "LEDModuleCount", 8},
        {"brightness", 0, "LEDBrightness", 0},   {"brightness", 10, "LEDBrightness", 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.popUp) + " " + std::to_string(row.index));
        choose(row.popUp, row.index);
        EXPECT_EQ(store.integerForKey(row.key), row.stored);
        EXPECT_EQ(setup.value(row.key).toInt(), row.stored);
        // Storing a value also refreshes the controls, so this makes sure that the way back,
        // stored 8 to index 7 for instance, undoes the shift and does not move the selection.
        EXPECT_EQ(control<QComboBox>(row.popUp)->currentIndex(), row.index);
    }
    // Brightness runs from 0 to 10 inclusive, which makes eleven entries, and text and index are
    // the same number.
    EXPECT_EQ(control<QComboBox>("brightness")->count(), 11);
}

// The upper case is applied on reading, not on writing: "word1" stays as it is in the store, while
// the getter and the field both give "WORD1". Keyword numbers start at 1.
TEST_F(PreferencesTabTest, KeywordsAreStoredAsTypedAndShownInUpperCase) {
    for (int n = 1; n <= Prefs::keywordCount; ++n) {
        const QString name = QStringLiteral("skipCMWord%1").arg(n);
        const QString typed = QStringLiteral("word%1").arg(n);
        type(name, typed);
        EXPECT_EQ(store.stringForKey(SetupKeys::skipCommercialWord(n)), typed);
        EXPECT_EQ(setup.skipCMWord(n), typed.toUpper());
        EXPECT_EQ(control<QLineEdit>(name)->text(), typed.toUpper());
    }
    // Leaving a field untouched does not write its key over.
    store.removeObject(SetupKeys::skipCommercialWord(2));
    // The signal also comes when a user merely tabs through the fields. If that wrote the key,
    // values nobody had chosen would end up in the store, so an unchanged text has to be
    // recognised.
    emit control<QLineEdit>("skipCMWord2")->editingFinished();
    EXPECT_FALSE(store.hasWrittenValue(SetupKeys::skipCommercialWord(2)));
}

// The hours field shows the hours in force; a negative limit is none at all.
TEST_F(PreferencesTabTest, OlderHoursFieldStoresItsNumberAndNegativeAsZero) {
    const struct {
        const char* typed;
        qint64 stored;
        // Three results per input: number stored, number in force, text shown. "-5" becomes 0 and
        // " 12 " loses its blanks. The last row leaves 12 in force, and the checks after the loop
        // build on that.
        const char* shown;
    } rows[] = {{"48", 48, "48"}, {"-5", 0, "0"}, {"0", 0, "0"}, {" 12 ", 12, "12"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        type("olderHours", row.typed);
        EXPECT_EQ(store.integerForKey(SetupKeys::OlderHours), row.stored);
        EXPECT_EQ(setup.olderHours(), row.stored);
        EXPECT_EQ(control<QLineEdit>("olderHours")->text(), row.shown);
    }
    // Text that is no number leaves the limit alone and shows it again.
    type("olderHours", "abc");
    EXPECT_EQ(setup.olderHours(), 12);
    EXPECT_EQ(control<QLineEdit>("olderHours")->text(), "12");
    // Emptied and left, it shows the limit in force again.
    auto* field = control<QLineEdit>("olderHours");
    field->setText(QString());
    // QLineEdit can hold back editingFinished while its validator does not accept the text, so the
    // empty field is tested with the focus event itself. It goes straight to the field, which
    // needs no real focus for this.
    QFocusEvent leave(QEvent::FocusOut);
    QCoreApplication::sendEvent(field, &leave);
    EXPECT_EQ(field->text(), "12");
    // The field itself refuses the minus sign.
    int pos = 0;
    // validate() takes text and position by reference and may change them, hence the two named
    // variables. Invalid, unlike Intermediate, means that the keystroke itself is turned away.
    QString minus = QStringLiteral("-5");
    EXPECT_EQ(control<QLineEdit>("olderHours")->validator()->validate(minus, pos), QValidator::Invalid);
}

// The order of clicks matters: the narrow box can be clicked only after the bitmap font is off.
// Its state must outlast being disabled, so that switching the bitmap font off again brings the
// earlier choice back.
TEST_F(PreferencesTabTest, NarrowFontBoxIsEnabledOnlyWhileTheBitmapFontIsOff) {
    auto* narrow = control<QCheckBox>("useNarrowFont");
    auto* bitmap = control<QCheckBox>("useBitmapFont");
    EXPECT_FALSE(narrow->isEnabled());

    bitmap->click();  // off
    EXPECT_TRUE(narrow->isEnabled());
    narrow->click();
    EXPECT_TRUE(setup.useNarrowFont());

    bitmap->click();  // on again: disabled, but the state stays
    EXPECT_FALSE(narrow->isEnabled());
    EXPECT_TRUE(narrow->isChecked());
    EXPECT_TRUE(setup.useNarrowFont());
}

TEST_F(PreferencesTabTest, SoundPopUpsListTheSoundFolderAndPlayTheChoice) {
    auto* finish = control<QComboBox>("finishSoundName");
    auto* arrival = control<QComboBox>("arrivalSoundName");
    QStringList items;
    for (int i = 0; i < finish->count(); ++i)
        items.append(finish->itemText(i));
    // Names are relative to the sound folder, without extension and in sorted order. readme.txt is
    // missing because its type is not one of the sounds.
    EXPECT_EQ(items, (QStringList{"bells/low", "chime"}));
    EXPECT_EQ(arrival->count(), 2);
    // The default names are not in this folder: nothing is selected.
    EXPECT_EQ(finish->currentIndex(), -1);

    // Disabled while its sound is off, but a choice still plays.
    EXPECT_FALSE(finish->isEnabled());
    // Sets a volume that differs from the default 50, so the 0.3 checked below shows that the
    // current setting was handed to the player.
    control<QSlider>("playSoundVolume")->setValue(30);
    choose("finishSoundName", 1);
    EXPECT_EQ(setup.finishSoundName(), "chime");
    EXPECT_EQ(store.stringForKey(SetupKeys::FinishSoundName), "chime");
    choose("arrivalSoundName", 0);
    EXPECT_EQ(setup.arrivalSoundName(), "bells/low");
    // Exactly two plays for two choices: moving the volume slider beforehand played nothing. As an
    // ASSERT it also guards the indexing that follows.
    ASSERT_EQ(played.size(), 2);
    EXPECT_EQ(played[0].first, "chime");
    EXPECT_DOUBLE_EQ(played[0].second, 0.3);
    EXPECT_EQ(played[1].first, "bells/low");

    // Each pop-up follows its own box: switching the arrival sound on must leave the finish list
    // disabled.
    control<QCheckBox>("playArrivalSound")->click();
    EXPECT_TRUE(arrival->isEnabled());
    EXPECT_FALSE(finish->isEnabled());
}

// A change made without dragging, such as a key press, is stored at once as value divided by 100.
// During a drag the store has to wait, or each step on the way would be written.
TEST_F(PreferencesTabTest, VolumeSliderStoresItsShareWhenLetGo) {
    auto* slider = control<QSlider>("playSoundVolume");
    slider->setValue(80);
    EXPECT_DOUBLE_EQ(setup.playSoundVolume(), 0.8);
    EXPECT_DOUBLE_EQ(store.floatForKey(SetupKeys::PlaySoundVolume), 0.8);

    slider->setSliderDown(true);
    // The slider already stands at 20 here while Setup still gives 0.8; 0.2 arrives only with the
    // release below.
    slider->setValue(20);
    EXPECT_DOUBLE_EQ(setup.playSoundVolume(), 0.8);  // still dragging
    slider->setSliderDown(false);
    emit slider->sliderReleased();
    EXPECT_DOUBLE_EQ(setup.playSoundVolume(), 0.2);
}

TEST_F(PreferencesTabTest, ColourButtonAsksTheChooserAndShowsTheColour) {
    auto* button = control<QPushButton>("lightLEDColor");
    // Renders the button's icon anew at each call and reads its centre pixel, so a frame around
    // the swatch cannot disturb the comparison.
    const auto swatchColour = [button] {
        const QImage image = button->icon().pixmap(button->iconSize()).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_EQ(swatchColour(), QColor(Qt::red));

    // The queued answer serves a single panel. The second click further down finds none waiting,
    // which counts as cancelling, and the colour has to stay.
    dialogs.chooseNextColor(QColor(0, 200, 40));
    button->click();
    EXPECT_EQ(dialogs.colorPanels, 1);
    EXPECT_EQ(setup.lightLEDColor(), QColor(0, 200, 40));
    EXPECT_TRUE(store.hasWrittenValue(SetupKeys::LightLEDColor));
    EXPECT_EQ(swatchColour(), QColor(0, 200, 40));

    button->click();  // cancelled
    EXPECT_EQ(setup.lightLEDColor(), QColor(0, 200, 40));
}

// The windows' language is stored for the next start; what is stored shows when the tab is built.
TEST_F(PreferencesTabTest, LanguageChoiceIsStoredForTheNextStart) {
    EXPECT_EQ(control<QComboBox>("languageChoice")->currentIndex(), 0) << "the system's language";
    // Index 0 comes last on purpose: it has to replace a language stored before it, not just match
    // the state of a fresh store.
    for (const auto& [index, stored] : {std::pair{2, "en"}, std::pair{1, "ja"}, std::pair{0, ""}}) {
        choose("languageChoice", index);
        // The choice is read through a second store opened on the same file, so it must have
        // reached the disk, where the next start will look for it.
        store.flush();
        EXPECT_EQ(DefaultsStore(home.defaultsPath()).stringForKey(Localization::LanguageKey),
                  QString::fromLatin1(stored));
    }
    choose("languageChoice", 2);
    // The old controller has to go first; otherwise moving the pop-up to 0 could be taken as a
    // change. The new one then finds a wrong index in the window and must correct it to 2 from the
    // store.
    prefs.reset();
    control<QComboBox>("languageChoice")->setCurrentIndex(0);
    prefs = std::make_unique<PreferencesController>(window, setup, store);
    prefs->awakeFromNibx();
    EXPECT_EQ(control<QComboBox>("languageChoice")->currentIndex(), 2);
}

TEST_F(PreferencesTabTest, BrowserChooserAndDefaultButton) {
    auto* field = control<QLineEdit>("desigBrowser");
    // Answers the first panel only, so the second click on the same button plays a cancelled
    // choice, which must keep the path.
    dialogs.chooseNextFile(QStringLiteral("/usr/share/applications/browser.desktop"));
    control<QPushButton>("selectBrowserButton")->click();
    ASSERT_EQ(dialogs.filePanels.size(), 1);
    EXPECT_EQ(dialogs.filePanels[0].title, "指定ブラウザの選択");
    EXPECT_EQ(dialogs.filePanels[0].prompt, "選択");
    EXPECT_EQ(setup.desigBrowser(), "/usr/share/applications/browser.desktop");
    EXPECT_EQ(store.stringForKey(SetupKeys::DesignateBrowser), setup.desigBrowser());
    EXPECT_EQ(field->text(), setup.desigBrowser());

    control<QPushButton>("selectBrowserButton")->click();  // cancelled
    EXPECT_EQ(setup.desigBrowser(), "/usr/share/applications/browser.desktop");

    // Works without a panel and has to reach getter, store and field alike.
    control<QPushButton>("defaultBrowserButton")->click();
    EXPECT_EQ(setup.desigBrowser(), "");
    EXPECT_EQ(store.stringForKey(SetupKeys::DesignateBrowser), "");
    EXPECT_EQ(field->text(), "");
}

TEST_F(PreferencesTabTest, LogPathChooserAndShowLogbook) {
    const QString newPath = home.path() + QStringLiteral("/elsewhere/Activity.txt");
    dialogs.chooseNextFile(newPath);
    control<QPushButton>("logFilePathButton")->click();
    ASSERT_EQ(dialogs.filePanels.size(), 1);
    EXPECT_EQ(dialogs.filePanels[0].title, text("TitleSetLogFile"));
    EXPECT_EQ(dialogs.filePanels[0].prompt, text("Setup"));
    // The panel starts where the current log lies: the path from SetUp() is split into its folder
    // and its file name.
    EXPECT_EQ(dialogs.filePanels[0].directory, home.path() + QStringLiteral("/log"));
    EXPECT_EQ(dialogs.filePanels[0].suggestedName, "Logbook.txt");
    EXPECT_EQ(setup.logFilePath(), newPath);
    EXPECT_EQ(control<QLineEdit>("logFilePath")->text(), newPath);

    auto* show = control<QPushButton>("dispLogButton");
    // Switching on a log category opens the logbook, and that enables the button. The new path was
    // chosen before, so the file opened here is the new one.
    control<QCheckBox>("logSystem")->click();
    ASSERT_TRUE(show->isEnabled());
    show->click();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(newPath)}));

    // Another category keeps it open; the last one off closes it.
    control<QCheckBox>("logTimer")->click();
    control<QCheckBox>("logSystem")->click();
    EXPECT_TRUE(show->isEnabled());
    control<QCheckBox>("logTimer")->click();
    EXPECT_FALSE(show->isEnabled());
}

TEST_F(PreferencesTabTest, CommunicationTestAlerts) {
    auto* button = control<QPushButton>("comPortTestButton");
    // The flag is read at the moment of the click, so one button gives a success and then a
    // failure, and the alerts are recorded in that order.
    boardAnswers = true;
    button->click();
    boardAnswers = false;
    button->click();
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts[0].messageText, text("Communication test to LED board is succeed."));
    EXPECT_EQ(dialogs.alerts[0].kind, Dialogs::Kind::Information);
    EXPECT_EQ(dialogs.alerts[0].informativeText, "");
    EXPECT_EQ(dialogs.alerts[0].defaultButton, text("Understand"));
    EXPECT_EQ(dialogs.alerts[0].secondButton, "");
    EXPECT_EQ(dialogs.alerts[1].messageText, text("Communication test to LED board is failed."));
    EXPECT_EQ(dialogs.alerts[1].kind, Dialogs::Kind::Warning);
    EXPECT_EQ(dialogs.alerts[1].informativeText,
              text("Confirm LED board power and connection, port setting and farmware version."));
}

TEST_F(PreferencesTabTest, WithoutABoardTheTestFailsAndTheChosenPortIsKeptForTheNextStart) {
    PreferencesController::Hooks hooks;
    // Only the port list is set. The hook for the board test stays empty, and the controller must
    // report that as a failed test instead of calling it.
    hooks.portNames = [] { return QStringList{"ttyUSB0", "ttyUSB1"}; };
    MainWindow other;
    PreferencesController bare(other, setup, store, hooks);
    bare.awakeFromNibx();
    bare.actComPortTest();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, text("Communication test to LED board is failed."));

    // The ports are listed although no board answered. Without a board the choice is stored even
    // though nothing answers there, so a user whose board is on another port can correct it.
    auto* ports = other.tabControl<QComboBox>(MainWindow::SetupIdentifier, "portNumber");
    ASSERT_EQ(ports->count(), 2);
    // choose() works on the fixture's window, so the same two steps are written out here for the
    // second one.
    ports->setCurrentIndex(1);
    emit ports->activated(1);
    EXPECT_EQ(ports->currentIndex(), 1);
    EXPECT_EQ(store.integerForKey(SetupKeys::ComPortNumber), 1);
}

// Changing the list behind the hook shows nothing by itself: the count stays 3 while another tab
// is open and becomes 4 on the return. The selected port keeps its place, since the new one is
// added at the end.
TEST_F(PreferencesTabTest, PortListIsReadAgainWhenTheTabIsOpened) {
    ports.append(QStringLiteral("ttyUSB2"));
    window.selectTab(MainWindow::ListIdentifier);
    EXPECT_EQ(control<QComboBox>("portNumber")->count(), 3);
    window.selectTab(MainWindow::SetupIdentifier);
    auto* popUp = control<QComboBox>("portNumber");
    ASSERT_EQ(popUp->count(), 4);
    EXPECT_EQ(popUp->itemText(3), "ttyUSB2");
    EXPECT_EQ(popUp->currentIndex(), 0);
}

TEST_F(PreferencesTabTest, DefaultPortListComesFromTheSerialDevices) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("board"));
    // A link to /dev/null stands in for a serial device, so no hardware is needed. The expected
    // name is that of the link, "board", not that of its target.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    const QByteArray saved = qgetenv("ORVANTA_SERIAL_PORTS");
    qputenv("ORVANTA_SERIAL_PORTS", link.toLocal8Bit());
    const QStringList names = PreferencesController::serialPortNames();
    // The environment belongs to the whole process, so it is written back before the ASSERT, which
    // could leave the test early.
    qputenv("ORVANTA_SERIAL_PORTS", saved);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), "board");
}

// A value changed elsewhere (a timer, another window) shows in the tab at once.
TEST_F(PreferencesTabTest, StoreChangesShowInTheControlsAtOnce) {
    setup.setScrollSpeed(7);
    EXPECT_EQ(control<QComboBox>("scrollSpeed")->currentIndex(), 7);
    // Two modules are shown at index 1, the same shift by one as in the pop-up test, reached from
    // the other side.
    setup.setModuleCount(2);
    EXPECT_EQ(control<QComboBox>("moduleCount")->currentIndex(), 1);
    setup.setDispAuto(true);
    EXPECT_TRUE(control<QCheckBox>("dispAuto")->isChecked());
    setup.setUseBitmapFont(false);
    EXPECT_FALSE(control<QCheckBox>("useBitmapFont")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("useNarrowFont")->isEnabled());
    setup.setSkipCMWord(5, QStringLiteral("ad"));
    EXPECT_EQ(control<QLineEdit>("skipCMWord5")->text(), "AD");
    setup.setOlderHours(24);
    EXPECT_EQ(control<QLineEdit>("olderHours")->text(), "24");
    setup.setPlaySoundVolume(0.25);
    EXPECT_EQ(control<QSlider>("playSoundVolume")->value(), 25);
    EXPECT_DOUBLE_EQ(setup.playSoundVolume(), 0.25);  // showing it stored nothing back
    // The list is enabled only while its sound is on, so the switch is set before the name.
    setup.setPlayFinishSound(true);
    setup.setFinishSoundName(QStringLiteral("bells/low"));
    EXPECT_TRUE(control<QComboBox>("finishSoundName")->isEnabled());
    EXPECT_EQ(control<QComboBox>("finishSoundName")->currentText(), "bells/low");
    setup.setDesigBrowser(QStringLiteral("/usr/bin/true"));
    EXPECT_EQ(control<QLineEdit>("desigBrowser")->text(), "/usr/bin/true");
    setup.setLightLEDColor(Qt::yellow);
    // The tool tip carries the colour as text, "#ffff00" for yellow, which spares reading pixels
    // here.
    EXPECT_EQ(control<QPushButton>("lightLEDColor")->toolTip(), QColor(Qt::yellow).name());
    // Sounds play when a user picks one. Showing a name that was set elsewhere must stay silent.
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(PreferencesTabTest, PreferencesCommandShowsTheSetupTab) {
    // Begins in the worst state, another tab selected and the window hidden, so the command has to
    // do both: show the window and switch the tab.
    window.selectTab(MainWindow::ListIdentifier);
    window.hide();
    emit window.preferencesRequested();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.selectedTabIdentifier(), MainWindow::SetupIdentifier);

    // What a user sees, kept beside the other window pictures.
    const QString dir = QStringLiteral(ORVANTA_BINARY_DIR) + QStringLiteral("/screenshots");
    // save() does not create folders, so the path is made first. The events are then processed to
    // let layout and painting settle before the picture is taken.
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/preferences-tab.png")));
}
