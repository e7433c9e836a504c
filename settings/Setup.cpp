/*
 * Holds the program's settings, keeps them in step with the defaults store and applies them to the
 * driver of the LED board. Start-up reads the stored values first and then probes the stored port;
 * later changes go through the settings table, and those the board cares about are passed on to
 * the live driver. The driver is shared by snapshot under one mutex, while text and colour fields
 * are guarded by another. When no board answers or its line is lost, a background search can look
 * for it and hand over a configured driver through the event loop. The log file and the title and
 * age filters for messages follow the same settings.
 */
#include "settings/Setup.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaObject>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

#include "board/CocoaSerialPort.h"
#include "board/MarquoSystem.h"
#include "core/DateText.h"
#include "core/LogbookWriter.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemLog.h"
#include "settings/DisplayControl.h"

// Numbers start at 1, as in the setters and getters of the keywords: 1 gives
// "SkipCommercialWord1".
QString SetupKeys::skipCommercialWord(int number) {
    return QStringLiteral("SkipCommercialWord%1").arg(number);
}

namespace {
const QColor defaultLEDColor = QColor::fromRgbF(1.0, 0.0, 0.0);
const QString defaultKeywords[Setup::keywordCount] = {QStringLiteral("PR"), QStringLiteral("AD"),
                                                      QStringLiteral("CM")};

// The colour's own stream form keeps its colour model and every raw component, so any colour, also
// HSV, CMYK or extended RGB, comes back identical.
constexpr QDataStream::Version colorStreamVersion = QDataStream::Qt_6_4;

// The stream version is pinned so that the stored bytes do not change their layout with the Qt
// release. unarchiveColor must use the same one.
QByteArray archiveColor(const QColor& color) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(colorStreamVersion);
    out << color;
    return bytes;
}

std::optional<QColor> unarchiveColor(const QVariant& value) {
    // The type is compared exactly because QVariant would also turn a string into bytes.
    if (value.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    // The length is one model byte plus five 16-bit values: 1 + 5 × 2 = 11.
    const QByteArray bytes = value.toByteArray();
    // colour model byte, then alpha and four components of 16 bits each
    if (bytes.size() != 11)
        return std::nullopt;
    // Plain char may be unsigned on some platforms; as signed char a byte of 0xFF reads as -1 and
    // fails the lower bound.
    const int model = static_cast<signed char>(bytes.at(0));
    if (model < QColor::Invalid || model > QColor::ExtendedRgb)
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(colorStreamVersion);
    QColor color;
    in >> color;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return color;
}

// ASCII alone on purpose: Japanese text or a digit right after a keyword does not make it part of
// a longer word.
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// True when a combining mark starts at index i: an occurrence ending there would split a character.
bool markAt(const QString& text, qsizetype i) {
    if (i >= text.size())
        return false;
    // Marks outside the basic plane take two UTF-16 units, so a surrogate pair is joined before
    // the lookup; half of a pair would not be recognised as a mark.
    char32_t code = text.at(i).unicode();
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    return QChar::isMark(code);
}
}  // namespace

