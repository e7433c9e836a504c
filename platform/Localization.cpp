#include "platform/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QThread>
#include <memory>
#include <mutex>

#include "platform/ResourceLocator.h"
#include "platform/SystemLog.h"

namespace {

const QString baseName = QStringLiteral("orvantarss");

// clang-format off
const char* const keyedTexts[] = {
    // Opening a link
    QT_TRANSLATE_NOOP("Localization", "OpenURLError"),
    QT_TRANSLATE_NOOP("Localization", "OpenURLErrInfo"),
    QT_TRANSLATE_NOOP("Localization", "Understand"),
    // Feed list editing
    QT_TRANSLATE_NOOP("Localization", "Add URL"),
    QT_TRANSLATE_NOOP("Localization", "Edit URL"),
    QT_TRANSLATE_NOOP("Localization", "DeleteRSSURL"),
    QT_TRANSLATE_NOOP("Localization", "DeleteRSSInfo"),
    QT_TRANSLATE_NOOP("Localization", "Delete"),
    QT_TRANSLATE_NOOP("Localization", "TitleSaveURL"),
    QT_TRANSLATE_NOOP("Localization", "TitleLoadURL"),
    QT_TRANSLATE_NOOP("Localization", "Execute"),
    // Reading the feeds
    QT_TRANSLATE_NOOP("Localization", "Read RSS complete"),
    // Logbook file
    QT_TRANSLATE_NOOP("Localization", "TitleSetLogFile"),
    QT_TRANSLATE_NOOP("Localization", "Setup"),
    // Communication test
    QT_TRANSLATE_NOOP("Localization", "Communication test to LED board is succeed."),
    QT_TRANSLATE_NOOP("Localization", "Communication test to LED board is failed."),
    QT_TRANSLATE_NOOP("Localization", "Confirm LED board power and connection, port setting and farmware version."),
    // The board's line lost for good
    QT_TRANSLATE_NOOP("Localization", "BoardLostError"),
    QT_TRANSLATE_NOOP("Localization", "BoardLostInfo"),
    // Timers
    QT_TRANSLATE_NOOP("Localization", "New Timer"),
    QT_TRANSLATE_NOOP("Localization", "Edit Timer"),
    QT_TRANSLATE_NOOP("Localization", "DeleteTimer"),
    QT_TRANSLATE_NOOP("Localization", "DeleteTimerInfo"),
    // Window texts set by the program
    QT_TRANSLATE_NOOP("Localization", "OpenDescriptionDrawer"),
    QT_TRANSLATE_NOOP("Localization", "CloseDescriptionDrawer"),
    QT_TRANSLATE_NOOP("Localization", "ShowMainWindow"),
    QT_TRANSLATE_NOOP("Localization", "TitleLightLEDColor"),
    QT_TRANSLATE_NOOP("Localization", "TitleSelectBrowser"),
    QT_TRANSLATE_NOOP("Localization", "Select"),
    QT_TRANSLATE_NOOP("Localization", "FilterApplications"),
    QT_TRANSLATE_NOOP("Localization", "FilterAllFiles"),
    QT_TRANSLATE_NOOP("Localization", "FilterFeedList"),  // "%1" is the extension
    // About ("%1" is the version)
    QT_TRANSLATE_NOOP("Localization", "AboutVersion"),
    QT_TRANSLATE_NOOP("Localization", "AboutDescription"),
    QT_TRANSLATE_NOOP("Localization", "AboutLicense"),
    QT_TRANSLATE_NOOP("Localization", "AboutFonts"),
};
// clang-format on

// The table every lookup reads. A new choice of language replaces it whole, so a lookup on
// another thread keeps the table it took until it is done with it.
struct ProcessTable {
    std::mutex mutex;
    std::shared_ptr<Localization> table;
    QString choice;
    bool onApplication = false;
    std::unique_ptr<QTranslator> qtTexts;
};

ProcessTable& processTable() {
    static ProcessTable process;
    return process;
}

std::shared_ptr<Localization> makeTable(const QString& choice) {
    auto table = std::make_shared<Localization>();
    const QString language = Localization::languageFor(choice, QLocale());
    if (!table->load(QLocale(language), Localization::directory()))
        SystemLog::write(QStringLiteral("Localization: no translation in %1").arg(Localization::directory()));
    return table;
}

std::shared_ptr<Localization> currentTable() {
    ProcessTable& process = processTable();
    std::lock_guard lock(process.mutex);
    if (!process.table)
        process.table = makeTable(process.choice);
    return process.table;
}

// Hands the table, and Qt's own texts in its language, to the application object.
void installOnApplication(ProcessTable& process, Localization* previous) {
    if (previous != nullptr)
        QCoreApplication::removeTranslator(&previous->translator());
    if (process.qtTexts)
        QCoreApplication::removeTranslator(process.qtTexts.get());
    QCoreApplication::installTranslator(&process.table->translator());
    // Qt's own buttons and panels (OK, Cancel, the file panels) in the same language, when
    // Debian's Qt translations are installed.
    process.qtTexts = std::make_unique<QTranslator>();
    if (process.qtTexts->load(QLocale(process.table->languageName()), QStringLiteral("qtbase"),
                              QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(process.qtTexts.get());
    else
        process.qtTexts.reset();
}

bool onApplicationThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

QString Localization::localizedString(const char* key) {
    return currentTable()->text(key);
}

bool Localization::loadForApplication() {
    const std::shared_ptr<Localization> table = currentTable();
    ProcessTable& process = processTable();
    std::lock_guard lock(process.mutex);
    if (table->m_loaded && onApplicationThread() && !process.onApplication) {
        installOnApplication(process, nullptr);
        process.onApplication = true;
    }
    return table->m_loaded;
}

bool Localization::setLanguage(const QString& language) {
    if (!language.isEmpty() && language != QLatin1String("ja") && language != QLatin1String("en"))
        SystemLog::write(QStringLiteral("Localization::setLanguage: no language \"%1\", the system's is used")
                             .arg(language));
    const std::shared_ptr<Localization> table = makeTable(language);
    ProcessTable& process = processTable();
    std::lock_guard lock(process.mutex);
    const std::shared_ptr<Localization> previous = process.table;
    process.choice = language;
    process.table = table;
    if (process.onApplication && onApplicationThread())
        installOnApplication(process, previous.get());
    return table->m_loaded;
}

QString Localization::languageFor(const QString& choice, const QLocale& locale) {
    if (choice == QLatin1String("ja") || choice == QLatin1String("en"))
        return choice;
    return locale.language() == QLocale::Japanese ? QStringLiteral("ja") : QStringLiteral("en");
}

QString Localization::language() {
    return currentTable()->languageName();
}

QStringList Localization::keys() {
    QStringList list;
    for (const char* key : keyedTexts)
        list.append(QString::fromLatin1(key));
    return list;
}

QString Localization::directory() {
    return ResourceLocator::path(QStringLiteral("translations"));
}

bool Localization::load(const QLocale& locale, const QString& folder) {
    // English for every language but Japanese, the C locale of a bare session among them: the
    // keys are terse identifiers ("DeleteRSSURL"), not texts to show.
    const bool japanese = locale.language() == QLocale::Japanese;
    m_language = japanese ? QStringLiteral("ja") : QStringLiteral("en");
    m_loaded = m_translator.load(QStringLiteral("%1_%2").arg(baseName, m_language), folder);
    return m_loaded;
}

QString Localization::text(const char* key) const {
    // QTranslator::translate only reads the loaded table; QCoreApplication::translate relies on the
    // same when it calls it from many threads under a shared lock.
    const QString translated = m_loaded ? m_translator.translate(context, key) : QString();
    return translated.isEmpty() ? QString::fromUtf8(key) : translated;
}

QString Localization::filePath() const {
    return m_loaded ? QDir::cleanPath(m_translator.filePath()) : QString();
}
