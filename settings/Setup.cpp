#include "settings/Setup.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>

#include "core/DateText.h"
#include "core/LogbookWriter.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"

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

QByteArray archiveColor(const QColor& color) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(colorStreamVersion);
    out << color;
    return bytes;
}

std::optional<QColor> unarchiveColor(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    // colour model byte, then alpha and four components of 16 bits each
    if (bytes.size() != 11)
        return std::nullopt;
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

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// True when a combining mark starts at index i: an occurrence ending there would split a character.
bool markAt(const QString& text, qsizetype i) {
    if (i >= text.size())
        return false;
    char32_t code = text.at(i).unicode();
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    return QChar::isMark(code);
}
}  // namespace

Setup::Setup(DefaultsStore& store, QObject* parent) : QObject(parent), m_store(store) {
    m_store.registerDefaults(registeredDefaults());
}

Setup::~Setup() = default;

DefaultsRecord Setup::registeredDefaults() {
    DefaultsRecord d;
    d.insert(SetupKeys::ComPortNumber, qint64(0));
    d.insert(SetupKeys::ScrollSpeed, qint64(3));
    d.insert(SetupKeys::LEDModuleCount, qint64(4));
    d.insert(SetupKeys::LEDBrightness, qint64(10));
    d.insert(SetupKeys::Reverse180, false);
    d.insert(SetupKeys::LogRSSRead, false);
    d.insert(SetupKeys::LogRSSDisp, false);
    d.insert(SetupKeys::LogTimer, false);
    d.insert(SetupKeys::LogSystem, false);
    d.insert(SetupKeys::LogFilePath, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                         .filePath(QStringLiteral("OrvantaRSS/Logbook.txt")));
    d.insert(SetupKeys::DisplayAuto, false);
    d.insert(SetupKeys::ScrollToMessage, true);
    d.insert(SetupKeys::UseNarrowFont, false);
    d.insert(SetupKeys::DontShowOlder, false);
    d.insert(SetupKeys::OlderHours, qint64(72));
    d.insert(SetupKeys::UseBitmapFont, true);
    d.insert(SetupKeys::DispProgress, true);
    d.insert(SetupKeys::SkipCommercialMode, false);
    for (int n = 1; n <= keywordCount; ++n)
        d.insert(SetupKeys::skipCommercialWord(n), defaultKeywords[n - 1]);
    d.insert(SetupKeys::LightLEDColor, archiveColor(defaultLEDColor));
    d.insert(SetupKeys::PlayFinishSound, false);
    d.insert(SetupKeys::FinishSoundName, QStringLiteral("Basso"));
    d.insert(SetupKeys::PlayArrivalSound, false);
    d.insert(SetupKeys::ArrivalSoundName, QStringLiteral("Blow"));
    d.insert(SetupKeys::PlaySoundVolume, 0.5);
    d.insert(SetupKeys::RotationLeft90, false);
    d.insert(SetupKeys::VirtualLED, true);
    d.insert(SetupKeys::DesignateBrowser, QString());
    return d;
}

void Setup::setMsgList(LogbookWriter* msgList) {
    m_msgList = msgList;
}