Setup::Setup(DefaultsStore& store, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_boardSearch(  // Every try would print the same opening error, up to 2,880 a day.
          [this](int number) { return probeBoard(number, true).driver; },
          [this](int number, std::shared_ptr<MarquoSystem> driver) {
              // Queued, so the search's callback returns before boardFound runs on this object's
              // thread. boardFound stops the search, which it could not do from inside the
              // search's own call.
              QMetaObject::invokeMethod(
                  this, [this, number, driver = std::move(driver)] { boardFound(number, driver); },
                  Qt::QueuedConnection);
          }),
      m_table(*this, m_textMutex, store, preferences(), QStringLiteral("Setup")) {
    // Must come before the first read, which awakeFromNibx starts.
    m_store.registerDefaults(registeredDefaults());
}

Setup::~Setup() {
    // The search's callbacks use this object, so it has to end before the members go.
    m_boardSearch.stop();
}

// The switch lives in the logbook itself; Setup keeps no second copy that could disagree with it.
Setup::Table::Custom Setup::logSwitch(Logbook::Category category) {
    return {[category](Setup& s, const QVariant& v) { s.m_logbook.setCategoryEnabled(category, v.toBool()); },
            [category](const Setup& s) { return QVariant(s.m_logbook.isCategoryEnabled(category)); }};
}

Setup::Table::Custom Setup::keyword(int number) {
    return {[number](Setup& s, const QVariant& v) {
                std::lock_guard lock(s.m_textMutex);
                // Upper case is what isCommercialMessage compares with. Only the held word is
                // changed: the store keeps the text as it was typed, while value() answers the
                // upper-case form. The number counts from 1, the array from 0.
                s.m_skipCMWords[size_t(number - 1)] = v.toString().toUpper();
            },
            [number](const Setup& s) { return QVariant(s.skipCMWord(number)); }};
}

Setup::Table::Custom Setup::colour() {
    // Unchecked: an unreadable colour has its own log line, and the stored value stays untouched;
    // a later change of colour replaces it.
    return {
        [](Setup& s, const QVariant& v) {
            // Decoding and logging happen before the lock is taken, so readers of the texts wait
            // just for the copy.
            std::optional<QColor> color = unarchiveColor(v);
            if (!color) {
                SystemLog::write(QStringLiteral("Setup::awakeFromNibx: unreadable LightLEDColor, using red"));
                color = defaultLEDColor;
            }
            std::lock_guard lock(s.m_textMutex);
            s.m_lightLEDColor = *color;
        },
        [](const Setup& s) { return QVariant(archiveColor(s.lightLEDColor())); }, false};
}

// Each row gives key, default, range and field, and start-up reads the rows in this order. Whole
// numbers are written as qint64 because the default's type is also the stored type; the setters
// pass the same type.
QList<Setup::Preference> Setup::preferences() {
    // The upper bound keeps a stored 64-bit number within what the int fields can hold. A double
    // represents this value exactly.
    constexpr double intMax = std::numeric_limits<int>::max();
    const QString logPath = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                .filePath(QStringLiteral("OrvantaRSS/Logbook.txt"));
    QList<Preference> table = {
        {SetupKeys::ComPortNumber, qint64(0), 0, intMax, Table::Int{&Setup::m_portNumber}},
        {SetupKeys::ScrollSpeed, qint64(3), 0, intMax, Table::Int{&Setup::m_scrollSpeed}},
        {SetupKeys::LEDModuleCount, qint64(4), 1, intMax, Table::Int{&Setup::m_moduleCount}},
        {SetupKeys::LEDBrightness, qint64(10), 0, intMax, Table::Int{&Setup::m_brightness}},
        {SetupKeys::Reverse180, false, 0, 0, Table::Flag{&Setup::m_reverse180}},
        {SetupKeys::LogRSSRead, false, 0, 0, logSwitch(Logbook::RSSRead)},
        {SetupKeys::LogRSSDisp, false, 0, 0, logSwitch(Logbook::RSSDisp)},
        {SetupKeys::LogTimer, false, 0, 0, logSwitch(Logbook::Timer)},
        {SetupKeys::LogSystem, false, 0, 0, logSwitch(Logbook::System)},
        {SetupKeys::LogFilePath, logPath, 0, 0, Table::Text{&Setup::m_logFilePath, &Setup::expandTilde}},
        {SetupKeys::DisplayAuto, false, 0, 0, Table::Flag{&Setup::m_dispAuto}},
        {SetupKeys::ScrollToMessage, true, 0, 0, Table::Flag{&Setup::m_isScroll}},
        {SetupKeys::UseNarrowFont, false, 0, 0, Table::Flag{&Setup::m_useNarrowFont}},
        {SetupKeys::DontShowOlder, false, 0, 0, Table::Flag{&Setup::m_dontShowOlder}},
        {SetupKeys::OlderHours, qint64(72), 0, intMax, Table::Int{&Setup::m_olderHours}},
        {SetupKeys::UseBitmapFont, true, 0, 0, Table::Flag{&Setup::m_useBitmapFont}},
        {SetupKeys::DispProgress, true, 0, 0, Table::Flag{&Setup::m_dispProgress}},
        {SetupKeys::SkipCommercialMode, false, 0, 0, Table::Flag{&Setup::m_skipCMMode}},
    };
    // Word 1 defaults to "PR", word 2 to "AD" and word 3 to "CM"; the array index is one less than
    // the number in the key.
    for (int n = 1; n <= keywordCount; ++n)
        table.append({SetupKeys::skipCommercialWord(n), defaultKeywords[n - 1], 0, 0, keyword(n)});
    table += QList<Preference>{
        {SetupKeys::LightLEDColor, archiveColor(defaultLEDColor), 0, 0, colour()},
        {SetupKeys::PlayFinishSound, false, 0, 0, Table::Flag{&Setup::m_playFinishSound}},
        {SetupKeys::FinishSoundName, SoundPlayer::defaultFinishSoundName, 0, 0,
         Table::Text{&Setup::m_finishSoundName}},
        {SetupKeys::PlayArrivalSound, false, 0, 0, Table::Flag{&Setup::m_playArrivalSound}},
        {SetupKeys::ArrivalSoundName, SoundPlayer::defaultArrivalSoundName, 0, 0,
         Table::Text{&Setup::m_arrivalSoundName}},
        {SetupKeys::PlaySoundVolume, 0.5, 0.0, 1.0, Table::Float{&Setup::m_playSoundVolume}},
        {SetupKeys::RotationLeft90, false, 0, 0, Table::Flag{&Setup::m_rotation}},
        {SetupKeys::VirtualLED, true, 0, 0, Table::Flag{&Setup::m_virtualLED}},
        {SetupKeys::DesignateBrowser, QString(), 0, 0, Table::Text{&Setup::m_desigBrowser}},
        {SetupKeys::WebPage, QString(), 0, 0, Table::Text{&Setup::m_webPage}},
    };
    return table;
}

DefaultsRecord Setup::registeredDefaults() {
    return Table::defaults(preferences());
}

void Setup::setMsgList(LogbookWriter* msgList) {
    m_msgList = msgList;
}

// makeDriver hands the host on to new drivers, so it has to be set before the first probe. A
// driver made earlier keeps what it was given; the same goes for the timing.
void Setup::setBoardHost(BoardHost* host) {
    m_boardHost = host;
}

void Setup::setDisplayControl(DisplayControl* control) {
    m_displayControl = control;
}

void Setup::setBoardTiming(const BoardTiming& timing) {
    m_boardTiming = timing;
}

// Answers a snapshot: the caller's shared pointer keeps the driver alive even if another one is
// installed meanwhile. Null means there is no board.
std::shared_ptr<MarquoSystem> Setup::ledSystem() const {
    std::lock_guard lock(m_driverMutex);
    return m_ledSystem;
}

void Setup::setDriver(std::shared_ptr<MarquoSystem> driver) {
    {
        std::lock_guard lock(m_driverMutex);
        m_ledSystem.swap(driver);
    }
    // The old driver goes here, outside the lock: its end waits for its transfer and closes its
    // port. A thread that still holds a snapshot keeps it until it lets go.
}

// The tap is remembered for drivers made later and also given to the current one.
void Setup::setFrameTap(std::shared_ptr<LEDFrameTap> tap) {
    std::shared_ptr<MarquoSystem> driver;
    {
        std::lock_guard lock(m_driverMutex);
        m_frameTap = tap;
        driver = m_ledSystem;
    }
    // Called after the lock is released, so a driver that takes its time does not hold up
    // ledSystem() in other threads.
    if (driver)
        driver->setFrameTap(std::move(tap));
}

// The result has no open port and none of the display settings yet; callers open a port, test it
// and then call configure.
std::shared_ptr<MarquoSystem> Setup::makeDriver() const {
    auto driver = std::make_shared<MarquoSystem>(m_msgList, this);
    driver->setHost(m_boardHost);
    {
        std::lock_guard lock(m_driverMutex);
        driver->setFrameTap(m_frameTap);
    }
    driver->setTiming(m_boardTiming);
    return driver;
}

// Sends the held settings to a board that has just answered comTest. The getters are used, so the
// driver sees values already brought into range.
void Setup::configure(MarquoSystem& driver) const {
    driver.setSpeed(scrollSpeed());
    driver.setModuleCount(moduleCount());
    driver.setBright(brightness());
    driver.setReverse(reverse180());
    // Scrolling is on and async off for each board, whatever the ScrollToMessage preference says.
    driver.setScroll(true);
    driver.setAsync(false);
    driver.setUseFontx(useBitmapFont());
    driver.setRotation(rotation());
}

QStringList Setup::portNames() const {
    // A fresh list: it is the one the next opening of a port goes by.
    const std::unique_ptr<CocoaSerialPort> ports = CocoaSerialPort::initForRS232();
    return ports ? ports->portNames() : QStringList();
}

bool Setup::comPortTest() {
    // The snapshot keeps the driver alive for the length of the test; without a driver the test
    // counts as failed.
    const std::shared_ptr<MarquoSystem> driver = ledSystem();
    return driver && driver->comTest();
}

// Runs the communication test each time it is called. The informative text is filled in only on
// failure.
Setup::ComTestAlert Setup::comTestAlert() {
    ComTestAlert alert;
    alert.succeeded = comPortTest();
    if (alert.succeeded) {
        alert.message = Localization::localizedString("Communication test to LED board is succeed.");
    } else {
        alert.message = Localization::localizedString("Communication test to LED board is failed.");
        alert.informativeText = Localization::localizedString(
            "Confirm LED board power and connection, port setting and farmware version.");
    }
    alert.button = Localization::localizedString("Understand");
    return alert;
}

QVariant Setup::value(const QString& key) const {
    return m_table.value(key);
}

void Setup::awakeFromNibx() {
    // The preferences come first: the probe needs the port number, and configure needs speed,
    // width and brightness.
    readPreferences();
    takeBoard(probeBoard(portNumber()));
}

void Setup::readPreferences() {
    // Closed before the read because the path and the switches may both change; the file is opened
    // again below under the new path, and only if some category is on.
    _closeLogFile();

    m_table.readAll();

    if (m_logbook.anyCategoryEnabled())
        openLogFile();
}

// Has three outcomes: the port does not open, it opens but nothing answers, or a board answers.
// Only the last yields a driver, already configured; the other two yield a line for the user, and
// the local driver ends on return and closes its port. The installed driver is not touched, which
// lets the search use this too.
Setup::BoardProbe Setup::probeBoard(int number, bool quiet) const {
    BoardProbe probe;
    std::shared_ptr<MarquoSystem> driver = makeDriver();
    // Has to be set before the opening, as that is what prints the errors.
    driver->setPrintsOpenErrors(!quiet);
    if (!driver->openSerialPortWithNumber(number)) {
        probe.line = QStringLiteral("シリアルポートのオープンに失敗");
    } else if (!driver->comTest()) {
        probe.line = QStringLiteral("LED電光掲示板がないのでモニター画面に出力");
    } else {
        configure(*driver);
        probe.driver = std::move(driver);
    }
    return probe;
}

void Setup::takeBoard(BoardProbe probe) {
    // Noted before the move below, which leaves probe.driver empty.
    const bool found = probe.driver != nullptr;
    setDriver(std::move(probe.driver));
    if (!probe.line.isEmpty())
        writeSystemLine(probe.line);
    // No path is known for a board that was never there: the number the user chose finds it.
    if (!found && m_searchesForBoard)
        startBoardSearch(QString(), portNumber());
}

// Switching it on starts nothing by itself; the next failed probe, failed port change or lost
// board does. Switching it off also ends a search under way.
void Setup::setSearchesForBoard(bool on) {
    m_searchesForBoard = on;
    if (!on)
        m_boardSearch.stop();
}

bool Setup::isSearchingForBoard() const {
    return m_boardSearch.isRunning();
}

void Setup::boardLost() {
    QString path;
    // The path must be read while the driver still has its port. The snapshot ends with this
    // block, so setDriver below can release the old driver, and with it the port, before the
    // search tries to open it.
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem()) {
        if (CocoaSerialPort* port = driver->serial())
            path = port->deviceFilePathWithPortNumber(port->portNumber()).value_or(QString());
    }
    setDriver(nullptr);
    if (m_searchesForBoard)
        startBoardSearch(path, portNumber());
}

