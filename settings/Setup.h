#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "board/BoardTiming.h"
#include "board/RotationSource.h"
#include "platform/DefaultsRecord.h"
#include "platform/DefaultsStore.h"
#include "platform/Logbook.h"
#include "settings/BoardSearch.h"
#include "settings/SettingsTable.h"

class BoardHost;
class DisplayControl;
class LEDFrameTap;
class LogbookWriter;
class MarquoSystem;

// The defaults keys of the preferences, in the order they are registered and read.
namespace SetupKeys {
inline const QString ComPortNumber = QStringLiteral("ComPortNumber");
inline const QString ScrollSpeed = QStringLiteral("ScrollSpeed");
inline const QString LEDModuleCount = QStringLiteral("LEDModuleCount");
inline const QString LEDBrightness = QStringLiteral("LEDBrightness");
inline const QString Reverse180 = QStringLiteral("Reverse180");
inline const QString LogRSSRead = QStringLiteral("LogRSSRead");
inline const QString LogRSSDisp = QStringLiteral("LogRSSDisp");
inline const QString LogTimer = QStringLiteral("LogTimer");
inline const QString LogSystem = QStringLiteral("LogSystem");
inline const QString LogFilePath = QStringLiteral("LogFilePath");
inline const QString DisplayAuto = QStringLiteral("DisplayAuto");
inline const QString ScrollToMessage = QStringLiteral("ScrollToMessage");
inline const QString UseNarrowFont = QStringLiteral("UseNarrowFont");
inline const QString DontShowOlder = QStringLiteral("DontShowOlder");
inline const QString OlderHours = QStringLiteral("OlderHours");
inline const QString UseBitmapFont = QStringLiteral("UseBitmapFont");
inline const QString DispProgress = QStringLiteral("DispProgress");
inline const QString SkipCommercialMode = QStringLiteral("SkipCommercialMode");
// SkipCommercialWord1 ... SkipCommercialWord8
QString skipCommercialWord(int number);
inline const QString LightLEDColor = QStringLiteral("LightLEDColor");
inline const QString PlayFinishSound = QStringLiteral("PlayFinishSound");
inline const QString FinishSoundName = QStringLiteral("FinishSoundName");
inline const QString PlayArrivalSound = QStringLiteral("PlayArrivalSound");
inline const QString ArrivalSoundName = QStringLiteral("ArrivalSoundName");
inline const QString PlaySoundVolume = QStringLiteral("PlaySoundVolume");
inline const QString RotationLeft90 = QStringLiteral("RotationLeft90");
inline const QString VirtualLED = QStringLiteral("VirtualLED");
inline const QString DesignateBrowser = QStringLiteral("DesignateBrowser");
inline const QString WebPage = QStringLiteral("WebPage");
}  // namespace SetupKeys

// The user's preferences, the logbook file and the two headline filters.
//
// One instance lives for the whole run. Every setter stores its key; the store saves it off the
// main thread. Accessors may be called from any thread (the display thread reads them while the main
// thread changes them); setters, start-up and the logbook's open and close run on the main
// thread. The store must outlive the object.
//
// The preferences hold the board driver (ledSystem): start-up opens and tests the board on the
// stored port and drops the driver when none answers; every board setting reaches the driver at
// once, and none is sent while there is no driver. The driver reads the rotation from here.
//
// Wiring (AppObjects, once, before awakeFromNibx): setMsgList(&messageList.activityLog()) (the driver's log
// sink too), setBoardHost(&controller) and setDisplayControl(&controller); MarquoRSS implements
// DisplayControl with its own dispRSSState, stopDispRSS and startDispRSS. Listen to
// ledSystemChanged for a board found after start-up. Start-up opens serial port portNumber:
// tests point ORVANTA_SERIAL_PORTS at a simulated board or a missing path first, so that they
// never open a port of the machine.
class Setup : public QObject, public RotationSource {
    Q_OBJECT
public:
    static constexpr int keywordCount = 8;

    // Registers the defaults of every key on store; nothing is written to its file.
    explicit Setup(DefaultsStore& store = DefaultsStore::standard(), QObject* parent = nullptr);
    ~Setup() override;

    // One row of the table that drives registration, start-up and the setters.
    using Table = SettingsTable<Setup>;
    using Preference = Table::Row;
    // Every preference, in the order of registration and reading (the log path's folder
    // resolved now).
    static QList<Preference> preferences();
    // The registered defaults, in key order.
    static DefaultsRecord registeredDefaults();

