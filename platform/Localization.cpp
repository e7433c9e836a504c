#include "platform/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QThread>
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
    // Timers
    QT_TRANSLATE_NOOP("Localization", "New Timer"),
    QT_TRANSLATE_NOOP("Localization", "Edit Timer"),
    QT_TRANSLATE_NOOP("Localization", "DeleteTimer"),
    QT_TRANSLATE_NOOP("Localization", "DeleteTimerInfo"),
    // About ("%1" is the version)
    QT_TRANSLATE_NOOP("Localization", "AboutVersion"),
    QT_TRANSLATE_NOOP("Localization", "AboutDescription"),
    QT_TRANSLATE_NOOP("Localization", "AboutLicense"),
    QT_TRANSLATE_NOOP("Localization", "AboutFonts"),
};
// clang-format on

Localization& processTable() {
    static Localization table;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!table.load(QLocale(), Localization::directory()))
            SystemLog::write(
                QStringLiteral("Localization: no translation in %1").arg(Localization::directory()));
    });
    return table;
}

}  // namespace

QString Localization::localizedString(const char* key) {
    return processTable().text(key);
}

bool Localization::loadForApplication() {
    Localization& table = processTable();
    QCoreApplication* app = QCoreApplication::instance();
    static bool installed = false;
    if (table.m_loaded && app != nullptr && QThread::currentThread() == app->thread() && !installed) {
        installed = QCoreApplication::installTranslator(&table.m_translator);
        // Qt's own buttons and panels (OK, Cancel, the file panels) in the same language, when
        // Debian's Qt translations are installed.
        static QTranslator qtTexts;
        if (qtTexts.load(QLocale(table.m_translator.language()), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qtTexts);
    }
    return table.m_loaded;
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
    // The user's own language when there is a translation for it; else Japanese, the language the
    // window layouts are written in, also for the C locale: the keys are terse identifiers
    // ("DeleteRSSURL"), not texts to show, and a window half in Japanese and half in keys would
    // serve nobody.
    m_loaded =
        m_translator.load(locale, baseName, QStringLiteral("_"), folder) ||
        m_translator.load(QLocale(QLocale::Japanese, QLocale::Japan), baseName, QStringLiteral("_"), folder);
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