void Setup::startBoardSearch(const QString& path, int number) {
    SystemLog::write(QStringLiteral("Setup: looking for the board on %1")
                         .arg(path.isEmpty() ? QStringLiteral("port %1").arg(number) : path));
    m_boardSearch.start(path, number);
}

void Setup::boardFound(int number, std::shared_ptr<MarquoSystem> driver) {
    m_boardSearch.stop();  // it has returned
    // The result arrives through the event loop, so the user may have picked a working port in
    // between. That one wins, and the driver found here is dropped on return.
    if (ledSystem())
        return;  // a port chosen meanwhile found one
    // The board may answer on another number than the stored one; an unchanged number is not
    // stored again.
    if (number != portNumber())
        change(SetupKeys::ComPortNumber, qint64(number));
    SystemLog::write(QStringLiteral("Setup: a board answers on port %1").arg(number));
    // Installed before the signal, so that a listener calling ledSystem() gets the new driver.
    setDriver(std::move(driver));
    emit ledSystemChanged();
}

void Setup::applicationWillTerminate() {
    if (m_logbook.isOpen())
        _closeLogFile();
}

QString Setup::logFilePath() const {
    std::lock_guard lock(m_textMutex);
    return m_logFilePath;
}

// An empty answer for a number out of range is harmless to the title filter, which skips empty
// keywords.
QString Setup::skipCMWord(int number) const {
    if (number < 1 || number > keywordCount)
        return QString();
    std::lock_guard lock(m_textMutex);
    return m_skipCMWords[number - 1];
}

