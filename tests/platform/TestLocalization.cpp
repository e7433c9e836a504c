/*
 * Checks how texts are looked up by key in the Japanese and English tables of the build tree, and
 * which language is chosen for a locale and a user's choice. Most tests load a Localization of
 * their own and touch no shared state. The thread test and the application test use the static
 * functions instead, where setLanguage swaps the one table of the process and a lookup may come
 * from another thread. The last test reads the translation sources themselves and compares them
 * with the list of keys.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/Localization.h"

namespace {

// The process's table follows the system locale, which Qt reads once: the C locale of a bare
// session is set before anything asks for it.
const bool cLocale = [] {
    // LANGUAGE, LC_ALL and LC_MESSAGES outrank LANG, so setting LANG alone would change nothing on
    // a desktop that sets one of them.
    setenv("LANG", "C", 1);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        unsetenv(name);
    // The value itself says nothing: it gives the lambda a variable to initialise, which happens
    // before main starts the tests.
    return true;
}();

const QString buildTranslations = QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/translations");

// Both texts are UTF-8 literals, so the Japanese has to go through QString::fromUtf8 before it is
// compared.
struct KeyCase {
    const char* key;
    const char* japanese;
};

// Used by the test of a single table and by the threads below, so an entry added here is checked
// in both.
const KeyCase keyCases[] = {
    {"Add URL", "URLの追加"},
    {"Edit URL", "URLの編集"},
    {"Delete", "削除"},
    {"Understand", "了解"},
    {"Read RSS complete", "RSS読込完了"},
    {"Communication test to LED board is failed.", "LED電光掲示板との通信テストに失敗しました。"},
    {"New Timer", "新規タイマー"},
    // The board lost: the run goes on and takes the board up again.
    {"BoardLostError", "通信ポート再開エラー"},
    {"BoardLostInfo",
     "通信ポートの再開に失敗し、LED電光掲示板との通信が途切れました。OrvantaRSSは掲示板を探し続け、"
     "応答があれば表示を再開します。"},
};

TEST(Localization, JapaneseFromTheBuildTreeAnswersTheKeys) {
    Localization table;
    ASSERT_TRUE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), buildTranslations));
    // The locale asked for is ja_JP but the file is named for the language alone: the region is
    // dropped in the search.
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
        // The byte array from toUtf8 lives until the end of this statement, long enough for the
        // call that reads its pointer.
        const QString text = table.text(key.toUtf8().constData());
        // A missing entry answers with its own key, so a text equal to its key is how a gap shows.
        // A Japanese text spelled exactly like its key would fail here too.
        EXPECT_NE(text, key) << qPrintable(key);
        EXPECT_FALSE(text.isEmpty()) << qPrintable(key);
    }
}

TEST(Localization, AKeyWithoutTranslationAnswersItself) {
    Localization table;
    ASSERT_TRUE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), buildTranslations));
    EXPECT_EQ(table.text("No such key"), QStringLiteral("No such key"));
    EXPECT_EQ(table.text(""), QString());
    // A column title of a model lives in the model's own context, not among the keyed texts.
    EXPECT_EQ(table.text("Status"), QStringLiteral("Status"));
}

TEST(Localization, WithoutTranslationFilesEveryKeyAnswersItself) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    Localization table;
    // A failed load leaves a table that can still be asked: it has no file path and gives the keys
    // back.
    EXPECT_FALSE(table.load(QLocale(QLocale::Japanese, QLocale::Japan), empty.path()));
    EXPECT_EQ(table.filePath(), QString());
    EXPECT_EQ(table.text("Add URL"), QStringLiteral("Add URL"));
}

// Japanese for a Japanese locale, English for every other, the C locale of a bare session among
// them; a choice of the user's wins over the locale.
TEST(Localization, JapaneseForJapaneseAndEnglishForEveryOtherLanguage) {
    struct Case {
        QLocale locale;
        const char* choice;
        const char* language;
        const char* deleteText;
    };
    // The choice is looked at first, then the locale: French with "ja" gives Japanese, Japanese
    // with "en" gives English. A choice without a table, "klingon", does not stick, and French
    // ends at "en".
    const Case cases[] = {
        {QLocale::c(), "", "en", "Delete"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "", "en", "Delete"},
        {QLocale(QLocale::German, QLocale::Germany), "", "en", "Delete"},
        {QLocale(QLocale::Japanese), "", "ja", "削除"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "en", "en", "Delete"},
        {QLocale(QLocale::French), "ja", "ja", "削除"},
        {QLocale(QLocale::French), "klingon", "en", "Delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " / " + c.choice);
        const QString language = Localization::languageFor(QString::fromLatin1(c.choice), c.locale);
        EXPECT_EQ(language, QString::fromLatin1(c.language));
        Localization table;
        // The name from languageFor goes straight into load, so this also shows that each language
        // it answers here has a file.
        ASSERT_TRUE(table.load(QLocale(language), buildTranslations));
        EXPECT_EQ(table.languageName(), language);
        EXPECT_EQ(table.text("Delete"), QString::fromUtf8(c.deleteText));
    }
}

// Every keyed text reads as English in the English table, not as its terse key.
TEST(Localization, EnglishAnswersEveryKeyWithAText) {
    Localization table;
    ASSERT_TRUE(table.load(QLocale(QLocale::English), buildTranslations));
    EXPECT_EQ(table.text("DeleteRSSURL"), QStringLiteral("Delete the selected feed address?"));
    EXPECT_EQ(table.text("Add URL"), QStringLiteral("Add Feed"));
    // Only emptiness is checked, since an English text may rightly equal its key, as "Delete"
    // does.
    for (const QString& key : Localization::keys())
        EXPECT_FALSE(table.text(key.toUtf8().constData()).isEmpty()) << qPrintable(key);
}

TEST(Localization, ProcessTableFromManyThreadsWhileTheLanguageChanges) {
    ASSERT_TRUE(cLocale);
    ASSERT_TRUE(Localization::setLanguage(QStringLiteral("ja")));
    // The first lookups race for the one load.
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no lock is needed, and the slots are read after the
    // joins. It has to be a vector of int: vector<bool> packs its elements into shared bytes, and
    // the threads would then race.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // makes 200 rounds of 9 keys, 1800 lookups.
        threads.emplace_back([&wrong, t] {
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

    // A lookup racing a change answers one language or the other, never a freed table.
    std::atomic<bool> done{false};
    // Until the first change the answer is Japanese, and from then on it depends on the moment, so
    // both texts are accepted.
    std::thread reader([&done] {
        while (!done.load()) {
            const QString text = Localization::localizedString("Delete");
            EXPECT_TRUE(text == QStringLiteral("削除") || text == QStringLiteral("Delete"))
                << qPrintable(text);
        }
    });
    // Even rounds set English and odd ones Japanese. The last round is 49, so the language is "ja"
    // at the end, as checked below; an odd number of rounds would end in English.
    for (int round = 0; round < 50; ++round)
        Localization::setLanguage(round % 2 == 0 ? QStringLiteral("en") : QStringLiteral("ja"));
    // Has to come before the join, as the reader loops until it sees the flag.
    done.store(true);
    reader.join();
    EXPECT_EQ(Localization::language(), QStringLiteral("ja"));
    // An empty choice means none: the language follows the system locale again, which was set to C
    // at the top.
    Localization::setLanguage(QString());
    EXPECT_EQ(Localization::language(), QStringLiteral("en")) << "the C locale";
}

TEST(Localization, TheApplicationTranslatesTheModelsTitlesToo) {
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it. The list ends in a null pointer, as main's does.
    int argc = 1;
    char name[] = "TestLocalization";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Nothing is installed yet, so translate gives back the source text. This is what makes the
    // Japanese answer below a proof of loadForApplication.
    EXPECT_EQ(QCoreApplication::translate("RSSListModel", "Status"), QStringLiteral("Status"));
    ASSERT_TRUE(Localization::setLanguage(QStringLiteral("ja")));
    ASSERT_TRUE(Localization::loadForApplication());
    EXPECT_EQ(QCoreApplication::translate("RSSListModel", "Status"), QStringLiteral("状態"));
    EXPECT_EQ(QCoreApplication::translate("MessageListModel", "Headline"), QStringLiteral("見出し"));
    EXPECT_EQ(QCoreApplication::translate(Localization::context, "Add URL"), QStringLiteral("URLの追加"));
    // Qt's own dialog buttons follow (bootstrap installs Debian's Qt translations).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    // Once installed, a new choice replaces both tables.
    ASSERT_TRUE(Localization::setLanguage(QStringLiteral("en")));
    // loadForApplication is not called again: setLanguage alone has to exchange what the
    // application has installed.
    EXPECT_EQ(QCoreApplication::translate("RSSListModel", "Status"), QStringLiteral("Status"));
    // This title is Japanese in the source, so English needs a table as well; without one the
    // window would show the Japanese.
    EXPECT_EQ(QCoreApplication::translate("RSSListModel", "未読込"), QStringLiteral("Not read"));
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "&Start"), QStringLiteral("&Start"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    Localization::setLanguage(QStringLiteral("ja"));
    // The shortcut letter stays S: Japanese has no letter to underline, so the text carries (&S)
    // at its end.
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "&Start"), QStringLiteral("表示開始(&S)"));
}

// lrelease leaves an unfinished entry out of the table, so its key would show in the window.
TEST(Localization, EveryEntryOfTheTranslationFilesIsFinished) {
    // Reads the .ts sources from the source tree, since an entry left out of a .qm file can no
    // longer be seen there.
    const QDir folder(QStringLiteral(ORVANTA_SOURCE_DIR "/resources/translations"));
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& fileName : files) {
        QFile file(folder.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(fileName);
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        QStringList keyed;
        // Context and source keep the last value read: a name element comes before the messages of
        // its context, and a source before its translation.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
                if (context == QLatin1String(Localization::context))
                    keyed.append(source);
            } else if (xml.name() == QLatin1String("translation")) {
                const QString where =
                    fileName + QLatin1Char(' ') + context + QStringLiteral(" \"") + source + QLatin1Char('"');
                // Read before readElementText, which moves the reader on to the end of the
                // element, where the attributes are gone. Any type at all fails the entry, not
                // just "unfinished".
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                EXPECT_TRUE(type.isEmpty()) << qPrintable(where) << " is " << qPrintable(type);
                EXPECT_FALSE(xml.readElementText().isEmpty()) << qPrintable(where) << " is empty";
            }
        }
        // atEnd is also true after a parse error, so a broken file would leave the loop early and
        // look complete without this check.
        EXPECT_FALSE(xml.hasError()) << qPrintable(fileName) << ": " << qPrintable(xml.errorString());
        // Checked for each file, so a new key has to be entered in every language.
        for (const QString& key : Localization::keys())
            EXPECT_TRUE(keyed.contains(key)) << qPrintable(fileName) << " lacks " << qPrintable(key);
    }
}

}  // namespace