void Setup::awakeFromNibx() {
    _closeLogFile();

    m_portNumber = static_cast<int>(m_store.integerForKey(SetupKeys::ComPortNumber));
    m_scrollSpeed = static_cast<int>(m_store.integerForKey(SetupKeys::ScrollSpeed));
    m_moduleCount = static_cast<int>(m_store.integerForKey(SetupKeys::LEDModuleCount));
    m_brightness = static_cast<int>(m_store.integerForKey(SetupKeys::LEDBrightness));
    m_reverse180 = m_store.boolForKey(SetupKeys::Reverse180);
    m_logbook.setCategoryEnabled(Logbook::RSSRead, m_store.boolForKey(SetupKeys::LogRSSRead));
    m_logbook.setCategoryEnabled(Logbook::RSSDisp, m_store.boolForKey(SetupKeys::LogRSSDisp));
    m_logbook.setCategoryEnabled(Logbook::Timer, m_store.boolForKey(SetupKeys::LogTimer));
    m_logbook.setCategoryEnabled(Logbook::System, m_store.boolForKey(SetupKeys::LogSystem));
    {
        std::lock_guard lock(m_textMutex);
        m_logFilePath = expandTilde(m_store.stringForKey(SetupKeys::LogFilePath));
    }
    m_dispAuto = m_store.boolForKey(SetupKeys::DisplayAuto);
    m_isScroll = m_store.boolForKey(SetupKeys::ScrollToMessage);
    m_useNarrowFont = m_store.boolForKey(SetupKeys::UseNarrowFont);
    m_dontShowOlder = m_store.boolForKey(SetupKeys::DontShowOlder);
    m_olderHours = static_cast<int>(m_store.integerForKey(SetupKeys::OlderHours));
    m_useBitmapFont = m_store.boolForKey(SetupKeys::UseBitmapFont);
    m_dispProgress = m_store.boolForKey(SetupKeys::DispProgress);
    m_skipCMMode = m_store.boolForKey(SetupKeys::SkipCommercialMode);
    {
        std::lock_guard lock(m_textMutex);
        for (int n = 1; n <= keywordCount; ++n)
            m_skipCMWords[n - 1] = m_store.stringForKey(SetupKeys::skipCommercialWord(n)).toUpper();
    }
    std::optional<QColor> color = unarchiveColor(m_store.object(SetupKeys::LightLEDColor));
    if (!color) {
        // The stored value stays untouched; a later change of colour replaces it.
        SystemLog::write(QStringLiteral("Setup::awakeFromNibx: unreadable LightLEDColor, using red"));
        color = defaultLEDColor;
    }
    m_playFinishSound = m_store.boolForKey(SetupKeys::PlayFinishSound);
    m_playArrivalSound = m_store.boolForKey(SetupKeys::PlayArrivalSound);
    m_playSoundVolume = m_store.floatForKey(SetupKeys::PlaySoundVolume);
    m_rotation = m_store.boolForKey(SetupKeys::RotationLeft90);
    m_virtualLED = m_store.boolForKey(SetupKeys::VirtualLED);
    {
        std::lock_guard lock(m_textMutex);
        m_lightLEDColor = *color;
        m_finishSoundName = m_store.stringForKey(SetupKeys::FinishSoundName);
        m_arrivalSoundName = m_store.stringForKey(SetupKeys::ArrivalSoundName);
        // Only the field: storing the value just read would rewrite the file at every start.
        m_desigBrowser = m_store.stringForKey(SetupKeys::DesignateBrowser);
    }

    if (m_logbook.anyCategoryEnabled())
        openLogFile();

    // Opening and testing the board needs the board driver; without one the run goes on with
    // the virtual LED.
    m_ledSystem = nullptr;
    writeSystemLine(QStringLiteral("シリアルポートのオープンに失敗"));
}

void Setup::applicationWillTerminate() {
    if (m_logbook.isOpen())
        _closeLogFile();
}

QString Setup::logFilePath() const {
    std::lock_guard lock(m_textMutex);
    return m_logFilePath;
}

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

void Setup::store(const QString& key, const QVariant& value) {
    m_store.setObject(key, value);
    m_store.flush();
}

void Setup::writeSystemLine(const QString& text) {
    if (m_msgList != nullptr)
        m_msgList->writeStringLog(text);
}

bool Setup::setPortNumber(int number) {
    // Only a port that the board driver opened is kept, and there is no driver yet.
    SystemLog::write(QStringLiteral("Setup::setPortNumber: no board driver, port %1 not opened").arg(number));
    return false;
}

void Setup::setScrollSpeed(int speed) {
    m_scrollSpeed = speed;
    store(SetupKeys::ScrollSpeed, qint64(speed));
}

void Setup::setModuleCount(int count) {
    m_moduleCount = count;
    store(SetupKeys::LEDModuleCount, qint64(count));
}

void Setup::setBrightness(int brightness) {
    m_brightness = brightness;
    store(SetupKeys::LEDBrightness, qint64(brightness));
}

void Setup::setReverse180(bool on) {
    m_reverse180 = on;
    store(SetupKeys::Reverse180, on);
}

void Setup::setLogCategory(Logbook::Category category, const QString& key, bool on) {
    m_logbook.setCategoryEnabled(category, on);
    if (on)
        openLogFile();
    else
        closeLogFile();
    store(key, on);
}

void Setup::setLogRSSRead(bool on) {
    setLogCategory(Logbook::RSSRead, SetupKeys::LogRSSRead, on);
}

void Setup::setLogRSSDisp(bool on) {
    setLogCategory(Logbook::RSSDisp, SetupKeys::LogRSSDisp, on);
}

void Setup::setLogTimer(bool on) {
    setLogCategory(Logbook::Timer, SetupKeys::LogTimer, on);
}

void Setup::setLogSystem(bool on) {
    setLogCategory(Logbook::System, SetupKeys::LogSystem, on);
}

void Setup::setLogFilePath(const QString& path) {
    {
        std::lock_guard lock(m_textMutex);
        m_logFilePath = expandTilde(path);
    }
    store(SetupKeys::LogFilePath, path);
}

void Setup::setDispAuto(bool on) {
    m_dispAuto = on;
    store(SetupKeys::DisplayAuto, on);
}

void Setup::setIsScroll(bool on) {
    m_isScroll = on;
    store(SetupKeys::ScrollToMessage, on);
}

void Setup::setUseNarrowFont(bool on) {
    m_useNarrowFont = on;
    emit expansionChanged(on ? -0.2 : 0.0);
    store(SetupKeys::UseNarrowFont, on);
}