QColor Setup::lightLEDColor() const {
    std::lock_guard lock(m_textMutex);
    return m_lightLEDColor;
}

QString Setup::finishSoundName() const {
    std::lock_guard lock(m_textMutex);
    return m_finishSoundName;
}

QString Setup::arrivalSoundName() const {
    std::lock_guard lock(m_textMutex);
    return m_arrivalSoundName;
}

QString Setup::desigBrowser() const {
    std::lock_guard lock(m_textMutex);
    return m_desigBrowser;
}

QString Setup::webPage() const {
    std::lock_guard lock(m_textMutex);
    return m_webPage;
}

void Setup::writeSystemLine(const QString& text) {
    // Without a log window the line is dropped.
    if (m_msgList != nullptr)
        m_msgList->writeStringLog(text);
}

// The result depends on the path taken. With a driver in place, true means the new port opened,
// even if no board answers there; without one, true means a board answered and its driver is
// installed.
bool Setup::setPortNumber(int number) {
    if (number < 0) {
        SystemLog::write(QStringLiteral("Setup::setPortNumber: index error %1").arg(number));
        return false;
    }
    // The snapshot keeps the driver alive through changePort, which may drop it from m_ledSystem
    // while still holding a plain reference.
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        return changePort(*driver, number);
    // The user's choice replaces the search's.
    m_boardSearch.stop();
    const bool found = findBoardAt(number);
    if (!found && m_searchesForBoard)
        startBoardSearch(QString(), number);
    return found;
}

