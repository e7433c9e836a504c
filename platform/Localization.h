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
    // The context of every keyed text in the translation files.
    static constexpr const char* context = "Localization";

    // The translation of `key` in the process's table, else `key` itself. Safe from any thread.
    // Pass a string literal: scripts/update_translations.sh collects the keys from these calls.
    static QString localizedString(const char* key);

    // Loads the process's table (once) and hands it to the application object, so that the tr()
    // texts of the models and windows are translated too. Call on the main thread once the
    // application object exists. Answers whether a translation was found.
    static bool loadForApplication();

    // Every keyed text of the windows and alerts, so that the translation tools keep all of them
    // while the calls that use them move about.
    static QStringList keys();

    // resources' translations/ folder, where lrelease puts the .qm files.
    static QString directory();

    // A table of its own (tests, tools): the translation for `locale` in `folder`, else Japanese.
    // Answers whether one was found; without one every key answers itself.
    bool load(const QLocale& locale, const QString& folder);
    QString text(const char* key) const;
    QString filePath() const;  // the loaded .qm file, empty when none

private:
    QTranslator m_translator;
    bool m_loaded = false;
};
