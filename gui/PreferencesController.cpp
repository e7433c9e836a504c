/*
 * Keeps the controls of the setup tab and the Setup object in step, in both directions. A user's
 * change goes from the control's signal to a setter of Setup; a change in the store comes back
 * through valueChanged to renewKey, which updates the controls belonging to that key. Tables
 * describe the check boxes and popups that need no more than a getter and a setter, and the
 * remaining controls have code of their own. The constructor fills in unset hooks and connects the
 * controls; awakeFromNibx must follow once to fill the sound popups and show the stored values.
 */
#include "gui/PreferencesController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>
#include <iterator>

#include "board/CocoaSerialPort.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "platform/DefaultsStore.h"
#include "platform/Localization.h"
#include "platform/SerialDevice.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

// The check boxes that only pass their state to a setter.
struct CheckRow {
    // The object name of the check box in the setup page; control() looks it up by this text.
    const char* name;
    // Refers to the SetupKeys string and does not copy it. renewKey compares it with the key that
    // changed.
    const QString& key;
    bool (Setup::*get)() const;
    void (Setup::*set)(bool);
};

// A new plain check box needs a row here and a box of that name in the page; connecting and
// renewing follow from the table. Rows for useBitmapFont and the two sounds also have a branch in
// renewKey, because other controls depend on them.
const CheckRow checkRows[] = {
    {"reverse180", SetupKeys::Reverse180, &Setup::reverse180, &Setup::setReverse180},
    {"logRSSRead", SetupKeys::LogRSSRead, &Setup::logRSSRead, &Setup::setLogRSSRead},
    {"logRSSDisp", SetupKeys::LogRSSDisp, &Setup::logRSSDisp, &Setup::setLogRSSDisp},
    {"logTimer", SetupKeys::LogTimer, &Setup::logTimer, &Setup::setLogTimer},
    {"logSystem", SetupKeys::LogSystem, &Setup::logSystem, &Setup::setLogSystem},
    {"dispAuto", SetupKeys::DisplayAuto, &Setup::dispAuto, &Setup::setDispAuto},
    {"isScroll", SetupKeys::ScrollToMessage, &Setup::isScroll, &Setup::setIsScroll},
    {"useNarrowFont", SetupKeys::UseNarrowFont, &Setup::useNarrowFont, &Setup::setUseNarrowFont},
    {"dontShowOlder", SetupKeys::DontShowOlder, &Setup::dontShowOlder, &Setup::setDontShowOlder},
    {"useBitmapFont", SetupKeys::UseBitmapFont, &Setup::useBitmapFont, &Setup::setUseBitmapFont},
    {"dispProgress", SetupKeys::DispProgress, &Setup::dispProgress, &Setup::setDispProgress},
    {"skipCMMode", SetupKeys::SkipCommercialMode, &Setup::skipCMMode, &Setup::setSkipCMMode},
    {"playFinishSound", SetupKeys::PlayFinishSound, &Setup::playFinishSound, &Setup::setPlayFinishSound},
    {"playArrivalSound", SetupKeys::PlayArrivalSound, &Setup::playArrivalSound, &Setup::setPlayArrivalSound},
    {"rotation", SetupKeys::RotationLeft90, &Setup::rotation, &Setup::setRotation},
    {"virtualLED", SetupKeys::VirtualLED, &Setup::virtualLED, &Setup::setVirtualLED},
};

// The popups whose item index is the stored value less an offset.
struct PopUpRow {
    const char* name;
    const QString& key;
    int (Setup::*get)() const;
    void (Setup::*set)(int);
    // Index plus offset is the stored value. With an offset of 1, the first item stores 1 and a
    // stored 4 shows the item at index 3.
    int offset;
};

