/*
 * Checks the translation tables behind Localization at three levels: tables loaded by hand from
 * the build tree, the one table shared by the process, and the translations installed for
 * QCoreApplication::translate. A last test reads the .ts source files themselves. A lookup that
 * finds nothing answers with its own key, and the tests rely on this to tell a hit from a miss.
 * The locale environment is set while statics are initialised, before main, because the process's
 * table depends on it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/Localization.h"

namespace {

// The process's table follows the system locale, which Qt reads once: the C locale of a bare
// session is set before anything asks for it.
const bool cLocale = [] {
    // LANG has the lowest rank among the locale variables, so it decides only once the ones
    // removed below are gone.
    setenv("LANG", "C", 1);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        unsetenv(name);
    // The value only gives the constant something to hold. The work is the change to the
    // environment, which happens before gtest runs its first test.
    return true;
}();

// The macro has to expand to a string literal, since it is joined with the folder name at compile
// time.
const QString buildTranslations = QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/translations");

// One key as the code asks for it, with the expected text as UTF-8 bytes. Both are plain pointers
// to literals, so the table needs no conversion until it is used.
struct KeyCase {
    const char* key;
    const char* japanese;
};

// The English wording is itself the lookup key. Changing a letter here without changing the
// translation files makes the lookup miss and answer in English.
const KeyCase keyCases[] = {
    {"Add URL", "URLの追加"},
    {"Edit URL", "URLの編集"},
    {"Delete", "削除"},
    {"Understand", "了解"},
    {"Read RSS complete", "RSS読込完了"},
    {"Communication test to LED board is failed.", "LED電光掲示板との通信テストに失敗しました。"},
    {"New Timer", "新規タイマー"},
};

TEST(Localization, JapaneseFromTheBuildTreeAnswersTheKeys) {
    Localization table;
    ASSERT_TRUE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), buildTranslations));
    // Asking for ja_JP finds the file for plain ja. The expected path is cleaned first because the
    // comparison is textual and the build folder may contain parts such as "..".
    EXPECT_EQ(table.filePath(), QDir::cleanPath(buildTranslations + QStringLiteral("/orvantarss_ja.qm")));
    for (const KeyCase& c : keyCases)
        EXPECT_EQ(table.text(c.key), QString::fromUtf8(c.japanese)) << c.key;
}

TEST(Localization, EveryKeyedTextHasItsTranslation) {
    Localization table;
    ASSERT_TRUE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), buildTranslations));
    const QStringList keys = Localization::keys();
    ASSERT_FALSE(keys.isEmpty());
    for (const QString& key : keys) {
        const QString text = table.text(key.toUtf8().constData());
        // A miss answers the key, so equal text means a missing translation. For the same reason a
        // translation spelled exactly like its key would fail here.
        EXPECT_NE(text, key) << qPrintable(key);
        EXPECT_FALSE(text.isEmpty()) << qPrintable(key);
    }
}

TEST(Localization, AKeyWithoutTranslationAnswersItself) {
    Localization table;
    // The table is loaded on purpose: the misses below come from the keys, not from a missing
    // file.
    ASSERT_TRUE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), buildTranslations));
    EXPECT_EQ(table.text("No such key"), QStringLiteral("No such key"));
    EXPECT_EQ(table.text(""), QString());
    // A column title of a model lives in the model's own context, not among the keyed texts.
    EXPECT_EQ(table.text("Status"), QStringLiteral("Status"));
}

TEST(Localization, WithoutTranslationFilesEveryKeyAnswersItself) {
    QTemporaryDir empty;
    // Without a valid folder the path would be empty, and load would not be tested against a
    // folder that exists but holds no translations.
    ASSERT_TRUE(empty.isValid());
    Localization table;
    EXPECT_FALSE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), empty.path()));
    EXPECT_EQ(table.filePath(), QString());
    EXPECT_EQ(table.text("Add URL"), QStringLiteral("Add URL"));
}

// The windows are laid out in Japanese, so a language without a translation of its own (the C
// locale of a bare session among them) gets the Japanese texts rather than a mix of labels and keys.
TEST(Localization, LanguagesWithoutTranslationGetJapanese) {
    // The last locale does have a translation. It is here to show that the language alone, without
    // Japan as its territory, is enough.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Japanese)}) {
        Localization table;
        ASSERT_TRUE(table.load(locale, buildTranslations)) << qPrintable(locale.name());
        EXPECT_EQ(table.text("Delete"), QStringLiteral("削除")) << qPrintable(locale.name());
    }
}

// This is the first test in the file to use the process's table, so in the usual order of
// definition the load has not happened before the threads start. A shuffled run still passes.
TEST(Localization, ProcessTableInTheCLocaleFromManyThreads) {
    ASSERT_TRUE(cLocale);
    // The first lookups race for the one load.
    std::vector<std::thread> threads;
    // One counter per thread. Each thread touches only its own element and the vector is not
    // resized while they run, so plain integers are enough.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong, t] {
            // 200 rounds over seven keys make 1400 lookups per thread. One wrong answer during the
            // load is enough to fail that thread.
            for (int round = 0; round < 200; ++round) {
                for (const KeyCase& c : keyCases) {
                    if (Localization::localizedString(c.key) != QString::fromUtf8(c.japanese))
                        ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(Localization::localizedString("No such key"), QStringLiteral("No such key"));
}

TEST(Localization, TheApplicationTranslatesTheModelsTitlesToo) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are declared before it and destroyed after it. The name is an array because argv wants
    // writable characters.
    int argc = 1;
    char name[] = "TestLocalization";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Untranslated before the load, which proves that the Japanese answer below comes from
    // loadForApplication.
    EXPECT_EQ(QCoreApplication::translate("RSSListModel", "Status"), QStringLiteral("Status"));
    ASSERT_TRUE(Localization::loadForApplication());
    EXPECT_EQ(QCoreApplication::translate("RSSListModel", "Status"), QStringLiteral("状態"));
    EXPECT_EQ(QCoreApplication::translate("MessageListModel", "Headline"), QStringLiteral("見出し"));
    EXPECT_EQ(QCoreApplication::translate(Localization::context, "Add URL"), QStringLiteral("URLの追加"));
    // Qt's own dialog buttons follow (bootstrap installs Debian's Qt translations).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

// lrelease leaves an unfinished entry out of the table, so its key would show in the window.
TEST(Localization, EveryEntryOfTheTranslationFilesIsFinished) {
    // The source folder, not the build tree: the state of an entry is recorded only in the .ts
    // files.
    const QDir folder(QStringLiteral(ORVANTA_SOURCE_DIR "/resources/translations"));
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& fileName : files) {
        QFile file(folder.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(fileName);
        QXmlStreamReader xml(&file);
        // Context and source keep the last values seen. In a .ts file the context's name comes
        // before its messages and a message's source before its translation, so both are current
        // when a translation turns up.
        QString context;
        QString source;
        QStringList keyed;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
                // Only texts of Localization's own context count as keyed. The same text in a
                // model's context does not satisfy the check at the end.
                if (context == QLatin1String(Localization::context))
                    keyed.append(source);
            } else if (xml.name() == QLatin1String("translation")) {
                const QString where =
                    fileName + QLatin1Char(' ') + context + QStringLiteral(" \"") + source + QLatin1Char('"');
                // Read before the element's text, because readElementText moves on to the end tag,
                // where the attributes are no longer available. A finished entry has no type
                // attribute, so any value at all is reported.
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                EXPECT_TRUE(type.isEmpty()) << qPrintable(where) << " is " << qPrintable(type);
                EXPECT_FALSE(xml.readElementText().isEmpty()) << qPrintable(where) << " is empty";
            }
        }
        // A parse error also ends the loop above, so without this check a broken file would pass
        // with only its first part examined.
        EXPECT_FALSE(xml.hasError()) << qPrintable(fileName) << ": " << qPrintable(xml.errorString());
        // The opposite direction: a key in the program that was never entered in a file has no
        // entry for the loop to complain about.
        for (const QString& key : Localization::keys())
            EXPECT_TRUE(keyed.contains(key)) << qPrintable(fileName) << " lacks " << qPrintable(key);
    }
}

}  // namespace
