#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

// The localisation table of the user-facing texts. A text is asked for by its key, which is also
// its source text in the Qt Linguist files of resources/translations/, all in one context, so a
// key without a translation shows as itself.
class Localization {
public:
    // The defaults key of the user's choice of language (see setLanguage).
    static constexpr const char* LanguageKey = "Language";

    // The context of every keyed text in the translation files.
    static constexpr const char* context = "Localization";

    // The translation of `key` in the process's table, else `key` itself. Safe from any thread.
    // Pass a string literal: scripts/update_translations.sh collects the keys from these calls.
    static QString localizedString(const char* key);

    // Loads the process's table (once) and hands it to the application object, so that the tr()
    // texts of the models and windows are translated too. Call on the main thread once the
    // application object exists. Answers whether a translation was found.
    static bool loadForApplication();

    // The user's choice of language: "ja", "en", or empty to follow the system's locale. Replaces
    // the process's table (and the application's, when loadForApplication ran) at once; windows
    // built before keep their texts. Main thread; lookups on other threads stay safe.
    static bool setLanguage(const QString& language);
    // The language a choice comes to: Japanese for a Japanese locale, English for every other.
    static QString languageFor(const QString& choice, const QLocale& locale);
    // The language of the process's table: "ja" or "en".
    static QString language();

    // Every keyed text of the windows and alerts, so that the translation tools keep all of them
    // while the calls that use them move about.
    static QStringList keys();

    // resources' translations/ folder, where lrelease puts the .qm files.
    static QString directory();

    // A table of its own (tests, tools): Japanese for a Japanese locale, else English, from
    // `folder`. Answers whether one was found; without one every key answers itself.
    bool load(const QLocale& locale, const QString& folder);
    QString text(const char* key) const;
    QString filePath() const;  // the loaded .qm file, empty when none
    QString languageName() const { return m_language; }
    QTranslator& translator() { return m_translator; }

private:
    QTranslator m_translator;
    QString m_language = QStringLiteral("en");
    bool m_loaded = false;
};