void Setup::setDontShowOlder(bool on) {
    m_dontShowOlder = on;
    store(SetupKeys::DontShowOlder, on);
}

void Setup::setOlderHours(int hours) {
    m_olderHours = hours;
    store(SetupKeys::OlderHours, qint64(hours));
}

void Setup::setUseBitmapFont(bool on) {
    m_useBitmapFont = on;
    store(SetupKeys::UseBitmapFont, on);
}

void Setup::setDispProgress(bool on) {
    m_dispProgress = on;
    store(SetupKeys::DispProgress, on);
}

void Setup::setSkipCMMode(bool on) {
    m_skipCMMode = on;
    store(SetupKeys::SkipCommercialMode, on);
}

void Setup::setSkipCMWord(int number, const QString& text) {
    if (number < 1 || number > keywordCount) {
        SystemLog::write(QStringLiteral("Setup::setSkipCMWord: index error %1").arg(number));
        return;
    }
    {
        std::lock_guard lock(m_textMutex);
        m_skipCMWords[number - 1] = text.toUpper();
    }
    store(SetupKeys::skipCommercialWord(number), text);
}

void Setup::setLightLEDColor(const QColor& color) {
    {
        std::lock_guard lock(m_textMutex);
        m_lightLEDColor = color;
    }
    store(SetupKeys::LightLEDColor, archiveColor(color));
}

void Setup::setPlayFinishSound(bool on) {
    m_playFinishSound = on;
    store(SetupKeys::PlayFinishSound, on);
}

void Setup::setFinishSoundName(const QString& name) {
    {
        std::lock_guard lock(m_textMutex);
        m_finishSoundName = name;
    }
    store(SetupKeys::FinishSoundName, name);
}

void Setup::setPlayArrivalSound(bool on) {
    m_playArrivalSound = on;
    store(SetupKeys::PlayArrivalSound, on);
}

void Setup::setArrivalSoundName(const QString& name) {
    {
        std::lock_guard lock(m_textMutex);
        m_arrivalSoundName = name;
    }
    store(SetupKeys::ArrivalSoundName, name);
}

void Setup::setPlaySoundVolume(double volume) {
    m_playSoundVolume = volume;
    store(SetupKeys::PlaySoundVolume, volume);
}

void Setup::setRotation(bool on) {
    m_rotation = on;
    store(SetupKeys::RotationLeft90, on);
}

void Setup::setVirtualLED(bool on) {
    m_virtualLED = on;
    store(SetupKeys::VirtualLED, on);
}

void Setup::setDesigBrowser(const QString& path) {
    {
        std::lock_guard lock(m_textMutex);
        m_desigBrowser = path;
    }
    store(SetupKeys::DesignateBrowser, path);
}

void Setup::openLogFile() {
    // Failures are logged by the logbook; its lines are then dropped.
    m_logbook.open(logFilePath());
}

void Setup::closeLogFile() {
    if (!m_logbook.anyCategoryEnabled())
        _closeLogFile();
}

void Setup::_closeLogFile() {
    if (m_logbook.isOpen())
        m_logbook.close();
}

std::optional<QUrl> Setup::logFileUrl() const {
    const QString path = logFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

Logbook* Setup::logFileHandle() {
    return m_logbook.isOpen() ? &m_logbook : nullptr;
}

bool Setup::isCommercialMessage(const QString& title) const {
    if (!skipCMMode())
        return false;
    const QString upperTitle = title.toUpper();
    for (int n = 1; n <= keywordCount; ++n) {
        if (isCommercialMessage(upperTitle, skipCMWord(n)))
            return true;
    }
    return false;
}

bool Setup::isCommercialMessage(const QString& upperTitle, const QString& keyword) {
    if (keyword.isEmpty())
        return false;
    // In one normal form both spellings of an accented letter compare equal, and the length
    // of an occurrence is the keyword's own.
    const QString t = upperTitle.normalized(QString::NormalizationForm_C);
    const QString w = keyword.normalized(QString::NormalizationForm_C);
    qsizetype at = t.indexOf(w);
    // A match that ends before a combining mark is part of another character, not an occurrence.
    while (at >= 0 && markAt(t, at + w.size()))
        at = t.indexOf(w, at + 1);
    if (at < 0)
        return false;
    const qsizetype end = at + w.size();
    if (end >= t.size())
        return false;
    return !isAsciiLetter(t.at(end));
}

bool Setup::isOlderThan(const std::optional<QDateTime>& date) const {
    if (!date || !date->isValid())
        return false;
    return date->msecsTo(Clock::nowUtc()) > qint64(olderHours()) * 3600 * 1000;
}

bool Setup::isOlderThan(const QString& dateText) const {
    return isOlderThan(DateText::dateWithString(dateText));
}

QString Setup::expandTilde(const QString& path) {
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}