// The items in the form must stand in the order of the stored values without gaps, since nothing
// but the index is used.
const PopUpRow popUpRows[] = {
    {"scrollSpeed", SetupKeys::ScrollSpeed, &Setup::scrollSpeed, &Setup::setScrollSpeed, 0},
    {"moduleCount", SetupKeys::LEDModuleCount, &Setup::moduleCount, &Setup::setModuleCount, 1},
    {"brightness", SetupKeys::LEDBrightness, &Setup::brightness, &Setup::setBrightness, 0},
};

constexpr int volumeSteps = 100;  // the slider's maximum in the form

QString keywordName(int number) {
    return QStringLiteral("skipCMWord%1").arg(number);
}

}  // namespace

PreferencesController::PreferencesController(MainWindow& window, Setup& setup, DefaultsStore& store,
                                             Hooks hooks, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_setup(setup),
      m_store(store),
      m_hooks(std::move(hooks)),
      m_page(window.tabPage(MainWindow::SetupIdentifier)) {
    // Unset hooks get the platform's own services here, before a control can call them, because
    // the code below uses these four without a test. comTest and setBoardRotation get no default
    // and are tested where they are called.
    if (!m_hooks.portNames)
        m_hooks.portNames = &PreferencesController::serialPortNames;
    if (m_hooks.soundFolders.isEmpty())
        m_hooks.soundFolders = SoundPlayer::soundFolders();
    if (!m_hooks.playSound)
        m_hooks.playSound = [](const QString& name, double volume) { SoundPlayer::play(name, volume); };
    if (!m_hooks.openUrl)
        m_hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connectControls();
    // Queued when another thread changed the store; Setup's field is set before the key is written.
    connect(&store, &DefaultsStore::valueChanged, this, &PreferencesController::renewKey);
    connect(&window, &MainWindow::preferencesRequested, this, &PreferencesController::actPreferences);
    // A board plugged in since start-up shows up the next time the tab is opened.
    connect(&window, &MainWindow::tabChanged, this, [this](const QString& identifier) {
        if (identifier == MainWindow::SetupIdentifier)
            renewPorts();
    });
}

PreferencesController::~PreferencesController() = default;

template <class T>
T* PreferencesController::control(const char* name) const {
    // The page must hold a widget of this name and type. Callers use the result directly, and the
    // assertion speaks up in debug builds alone.
    T* found = m_page->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(found != nullptr);
    return found;
}

// A port is chosen by its position in this list, and that position is what setPortNumber receives,
// so the order carries meaning.
QStringList PreferencesController::serialPortNames() {
    QStringList names;
    for (const QByteArray& path : SerialDevice::listPorts(SerialDevice::Kind::RS232))
        names.append(CocoaSerialPort::portNameWithPath(QString::fromUtf8(path)));
    return names;
}

void PreferencesController::connectControls() {
    // clicked and activated report the user's actions and not changes made from code, so the
    // values set by renewKey do not come back as new input. The row number is captured by value
    // because the loop variable is gone when the signal arrives.
    for (int i = 0; i < int(std::size(checkRows)); ++i)
        connect(control<QCheckBox>(checkRows[i].name), &QCheckBox::clicked, this,
                [this, i](bool on) { actCheck(i, on); });
    for (int i = 0; i < int(std::size(popUpRows)); ++i)
        connect(control<QComboBox>(popUpRows[i].name), &QComboBox::activated, this,
                [this, i](int index) { actPopUp(i, index); });
    connect(control<QComboBox>("portNumber"), &QComboBox::activated, this,
            &PreferencesController::actPortNumber);
    connect(control<QPushButton>("comPortTestButton"), &QPushButton::clicked, this,
            &PreferencesController::actComPortTest);

    auto* hours = control<QLineEdit>("olderHours");
    connect(hours, &QLineEdit::editingFinished, this, [this, hours] {
        bool ok = false;
        const int value = hours->text().trimmed().toInt(&ok);
        // Text that is not a number is replaced by the stored limit, so the field does not go on
        // showing something that is not in force.
        if (ok)
            m_setup.setOlderHours(value);
        else
            renewKey(SetupKeys::OlderHours);
    });
    // A field left empty or half typed reports nothing; it shows the limit in force again.
    hours->installEventFilter(this);
    // The fields are numbered from 1 up to and including keywordCount, in step with the numbers
    // Setup uses. Their names are put together at run time, so they are looked up directly and not
    // through control().
    for (int n = 1; n <= Setup::keywordCount; ++n) {
        auto* field = m_page->findChild<QLineEdit*>(keywordName(n));
        connect(field, &QLineEdit::editingFinished, this, [this, field, n] {
            // Leaving the field without a change stores nothing.
            if (field->text() != m_setup.skipCMWord(n))
                m_setup.setSkipCMWord(n, field->text());
        });
    }

    connect(control<QPushButton>("lightLEDColor"), &QPushButton::clicked, this,
            &PreferencesController::actLightLEDColor);
    connect(control<QComboBox>("finishSoundName"), &QComboBox::activated, this,
            &PreferencesController::actFinishSoundNamePopUp);
    connect(control<QComboBox>("arrivalSoundName"), &QComboBox::activated, this,
            &PreferencesController::actArrivalSoundNamePopUp);
    auto* volume = control<QSlider>("playSoundVolume");
    // Stored when the knob is let go, not at every step of a drag.
    auto storeVolume = [this, volume] {
        // The renewing test matters because the slider has 100 steps: a stored 0.333 is shown as
        // 33, and without the test showing it would store 0.33.
        if (!m_renewing && !volume->isSliderDown())
            m_setup.setPlaySoundVolume(double(volume->value()) / volumeSteps);
    };
    // Both signals are needed. Keys and the wheel change the value without holding the knob, so
    // valueChanged stores them; during a drag that signal is ignored, and the release stores the
    // final position.
    connect(volume, &QSlider::valueChanged, this, storeVolume);
    connect(volume, &QSlider::sliderReleased, this, storeVolume);

    // The browser is chosen with the panel or reset with the button, never typed.
    control<QLineEdit>("desigBrowser")->setReadOnly(true);
    connect(control<QPushButton>("selectBrowserButton"), &QPushButton::clicked, this,
            &PreferencesController::actSelectBrowser);
    connect(control<QPushButton>("defaultBrowserButton"), &QPushButton::clicked, this,
            &PreferencesController::actDefaultBrowser);
    connect(control<QPushButton>("logFilePathButton"), &QPushButton::clicked, this,
            &PreferencesController::actLogFilePath);
    connect(control<QPushButton>("dispLogButton"), &QPushButton::clicked, this,
            &PreferencesController::actDispLog);
    connect(control<QComboBox>("languageChoice"), &QComboBox::activated, this,
            &PreferencesController::actLanguageChoice);
}

namespace {
// The choices of the language pop-up, in its order: the system's, Japanese, English.
const char* const languageChoices[] = {"", "ja", "en"};
}  // namespace

void PreferencesController::actLanguageChoice(int index) {
    // An index outside the table stores nothing, so the lookup below stays within its three
    // entries.
    if (index < 0 || index >= int(std::size(languageChoices)))
        return;
    // The windows are built in one language: the choice holds from the next start.
    m_store.setObject(Localization::LanguageKey, QString::fromLatin1(languageChoices[index]));
}

void PreferencesController::renewLanguage() {
    const QString stored = m_store.stringForKey(Localization::LanguageKey);
    // A stored language that is not in the table leaves the first choice selected. renewKey has no
    // branch for this key, so the popup is brought up to date by renewalControls alone.
    int index = 0;
    for (int i = 0; i < int(std::size(languageChoices)); ++i) {
        if (stored == QLatin1String(languageChoices[i]))
            index = i;
    }
    control<QComboBox>("languageChoice")->setCurrentIndex(index);
}

bool PreferencesController::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, so the field is not searched for by name at each event that passes
    // through.
    if (event->type() == QEvent::FocusOut) {
        auto* hours = control<QLineEdit>("olderHours");
        // The filter runs before the field handles the loss of focus, so the stored limit is
        // already back in place when it does.
        if (watched == hours && !hours->hasAcceptableInput())
            renewKey(SetupKeys::OlderHours);
    }
    return QObject::eventFilter(watched, event);
}