bool Setup::changePort(MarquoSystem& driver, int number) {
    // The display thread or its transfer may be inside a command on the old port: they are
    // stopped first, and the port is changed under the driver's command lock.
    // A display that waited for a read the change cuts short starts after it, as one that ran.
    const bool displayDue = m_displayControl != nullptr && m_displayControl->stopReadRSS();
    // Asked before the display is stopped, since the answer decides whether it is started again at
    // the end.
    const bool running = m_displayControl != nullptr && m_displayControl->dispRSSState() != 0;
    if (running)
        m_displayControl->stopDispRSS();
    const bool displayed = running || displayDue;
    driver.clear();
    if (!driver.openSerialPortWithNumber(number)) {
        SystemLog::write(QStringLiteral("Setup::setPortNumber: port %1 did not open").arg(number));
        // The driver let the old port go before it tried the new one: it would drive no line. It
        // goes, as after a lost line, and the board is looked for where the user wants it.
        setDriver(nullptr);
        // Told after the driver is gone, and whether a display was running or due, since it will
        // not be restarted here.
        if (m_displayControl != nullptr)
            m_displayControl->boardDropped(displayed);
        // The stored number is still the old one. If the search finds a board on the new port,
        // boardFound sees the difference and stores it then.
        if (m_searchesForBoard)
            startBoardSearch(QString(), number);
        return false;
    }
    // Stored only once the port has opened; findBoardAt, by contrast, stores the number before
    // trying.
    change(SetupKeys::ComPortNumber, qint64(number));
    // Another board keeps its own speed, width and brightness until it is told ours.
    if (driver.comTest())
        configure(driver);
    else
        SystemLog::write(QStringLiteral("Setup::setPortNumber: no board answers on port %1").arg(number));
    // displayed can be true only when there is a display control, so the pointer needs no further
    // test.
    if (displayed)
        m_displayControl->startDispRSS();
    return true;
}

