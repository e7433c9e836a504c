#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class DefaultsStore;
class MainWindow;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;
class Setup;

// The preferences tab ("setup") of the main window over Setup. Each control acts through
// Setup's setter, and shows Setup's field again whenever the store reports its key changed, so
// a change made elsewhere (a timer, another window) shows at once. The board side is reached
// only through the hooks, which the application fills. Main thread only.
class PreferencesController : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The names of the serial ports, in the order of their port numbers. Unset: the serial
        // devices of the machine, so a port can be chosen even when no board answered.
        std::function<QStringList()> portNames;
        // The board's communication test; unset answers false.
        std::function<bool()> comTest;
        // Tells the board driver the new rotation; unset does nothing.
        std::function<void(bool)> setBoardRotation;
        // Where the sound popups look. Empty: the platform's sound folders.
        QStringList soundFolders;
        // Plays a named sound at a volume. Unset: the platform's sound player.
        std::function<void(const QString&, double)> playSound;
        // Opens a file with the desktop's application for it. Unset: QDesktopServices.
        std::function<void(const QUrl&)> openUrl;
    };

    // window and setup (whose store is store) must outlive the controller.
    PreferencesController(MainWindow& window, Setup& setup, DefaultsStore& store, Hooks hooks = {},
                          QObject* parent = nullptr);
    ~PreferencesController() override;

    // Fills the sound popups from the sound folders (after the items the form holds) and shows
    // every value. Call once Setup has read its keys.
    void awakeFromNibx();
    // Shows every value.
    void renewalControls();

    // The names of the ports the machine has, for Hooks::portNames' default.
    static QStringList serialPortNames();

    QWidget* page() const { return m_page; }

public slots:
    void actPortNumber(int index);
    void actComPortTest();
    void actLightLEDColor();
    void actFinishSoundNamePopUp(int index);
    void actArrivalSoundNamePopUp(int index);
    void actSelectBrowser();
    void actDefaultBrowser();
    void actLogFilePath();
    void actDispLog();
    // Stores the language of the windows for the next start.
    void actLanguageChoice(int index);
    // Brings the main window to the front on its "setup" tab.
    void actPreferences();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class T>
    T* control(const char* name) const;
    void connectControls();
    void renewLanguage();
    // A check box or a numbered popup of the tables in the source, by row.
    void actCheck(int rowIndex, bool on);
    void actPopUp(int rowIndex, int index);
    void renewKey(const QString& key);
    void renewPorts();
    void renewSoundPopUp(QComboBox* popUp, QCheckBox* check, bool on, const QString& name);
    void renewColour();
    void renewLogButton();
    void createSoundMenuOfPopUp(QComboBox* popUp);
    void playSound(const QString& name);

    MainWindow& m_window;
    Setup& m_setup;
    DefaultsStore& m_store;
    Hooks m_hooks;
    QWidget* m_page;
    // While the controls are being set from the values, nothing they report is a user's change.
    bool m_renewing = false;
};