void PreferencesController::awakeFromNibx() {
    // The popups are filled before the values are shown, because renewSoundPopUp selects a sound
    // by searching the items for its name.
    createSoundMenuOfPopUp(control<QComboBox>("finishSoundName"));
    createSoundMenuOfPopUp(control<QComboBox>("arrivalSoundName"));
    renewalControls();
}

void PreferencesController::createSoundMenuOfPopUp(QComboBox* popUp) {
    // Adds to what the popup already holds, so a second call would list each sound twice.
    for (const QString& name : SoundPlayer::soundNames(m_hooks.soundFolders))
        popUp->addItem(name);
}

void PreferencesController::renewalControls() {
    // Comes before the loop: the branch for the port number picks an item from the list filled
    // here.
    renewPorts();
    renewLanguage();
    for (const Setup::Preference& p : Setup::preferences())
        renewKey(p.key);
}

void PreferencesController::renewPorts() {
    auto* popUp = control<QComboBox>("portNumber");
    // Emptying and refilling the popup moves its current index, and adding the first item selects
    // it. None of these steps in between should reach a listener.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    popUp->addItems(m_hooks.portNames());
    // With 2 stored and two ports present, the valid indexes are 0 and 1, so nothing is selected.
    // The stored number is left alone, and the port is selected again once the list is long
    // enough.
    popUp->setCurrentIndex(m_setup.portNumber() < popUp->count() ? m_setup.portNumber() : -1);
}