bool Setup::findBoardAt(int number) {
    // Without a driver the choice is kept whatever happens, so that a wrong stored port can be
    // corrected before the board is plugged in.
    change(SetupKeys::ComPortNumber, qint64(number));
    // Built apart from the installed state: on either failure below it ends on return and
    // m_ledSystem stays empty.
    std::shared_ptr<MarquoSystem> driver = makeDriver();
    if (!driver->openSerialPortWithNumber(number)) {
        SystemLog::write(QStringLiteral("Setup::setPortNumber: port %1 did not open").arg(number));
        return false;
    }
    if (!driver->comTest()) {
        SystemLog::write(QStringLiteral("Setup::setPortNumber: no board answers on port %1").arg(number));
        return false;
    }
    // The order matters: the board gets its settings before other threads can see the driver, and
    // the signal comes when ledSystem() already answers it.
    configure(*driver);
    setDriver(std::move(driver));
    emit ledSystemChanged();
    return true;
}

// The driver gets the value read back after the change, not the argument, because the table may
// have brought it into range. Module count and brightness do the same: a count of 0 lies below the
// row's minimum of 1 and is not passed on as it is.
void Setup::setScrollSpeed(int speed) {
    change(SetupKeys::ScrollSpeed, qint64(speed));
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setSpeed(scrollSpeed());
}

void Setup::setModuleCount(int count) {
    change(SetupKeys::LEDModuleCount, qint64(count));
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setModuleCount(moduleCount());
}

void Setup::setBrightness(int brightness) {
    change(SetupKeys::LEDBrightness, qint64(brightness));
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setBright(this->brightness());
}

// A switch has no range, so the argument can go to the driver directly.
void Setup::setReverse180(bool on) {
    change(SetupKeys::Reverse180, on);
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setReverse(on);
}

void Setup::setLogCategory(const QString& key, bool on) {
    // The category is switched first because closeLogFile asks the logbook which ones are still
    // on. The key must be one of the table's rows, as the lookup result is used without a test;
    // the four callers pass fixed keys.
    m_table.assign(*m_table.row(key), on);
    if (on)
        openLogFile();
    else
        closeLogFile();
    m_store.setObject(key, on);
}

void Setup::setLogRSSRead(bool on) {
    setLogCategory(SetupKeys::LogRSSRead, on);
}

void Setup::setLogRSSDisp(bool on) {
    setLogCategory(SetupKeys::LogRSSDisp, on);
}

void Setup::setLogTimer(bool on) {
    setLogCategory(SetupKeys::LogTimer, on);
}

void Setup::setLogSystem(bool on) {
    setLogCategory(SetupKeys::LogSystem, on);
}

// Changes the path for the next opening; a log that is already open goes on in its present file.
void Setup::setLogFilePath(const QString& path) {
    change(SetupKeys::LogFilePath, path);
}

void Setup::setDispAuto(bool on) {
    change(SetupKeys::DisplayAuto, on);
}

void Setup::setIsScroll(bool on) {
    change(SetupKeys::ScrollToMessage, on);
}

void Setup::setUseNarrowFont(bool on) {
    change(SetupKeys::UseNarrowFont, on);
    emit expansionChanged(on ? -0.2 : 0.0);
}

void Setup::setDontShowOlder(bool on) {
    change(SetupKeys::DontShowOlder, on);
}

void Setup::setOlderHours(int hours) {
    change(SetupKeys::OlderHours, qint64(hours));
}

void Setup::setUseBitmapFont(bool on) {
    change(SetupKeys::UseBitmapFont, on);
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setUseFontx(on);
}

void Setup::setDispProgress(bool on) {
    change(SetupKeys::DispProgress, on);
}

void Setup::setSkipCMMode(bool on) {
    change(SetupKeys::SkipCommercialMode, on);
}

void Setup::setSkipCMWord(int number, const QString& text) {
    // Checked here so that a wrong number leaves a log line instead of being turned down silently
    // as an unknown key.
    if (number < 1 || number > keywordCount) {
        SystemLog::write(QStringLiteral("Setup::setSkipCMWord: index error %1").arg(number));
        return;
    }
    change(SetupKeys::skipCommercialWord(number), text);
}

void Setup::setLightLEDColor(const QColor& color) {
    // The table and the store both take the archived bytes; the colour field decodes them again on
    // assignment.
    change(SetupKeys::LightLEDColor, archiveColor(color));
}

void Setup::setPlayFinishSound(bool on) {
    change(SetupKeys::PlayFinishSound, on);
}

void Setup::setFinishSoundName(const QString& name) {
    change(SetupKeys::FinishSoundName, name);
}

void Setup::setPlayArrivalSound(bool on) {
    change(SetupKeys::PlayArrivalSound, on);
}