    // The field of a preference in its stored form (keywords upper-cased, the log path expanded,
    // the colour archived); none for an unknown key.
    QVariant value(const QString& key) const;

    // The message list's activity log: receives the start-up lines and is the driver's log sink.
    // May be null (no lines).
    void setMsgList(LogbookWriter* msgList);
    // Told when the board's line is lost for good; given to every driver made here. May be null.
    void setBoardHost(BoardHost* host);
    // Every driver, the present one and those made later, reports what it shows here (a live
    // view); null for none.
    void setFrameTap(std::shared_ptr<LEDFrameTap> tap);
    // Stops and restarts the display around a change of port. May be null (no display to stop).
    void setDisplayControl(DisplayControl* control);
    // The watch times of every driver made from now on (tests shorten them).
    void setBoardTiming(const BoardTiming& timing);

    // Start-up: reads every key, opens the logbook when a category is on, then opens the board
    // on portNumber, tests it and configures it, or drops the driver with a line in the system
    // category ("シリアルポートのオープンに失敗", or "LED電光掲示板がないのでモニター画面に出力" when the
    // port opened but nothing answered).
    void awakeFromNibx();
    // awakeFromNibx in its halves: the preferences and the logbook (no port is touched, as a run
    // that only reads wants), then the board. The board's half may run off the main thread:
    // probeBoard opens, tests and configures a board on any thread; takeBoard, on the main
    // thread, writes its line and makes it the driver.
    struct BoardProbe {
        std::shared_ptr<MarquoSystem> driver;  // null: no board
        QString line;                          // why there is none, for the system category
    };
    void readPreferences();
    // quiet: the port's opening errors are not printed.
    BoardProbe probeBoard(int number, bool quiet = false) const;
    void takeBoard(BoardProbe probe);

    // Looking for the board again, for runs that display (off until turned on): after a start-up
    // without a board and after the line was lost for good (boardLost), a thread tries the same
    // port (the lost one by its path, else the chosen number) after a pause of 1 s, doubling up
    // to 30 s on Clock, until a board answers. That board is configured as at start-up, becomes
    // the driver on the main thread, and ledSystemChanged is emitted. Choosing a port ends the
    // search; a choice that finds no board, or whose port does not open, starts it again there.
    void setSearchesForBoard(bool on);
    bool isSearchingForBoard() const;
    // The board's line is lost for good: the driver is dropped (main thread).
    void boardLost();
    // At quit, after the message list wrote its last line: closes the logbook.
    void applicationWillTerminate();

    // --- Accessors
    int portNumber() const { return m_portNumber.load(); }
    int scrollSpeed() const { return m_scrollSpeed.load(); }
    int moduleCount() const { return m_moduleCount.load(); }
    int brightness() const { return m_brightness.load(); }
    bool reverse180() const { return m_reverse180.load(); }
    bool logRSSRead() const { return m_logbook.isCategoryEnabled(Logbook::RSSRead); }
    bool logRSSDisp() const { return m_logbook.isCategoryEnabled(Logbook::RSSDisp); }
    bool logTimer() const { return m_logbook.isCategoryEnabled(Logbook::Timer); }
    bool logSystem() const { return m_logbook.isCategoryEnabled(Logbook::System); }
    QString logFilePath() const;
    bool dispAuto() const { return m_dispAuto.load(); }
    bool isScroll() const { return m_isScroll.load(); }
    bool useNarrowFont() const { return m_useNarrowFont.load(); }
    bool dontShowOlder() const { return m_dontShowOlder.load(); }
    int olderHours() const { return m_olderHours.load(); }
    bool useBitmapFont() const { return m_useBitmapFont.load(); }
    bool dispProgress() const { return m_dispProgress.load(); }
    bool skipCMMode() const { return m_skipCMMode.load(); }
    // The upper-case keyword number 1 to 8 (empty for other numbers).
    QString skipCMWord(int number) const;
    QString skipCMWord1() const { return skipCMWord(1); }
    QString skipCMWord2() const { return skipCMWord(2); }
    QString skipCMWord3() const { return skipCMWord(3); }
    QString skipCMWord4() const { return skipCMWord(4); }
    QString skipCMWord5() const { return skipCMWord(5); }
    QString skipCMWord6() const { return skipCMWord(6); }
    QString skipCMWord7() const { return skipCMWord(7); }
    QString skipCMWord8() const { return skipCMWord(8); }
    QColor lightLEDColor() const;
    // The board driver, or null while no board answers. A snapshot: a thread keeps the driver
    // it took alive even when a change of port replaces it meanwhile.
    std::shared_ptr<MarquoSystem> ledSystem() const;
    // The serial ports by name, in the order of their indexes; listed also without a driver, so
    // that a wrong stored port can be corrected.
    QStringList portNames() const;
    // The communication test behind the preferences' alert: the driver's comTest; false
    // without a driver.
    bool comPortTest();
    // What the alert of the communication test shows, localised; the window shows it modally.
    struct ComTestAlert {
        bool succeeded = false;
        QString message;
        QString informativeText;  // empty after a success
        QString button;
    };
    // Runs comPortTest.
    ComTestAlert comTestAlert();
    bool playFinishSound() const { return m_playFinishSound.load(); }
    QString finishSoundName() const;
    bool playArrivalSound() const { return m_playArrivalSound.load(); }
    QString arrivalSoundName() const;
    double playSoundVolume() const { return m_playSoundVolume.load(); }
    bool rotation() const override { return m_rotation.load(); }
    bool virtualLED() const { return m_virtualLED.load(); }
    QString desigBrowser() const;
    // Where the desktop application serves the web page from its next start ("8686",
    // "ADDR:PORT"); empty for none.
    QString webPage() const;