void PreferencesController::renewKey(const QString& key) {
    // Tells the volume slider's handler that the change comes from the store. The flag is cleared
    // at the end, so a return added in between would stop the volume from being stored afterwards.
    m_renewing = true;
    // The loops do not end the method at a match, because a key can have a table row and also a
    // branch below. UseBitmapFont sets its own box here and then enables or disables the narrow
    // font box.
    for (const CheckRow& row : checkRows) {
        if (row.key == key)
            control<QCheckBox>(row.name)->setChecked((m_setup.*row.get)());
    }
    for (const PopUpRow& row : popUpRows) {
        if (row.key == key)
            control<QComboBox>(row.name)->setCurrentIndex((m_setup.*row.get)() - row.offset);
    }
    if (key == SetupKeys::ComPortNumber) {
        auto* popUp = control<QComboBox>("portNumber");
        popUp->setCurrentIndex(m_setup.portNumber() < popUp->count() ? m_setup.portNumber() : -1);
    } else if (key == SetupKeys::UseBitmapFont) {
        // The narrow glyphs are drawn by the system font only; the box keeps its state.
        control<QCheckBox>("useNarrowFont")->setEnabled(!m_setup.useBitmapFont());
    } else if (key == SetupKeys::OlderHours) {
        control<QLineEdit>("olderHours")->setText(QString::number(m_setup.olderHours()));
    } else if (key.startsWith(QStringLiteral("SkipCommercialWord"))) {
        // The number is the rest of the key: SkipCommercialWord3 gives 3. A rest that is not a
        // number gives 0, and a number without a field is passed over.
        const int n = key.mid(QStringLiteral("SkipCommercialWord").size()).toInt();
        if (auto* field = m_page->findChild<QLineEdit*>(keywordName(n)))
            field->setText(m_setup.skipCMWord(n));
    } else if (key == SetupKeys::LightLEDColor) {
        renewColour();
    } else if (key == SetupKeys::PlayFinishSound || key == SetupKeys::FinishSoundName) {
        renewSoundPopUp(control<QComboBox>("finishSoundName"), control<QCheckBox>("playFinishSound"),
                        m_setup.playFinishSound(), m_setup.finishSoundName());
    } else if (key == SetupKeys::PlayArrivalSound || key == SetupKeys::ArrivalSoundName) {
        renewSoundPopUp(control<QComboBox>("arrivalSoundName"), control<QCheckBox>("playArrivalSound"),
                        m_setup.playArrivalSound(), m_setup.arrivalSoundName());
    } else if (key == SetupKeys::PlaySoundVolume) {
        // Rounded and not cut off, because the product can fall just short of a whole number: 0.29
        // times 100 is slightly under 29 in floating point and would otherwise show as 28.
        control<QSlider>("playSoundVolume")
            ->setValue(int(std::lround(m_setup.playSoundVolume() * volumeSteps)));
    } else if (key == SetupKeys::DesignateBrowser) {
        control<QLineEdit>("desigBrowser")->setText(m_setup.desigBrowser());
    } else if (key == SetupKeys::LogFilePath) {
        control<QLineEdit>("logFilePath")->setText(m_setup.logFilePath());
    }
    // Stands outside the chain above, so a key that was handled there can refresh the button as
    // well.
    if (key.startsWith(QStringLiteral("Log")))
        renewLogButton();
    m_renewing = false;
}