void Setup::setArrivalSoundName(const QString& name) {
    change(SetupKeys::ArrivalSoundName, name);
}

void Setup::setPlaySoundVolume(double volume) {
    // The table keeps the volume within 0.0 to 1.0.
    change(SetupKeys::PlaySoundVolume, volume);
}

void Setup::setRotation(bool on) {
    change(SetupKeys::RotationLeft90, on);
    if (const std::shared_ptr<MarquoSystem> driver = ledSystem())
        driver->setRotation(on);
}

void Setup::setVirtualLED(bool on) {
    change(SetupKeys::VirtualLED, on);
}

void Setup::setDesigBrowser(const QString& path) {
    change(SetupKeys::DesignateBrowser, path);
}

void Setup::setWebPage(const QString& address) {
    change(SetupKeys::WebPage, address.trimmed());
}

void Setup::openLogFile() {
    // Failures are logged by the logbook; its lines are then dropped.
    m_logbook.open(logFilePath());
}

void Setup::closeLogFile() {
    // The file is shared by the categories: with RSSRead and Timer on, switching Timer off leaves
    // it open, and it closes when RSSRead goes off too.
    if (!m_logbook.anyCategoryEnabled())
        _closeLogFile();
}

// Closes whatever the switches say, as needed at exit and before the preferences are read again.
void Setup::_closeLogFile() {
    if (m_logbook.isOpen())
        m_logbook.close();
}

std::optional<QUrl> Setup::logFileUrl() const {
    const QString path = logFilePath();
    // A path that is empty, missing or a directory gives no URL, so a caller gets one only for a
    // file that exists at this moment.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

// The pointer refers to a member, so it is not the caller's to delete; it is null while the log is
// closed.
Logbook* Setup::logFileHandle() {
    return m_logbook.isOpen() ? &m_logbook : nullptr;
}

bool Setup::isCommercialMessage(const QString& title) const {
    if (!skipCMMode())
        return false;
    // The keywords are held in upper case, so raising the title once makes the comparison ignore
    // case.
    const QString upperTitle = title.toUpper();
    for (int n = 1; n <= keywordCount; ++n) {
        if (isCommercialMessage(upperTitle, skipCMWord(n)))
            return true;
    }
    return false;
}

bool Setup::isCommercialMessage(const QString& upperTitle, const QString& keyword) {
    // An empty string is found at index 0 of any text, so an unused keyword would otherwise match
    // nearly all titles.
    if (keyword.isEmpty())
        return false;
    // In one normal form both spellings of an accented letter compare equal, and the length
    // of an occurrence is the keyword's own.
    const QString t = upperTitle.normalized(QString::NormalizationForm_C);
    const QString w = keyword.normalized(QString::NormalizationForm_C);
    // R with a circumflex has no single code point, so it stays two units even after normalising.
    // Keyword "PR" in such a title is found at 0, the mark stands at 0 + 2, and the search goes on
    // from index 1.
    qsizetype at = t.indexOf(w);
    // A match that ends before a combining mark is part of another character, not an occurrence.
    while (at >= 0 && markAt(t, at + w.size()))
        at = t.indexOf(w, at + 1);
    if (at < 0)
        return false;
    const qsizetype end = at + w.size();
    // Nothing follows the keyword: a title that ends in "PR" does not count as a commercial.
    if (end >= t.size())
        return false;
    // "PR: NEW" matches because a colon follows at index 2; "PRESS" does not, because E follows
    // and the keyword is just the start of a longer word.
    return !isAsciiLetter(t.at(end));
}

bool Setup::isOlderThan(const std::optional<QDateTime>& date) const {
    // A message without a usable date is never treated as old, so it is not filtered out for
    // lacking one.
    if (!date || !date->isValid())
        return false;
    // The limit is exclusive: at 72 hours it is 259,200,000 ms, and a message of exactly that age
    // still passes. The product is taken in qint64 because an int would overflow from 597 hours
    // on.
    return date->msecsTo(Clock::nowUtc()) > qint64(olderHours()) * 3600 * 1000;
}

bool Setup::isOlderThan(const QString& dateText) const {
    return isOlderThan(DateText::dateWithString(dateText));
}

QString Setup::expandTilde(const QString& path) {
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    // mid(1) drops the tilde and keeps the slash: "~/Logs/a.txt" becomes the home path plus
    // "/Logs/a.txt". A form such as "~name/a.txt" is left as it is.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}