    // --- Setters: each stores its key; those that act on the board skip it while
    // there is no driver.
    // With a driver: only a port the driver opens becomes portNumber (a running display is
    // stopped, the board cleared, the port changed, the new board tested and configured as at
    // start-up, the display started again). A port that does not open leaves the stored number
    // as it was but drops the driver, which has let its old port go; the display control hears
    // of it (boardDropped), and the board is looked for on the chosen port. Without a driver: the
    // number is stored and the board looked for there; a board that answers becomes the driver.
    // Answers whether the board's port opened.
    bool setPortNumber(int number);
    void setScrollSpeed(int speed);
    void setModuleCount(int count);
    void setBrightness(int brightness);
    void setReverse180(bool on);
    // The four logbook categories open the logbook when switched on and close it when the last
    // one is switched off, before the key is stored.
    void setLogRSSRead(bool on);
    void setLogRSSDisp(bool on);
    void setLogTimer(bool on);
    void setLogSystem(bool on);
    // A leading "~" stands for the home folder. An open logbook stays at its old path; the new
    // one is used at the next opening.
    void setLogFilePath(const QString& path);
    void setDispAuto(bool on);
    void setIsScroll(bool on);
    // Also emits expansionChanged (-0.2 for narrow glyphs, else 0.0) for the message list.
    void setUseNarrowFont(bool on);
    void setDontShowOlder(bool on);
    void setOlderHours(int hours);
    void setUseBitmapFont(bool on);
    void setDispProgress(bool on);
    void setSkipCMMode(bool on);
    // The store keeps the text as typed; the field holds its upper-case form.
    void setSkipCMWord(int number, const QString& text);
    void setSkipCMWord1(const QString& text) { setSkipCMWord(1, text); }
    void setSkipCMWord2(const QString& text) { setSkipCMWord(2, text); }
    void setSkipCMWord3(const QString& text) { setSkipCMWord(3, text); }
    void setSkipCMWord4(const QString& text) { setSkipCMWord(4, text); }
    void setSkipCMWord5(const QString& text) { setSkipCMWord(5, text); }
    void setSkipCMWord6(const QString& text) { setSkipCMWord(6, text); }
    void setSkipCMWord7(const QString& text) { setSkipCMWord(7, text); }
    void setSkipCMWord8(const QString& text) { setSkipCMWord(8, text); }
    void setLightLEDColor(const QColor& color);
    void setPlayFinishSound(bool on);
    void setFinishSoundName(const QString& name);
    void setPlayArrivalSound(bool on);
    void setArrivalSoundName(const QString& name);
    void setPlaySoundVolume(double volume);
    // Also the driver's own rotation (the date it renders itself).
    void setRotation(bool on);
    void setVirtualLED(bool on);
    void setDesigBrowser(const QString& path);
    // Taken at the next start; the address is checked then, as --web is.
    void setWebPage(const QString& address);