void PreferencesController::renewSoundPopUp(QComboBox* popUp, QCheckBox* check, bool on,
                                            const QString& name) {
    check->setChecked(on);
    popUp->setEnabled(on);
    // findText answers -1 when the stored sound is not among the items. The popup then shows no
    // choice, while the stored name is left unchanged.
    popUp->setCurrentIndex(popUp->findText(name, Qt::MatchExactly));
}

void PreferencesController::renewColour() {
    auto* button = control<QPushButton>("lightLEDColor");
    const QColor colour = m_setup.lightLEDColor();
    QPixmap swatch(36, 14);
    swatch.fill(colour);
    QPainter painter(&swatch);
    painter.setPen(button->palette().color(QPalette::Mid));
    // A one pixel outline is drawn one pixel wider and higher than its rectangle. Shrinking 36 by
    // 14 to 35 by 13 keeps the right and bottom edges inside the pixmap.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting has to be finished before the pixmap is handed to the button as its icon.
    painter.end();
    button->setIcon(swatch);
    button->setIconSize(swatch.size());
    // The tool tip gives the colour in the #rrggbb form, as the swatch is too small to tell close
    // shades apart.
    button->setToolTip(colour.name());
}

void PreferencesController::renewLogButton() {
    // The logbook can be shown only while it is being written.
    control<QPushButton>("dispLogButton")->setEnabled(m_setup.logFileHandle() != nullptr);
}

void PreferencesController::actCheck(int rowIndex, bool on) {
    const CheckRow& row = checkRows[rowIndex];
    (m_setup.*row.set)(on);
    // Rotation is the one check box with an effect beyond Setup. The hook is called after the
    // setter and gets the value read back from Setup, so it hears what is in force.
    if (row.set == &Setup::setRotation && m_hooks.setBoardRotation)
        m_hooks.setBoardRotation(m_setup.rotation());
}

void PreferencesController::actPopUp(int rowIndex, int index) {
    // The reverse of the popup loop in renewKey: there the offset is taken from the stored value,
    // here it is added to the chosen index.
    const PopUpRow& row = popUpRows[rowIndex];
    (m_setup.*row.set)(index + row.offset);
}

void PreferencesController::actPortNumber(int index) {
    // A port that did not open is not kept: the popup goes back to the stored one.
    if (!m_setup.setPortNumber(index))
        renewPorts();
}

void PreferencesController::actComPortTest() {
    // Without a test hook the result counts as failed, so the user still gets an answer.
    const bool passed = m_hooks.comTest && m_hooks.comTest();
    Dialogs::Alert alert;
    alert.defaultButton = Localization::localizedString("Understand");
    if (passed) {
        alert.kind = Dialogs::Kind::Information;
        alert.messageText = Localization::localizedString("Communication test to LED board is succeed.");
    } else {
        alert.kind = Dialogs::Kind::Warning;
        alert.messageText = Localization::localizedString("Communication test to LED board is failed.");
        alert.informativeText = Localization::localizedString(
            "Confirm LED board power and connection, port setting and farmware version.");
    }
    Dialogs::runAlert(m_page, alert);
}

void PreferencesController::actLightLEDColor() {
    // Cancelling the colour dialog gives no value, and the stored colour stays. The swatch is not
    // touched here; it follows when the store reports the change to renewKey.
    if (const auto colour = Dialogs::chooseColor(m_page, m_setup.lightLEDColor(),
                                                 Localization::localizedString("TitleLightLEDColor")))
        m_setup.setLightLEDColor(*colour);
}

void PreferencesController::playSound(const QString& name) {
    // The volume is read at the moment of playing, so the sample is heard at the loudness last
    // stored.
    m_hooks.playSound(name, m_setup.playSoundVolume());
}

// activated is also sent when the item already selected is picked again, so a sound can be heard
// once more without choosing another one first.
void PreferencesController::actFinishSoundNamePopUp(int index) {
    const QString name = control<QComboBox>("finishSoundName")->itemText(index);
    m_setup.setFinishSoundName(name);
    playSound(name);
}

void PreferencesController::actArrivalSoundNamePopUp(int index) {
    const QString name = control<QComboBox>("arrivalSoundName")->itemText(index);
    m_setup.setArrivalSoundName(name);
    playSound(name);
}

void PreferencesController::actSelectBrowser() {
    Dialogs::FilePanel panel;
    panel.title = Localization::localizedString("TitleSelectBrowser");
    panel.prompt = Localization::localizedString("Select");
    panel.directory = QStringLiteral("/usr/share/applications");
    // A browser is a desktop entry or the program itself.
    panel.nameFilters = {Localization::localizedString("FilterApplications"),
                         Localization::localizedString("FilterAllFiles")};
    const QString path = Dialogs::openFile(m_page, panel);
    // An empty path means that the panel was cancelled, and the browser chosen before is kept.
    if (!path.isEmpty())
        m_setup.setDesigBrowser(path);
}

void PreferencesController::actDefaultBrowser() {
    m_setup.setDesigBrowser(QString());
}

void PreferencesController::actLogFilePath() {
    // The panel opens in the folder of the present logbook and offers its name, so either one can
    // be changed without entering the other again.
    const QFileInfo current(m_setup.logFilePath());
    Dialogs::FilePanel panel;
    panel.title = Localization::localizedString("TitleSetLogFile");
    panel.prompt = Localization::localizedString("Setup");
    panel.directory = current.absolutePath();
    panel.suggestedName = current.fileName();
    const QString path = Dialogs::saveFile(m_page, panel);
    // Stored as an absolute path, so that it does not depend on the working directory of a later
    // start.
    if (!path.isEmpty())
        m_setup.setLogFilePath(QFileInfo(path).absoluteFilePath());
}

void PreferencesController::actDispLog() {
    // There may be no logbook to open, for which logFileUrl gives no value. That is noted in the
    // system log, with the path that was looked for, and no dialog is shown.
    if (const auto url = m_setup.logFileUrl())
        m_hooks.openUrl(*url);
    else
        SystemLog::write(QStringLiteral("actDispLog: no logbook at %1").arg(m_setup.logFilePath()));
}

void PreferencesController::actPreferences() {
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    // When this changes the tab, the tabChanged connection made in the constructor also renews the
    // list of ports.
    m_window.selectTab(MainWindow::SetupIdentifier);
}