    // --- The logbook file
    // Opens logFilePath as a new, empty logbook unless one is open already.
    void openLogFile();
    // Closes only when all four categories are off.
    void closeLogFile();
    // Closes whenever open.
    void _closeLogFile();
    // The open logbook, or null while none is open.
    Logbook* logFileHandle();
    // What the show-logbook action opens: the file at logFilePath, none while it is missing.
    std::optional<QUrl> logFileUrl() const;
    // The logbook whether open or not: the activity log writes through it.
    Logbook& logbook() { return m_logbook; }

    // --- Headline filters
    // A title holding one of the keywords, not followed by an ASCII letter, while the
    // commercial mode is on.
    bool isCommercialMessage(const QString& title) const;
    // The first occurrence of keyword in upperTitle, composed and decomposed forms alike, is
    // followed by something other than an ASCII letter.
    static bool isCommercialMessage(const QString& upperTitle, const QString& keyword);
    // Older than olderHours by the clock; no date is never older.
    bool isOlderThan(const std::optional<QDateTime>& date) const;
    // The same for a date text ("MM/dd HH:mm", UTC+9); the empty text is never older.
    bool isOlderThan(const QString& dateText) const;

    // "~" and "~/..." with the home folder put in.
    static QString expandTilde(const QString& path);

signals:
    // A board was found after start-up (a port chosen while there was no driver): ledSystem is
    // no longer null. Its font settings are the defaults until the message list gives its own.
    void ledSystemChanged();
    // The glyph expansion that the narrow-font setting asks of the message list.
    void expansionChanged(double expansion);

private:
    void change(const QString& key, const QVariant& value) { m_table.change(key, value); }
    void setLogCategory(const QString& key, bool on);
    static Table::Custom logSwitch(Logbook::Category category);
    static Table::Custom keyword(int number);
    static Table::Custom colour();
    void writeSystemLine(const QString& text);
    // A new driver wired to the partners, with no port yet.
    std::shared_ptr<MarquoSystem> makeDriver() const;
    // The board's settings in the order start-up applies them.
    void configure(MarquoSystem& driver) const;
    bool changePort(MarquoSystem& driver, int number);
    bool findBoardAt(int number);
    void setDriver(std::shared_ptr<MarquoSystem> driver);
    void startBoardSearch(const QString& path, int number);
    void boardFound(int number, std::shared_ptr<MarquoSystem> driver);

    DefaultsStore& m_store;
    Logbook m_logbook;
    LogbookWriter* m_msgList = nullptr;
    BoardHost* m_boardHost = nullptr;
    std::shared_ptr<LEDFrameTap> m_frameTap;  // guarded by m_driverMutex
    DisplayControl* m_displayControl = nullptr;
    BoardTiming m_boardTiming;
    // Guards only the driver's pointer: a thread takes its snapshot under it and works on that.
    mutable std::mutex m_driverMutex;
    std::shared_ptr<MarquoSystem> m_ledSystem;

    bool m_searchesForBoard = false;
    // Stopped in the destructor before any field it reads goes.
    BoardSearch m_boardSearch;

    std::atomic<int> m_portNumber{0};
    std::atomic<int> m_scrollSpeed{0};
    std::atomic<int> m_moduleCount{0};
    std::atomic<int> m_brightness{0};
    std::atomic<bool> m_reverse180{false};
    std::atomic<bool> m_dispAuto{false};
    std::atomic<bool> m_isScroll{false};
    std::atomic<bool> m_useNarrowFont{false};
    std::atomic<bool> m_dontShowOlder{false};
    std::atomic<int> m_olderHours{0};
    std::atomic<bool> m_useBitmapFont{false};
    std::atomic<bool> m_dispProgress{false};
    std::atomic<bool> m_skipCMMode{false};
    std::atomic<bool> m_playFinishSound{false};
    std::atomic<bool> m_playArrivalSound{false};
    std::atomic<double> m_playSoundVolume{0.5};
    std::atomic<bool> m_rotation{false};
    std::atomic<bool> m_virtualLED{true};

    mutable std::mutex m_textMutex;  // guards the text and colour fields below
    QString m_logFilePath;
    std::array<QString, keywordCount> m_skipCMWords;
    QColor m_lightLEDColor;
    QString m_finishSoundName;
    QString m_arrivalSoundName;
    QString m_desigBrowser;
    QString m_webPage;

    // Last: its rows point into the fields above.
    Table m_table;
};
