/*
 * Checks which addresses SiteAccess agrees to open and which program then receives them. Real
 * processes are started: FakeBrowser is a shell script in a temporary folder that leaves one file
 * per start, while DefaultBrowser catches what goes to QDesktopServices, so a test can tell the
 * chosen browser from the fallback. A start runs beside the test, which therefore waits for its
 * record before comparing arguments. URL handlers and PATH belong to the whole process, so a test
 * that changes them has to put them back. QDesktopServices is part of Qt GUI, hence the
 * QGuiApplication in main.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>

#include "app/SiteAccess.h"
#include "platform/DesktopEntryLauncher.h"
#include "support/QtTestMain.h"
#include "support/TestFiles.h"

namespace {

// Stands in for the desktop's default browser: QDesktopServices hands it every URL of its schemes.
class DefaultBrowser : public QObject {
    Q_OBJECT
public:
    // Handlers are registered for the whole process, so this object must live through every open
    // in its test. The schemes file, javascript and feed are there besides the web ones so that a
    // refused address which slipped through would show up in `opened`.
    DefaultBrowser() {
        for (const char* scheme : {"http", "https", "file", "javascript", "feed"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Takes back the same schemes as the constructor registered; a handler left behind would point
    // at a destroyed object and would also answer in later tests. Keep the two lists equal.
    ~DefaultBrowser() override {
        for (const char* scheme : {"http", "https", "file", "javascript", "feed"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    // Qt finds this slot through the string "open" given to setUrlHandler, so a renamed slot still
    // compiles but receives nothing.
    void open(const QUrl& url) { opened.append(url); }
};

// A browser that records each start as one file of NUL-ended arguments, written whole then renamed.
class FakeBrowser {
public:
    // Both the folder and the program have a blank in their names, so a launcher that splits a
    // path at blanks fails here.
    FakeBrowser() : m_dir(QDir::tempPath() + QStringLiteral("/site access-XXXXXX")) {
        // `$$` is the script's process id, which keeps starts that overlap in separate files. The
        // record grows under the name .part.<pid>, which the call.* filter in calls() does not
        // match, and the rename makes it appear complete. The `: >` line creates the file even
        // when there are no arguments, so such a start is counted too.
        program = writeTestFile(m_dir, QStringLiteral("fake browser"),
                                "#!/bin/sh\n"
                                "out=\"$(dirname \"$0\")/calls\"\n"
                                "mkdir -p \"$out\"\n"
                                "tmp=\"$out/.part.$$\"\n"
                                ": > \"$tmp\"\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$tmp\"; done\n"
                                "mv \"$tmp\" \"$out/call.$$\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString program;
    QString folder() const { return m_dir.path(); }
    QString file(const QString& name, const QByteArray& bytes) const {
        return writeTestFile(m_dir, name, bytes);
    }

    // Records come back in the order of their file names, that is by process id compared as text,
    // not in the order of the starts. A test with several starts has to sort before it compares.
    QList<QStringList> calls() const {
        QList<QStringList> result;
        const QDir calls(m_dir.filePath(QStringLiteral("calls")));
        for (const QString& name : calls.entryList({QStringLiteral("call.*")}, QDir::Files)) {
            QFile file(calls.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList arguments;
            // The bytes `a NUL b NUL` split into "a", "b" and an empty tail. An empty record
            // splits into that tail alone, so removeLast() has something to remove there too and
            // leaves an empty argument list.
            for (const QByteArray& argument : file.readAll().split('\0'))
                arguments.append(QString::fromUtf8(argument));
            arguments.removeLast();  // after the last NUL
            result.append(arguments);
        }
        return result;
    }

    // Waits (10 s: far beyond a start on a busy machine) until n starts are recorded.
    bool waitForCalls(int n) const {
        // Asks for at least n records, so a surplus start also ends the wait; the comparison with
        // calls() afterwards is what catches it.
        return QTest::qWaitFor([&] { return calls().size() >= n; }, 10000);
    }

private:
    QTemporaryDir m_dir;
};

// The entries differ in what is wrong with them: a scheme other than http and https, a leading
// hyphen that a browser could take for an option, a leading blank, a web scheme without a host, a
// control character, or no text at all. Both the check and the launch are run over this list.
const char* const kRefused[] = {
    "javascript:alert(document.cookie)",
    "file:///etc/passwd",
    "-remote-debugging-port=9222",
    "--new-window=http://example.org/",
    "-http://example.org/",
    " http://example.org/",
    "data:text/html,<script>alert(1)</script>",
    "feed://example.org/rss",
    "ftp://example.org/",
    "mailto:a@example.org",
    "http://",
    "https:///path-only",
    "http://example.org/\n--incognito",
    "http://example.org/\x1b[2J",
    "",
};

// The accepted samples mark how wide the rule is: a blank in the path, a scheme in capitals, a
// Japanese host and path, and a numeric host with a port. Narrowing the check to tidy ASCII would
// break them.
TEST(SiteAccess, OnlyWebAddressesWithAHostAreOpenable) {
    for (const char* address :
         {"http://example.org/", "https://example.org/a b?x=1&y=2#z", "HTTPS://EXAMPLE.ORG/",
          "https://日本語.example.jp/記事", "http://127.0.0.1:8080/x"})
        EXPECT_TRUE(SiteAccess::isOpenableAddress(QString::fromUtf8(address))) << address;
    for (const char* address : kRefused)
        EXPECT_FALSE(SiteAccess::isOpenableAddress(QString::fromUtf8(address))) << address;
}

TEST(SiteAccess, TheChosenBrowserGetsTheAddressAsItsOneArgument) {
    FakeBrowser browser;
    DefaultBrowser fallback;
    // A shell would split this text at the blank, `;`, `&` and `|` and would run the parts in `$(
    // )` and backquotes. It must arrive unchanged as a single argument, and no file named pwned
    // may appear.
    const QString address = QStringLiteral("https://example.org/a b?x=1&y=$(touch pwned);`id`|cat");
    ASSERT_TRUE(SiteAccess::siteAccessWithAddress(address, browser.program));
    ASSERT_TRUE(browser.waitForCalls(1));
    EXPECT_EQ(browser.calls(), QList<QStringList>{{address}});
    EXPECT_TRUE(fallback.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST(SiteAccess, RefusedAddressesReachNoBrowser) {
    FakeBrowser browser;
    DefaultBrowser fallback;
    for (const char* address : kRefused) {
        EXPECT_FALSE(SiteAccess::siteAccessWithAddress(QString::fromUtf8(address), browser.program))
            << address;
        // With no chosen browser an accepted address goes to the default browser, so the refusal
        // has to come before that choice as well.
        EXPECT_FALSE(SiteAccess::siteAccessWithAddress(QString::fromUtf8(address), QString())) << address;
    }
    // A last good address proves the browser was ready: it is the only start.
    ASSERT_TRUE(
        SiteAccess::siteAccessWithAddress(QStringLiteral("http://example.org/last"), browser.program));
    ASSERT_TRUE(browser.waitForCalls(1));
    EXPECT_EQ(browser.calls(), QList<QStringList>{{QStringLiteral("http://example.org/last")}});
    EXPECT_TRUE(fallback.opened.isEmpty());
}

// Links made to reach a shell, through every kind of chosen browser: a desktop entry that runs its
// browser through `sh -c`, a plain desktop entry and a plain program. Each start must hand over
// exactly the one address and run nothing else.
TEST(SiteAccess, EveryKindOfBrowserGetsTheOneAddressAndNothingElseRuns) {
    FakeBrowser browser;
    DefaultBrowser fallback;
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const QString m = marks.path();
    // Each command touches a file with a letter of its own, a to g, so a stray file in `marks`
    // tells which construct ran: backquotes, `$( )`, `;`, `&&`, `|` or closed quotes. The last two
    // addresses test blanks, one of them followed by something that looks like an option.
    const QStringList opened = {
        "https://example.org/news`touch " + m + "/a`;touch " + m + "/b",
        "https://example.org/$(touch " + m + "/c)",
        "https://example.org/x;touch " + m + "/d&&touch " + m + "/e",
        "https://example.org/x|touch " + m + "/f",
        "https://example.org/'\";touch " + m + "/g;'\"",
        "https://example.org/a b",
        "https://example.org/--help -x",
    };
    const QStringList refused = {
        "https://example.org/\ntouch " + m + "/h",
        "-https://example.org/",
        "--new-window=https://example.org/",
    };
    // Here %u stands inside the text that sh parses, so a shell does see the address and it must
    // still come out as one word. The echo runs in the same shell after the browser has ended and
    // appends one line to `done`.
    const QString viaShell =
        browser.file(QStringLiteral("shell.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh -c \"'" +
                         browser.program.toUtf8() + "' %u; echo x >> '" + m.toUtf8() + "/done'\"\n");
    const QString plainEntry = browser.file(QStringLiteral("plain.desktop"),
                                            "[Desktop Entry]\nType=Application\nName=Plain\nExec=\"" +
                                                browser.program.toUtf8() + "\" --new-window %U\n");

    QList<QStringList> expected;
    for (const QString& address : opened) {
        // Desktop entries deliver the percent-encoded form, so `a b` arrives as `a%20b`, while a
        // plain program gets the text just as it was given. That is why the expected records below
        // mix `encoded` and `address`.
        const QString encoded = QString::fromLatin1(QUrl(address, QUrl::TolerantMode).toEncoded());
        ASSERT_TRUE(SiteAccess::siteAccessWithAddress(address, viaShell)) << qPrintable(address);
        ASSERT_TRUE(SiteAccess::siteAccessWithAddress(address, plainEntry)) << qPrintable(address);
        ASSERT_TRUE(SiteAccess::siteAccessWithAddress(address, browser.program)) << qPrintable(address);
        expected += {{encoded}, {QStringLiteral("--new-window"), encoded}, {address}};
    }
    for (const QString& address : refused) {
        for (const QString& chosen : {viaShell, plainEntry, browser.program})
            EXPECT_FALSE(SiteAccess::siteAccessWithAddress(address, chosen)) << qPrintable(address);
    }

    // Seven addresses through three browsers make 21 records; the refused ones must add none.
    ASSERT_TRUE(browser.waitForCalls(int(expected.size())));
    // Every shell has ended once it has written its line: whatever it was made to run has run.
    QFile done(m + QStringLiteral("/done"));
    // `echo x` writes two bytes, the letter and a line feed, so seven shells make 14. The browser
    // records alone would not do, since a shell still has commands to run after its browser.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() >= 2 * opened.size(); }, 10000));
    QList<QStringList> calls = browser.calls();
    // The starts overlap and their records are ordered by process id, so both lists are sorted to
    // compare contents without order.
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(QDir(m).entryList(QDir::Files), QStringList{QStringLiteral("done")});
    EXPECT_TRUE(fallback.opened.isEmpty());
}

TEST(SiteAccess, ADesktopEntryNamingItsProgramBareFindsItOnThePath) {
    FakeBrowser browser;
    const QByteArray savedPath = qgetenv("PATH");
    // The folder goes in front of the old PATH instead of replacing it, because the script itself
    // needs dirname, mkdir and mv.
    qputenv("PATH", browser.folder().toUtf8() + ':' + savedPath);
    const QString entry =
        browser.file(QStringLiteral("bare.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Bare\nExec=\"fake browser\" %u\n");
    const bool started = SiteAccess::siteAccessWithAddress(QStringLiteral("https://example.org/"), entry);
    // Restored before the first ASSERT, which would leave the test on failure and pass the changed
    // PATH on to later tests.
    qputenv("PATH", savedPath);
    ASSERT_TRUE(started);
    ASSERT_TRUE(browser.waitForCalls(1));
    EXPECT_EQ(browser.calls(), QList<QStringList>{{QStringLiteral("https://example.org/")}});
}

TEST(SiteAccess, WhatIsNotABrowserIsNoLaunch) {
    FakeBrowser browser;
    const QString address = QStringLiteral("https://example.org/");
    const QString plain = browser.file(QStringLiteral("notes.txt"), "not a program\n");
    // The URL names a program that does work, so the refusal must come from Type=Link and not from
    // a missing file.
    const QString link = browser.file(QStringLiteral("link.desktop"),
                                      "[Desktop Entry]\nType=Link\nURL=" + browser.program.toUtf8() + "\n");
    const QString missing = browser.file(QStringLiteral("missing.desktop"),
                                         "[Desktop Entry]\nType=Application\nExec=/no/such/browser %u\n");
    // Exec holds nothing but the field code. Were it filled in first and read afterwards, the
    // address itself would become the program to run.
    const QString codeOnly =
        browser.file(QStringLiteral("code.desktop"), "[Desktop Entry]\nType=Application\nExec=%u\n");
    // The folder is in the list because directories carry execute permission too, so that bit
    // alone cannot make a path a browser.
    for (const QString& path : {QString(), browser.folder(), plain, link, missing, codeOnly,
                                browser.folder() + QStringLiteral("/gone")})
        EXPECT_FALSE(SiteAccess::browserLaunch(path, address)) << qPrintable(path);
    for (const QString& entry : {link, missing, codeOnly}) {
        QString error;
        EXPECT_FALSE(DesktopEntryLauncher::launch(entry, address, &error)) << qPrintable(entry);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(browser.calls().isEmpty());
}

TEST(SiteAccess, WithoutAUsableChosenBrowserTheDefaultBrowserOpensTheAddress) {
    FakeBrowser browser;
    const QString plain = browser.file(QStringLiteral("notes.txt"), "not a program\n");
    const QString broken = browser.file(QStringLiteral("broken.desktop"),
                                        "[Desktop Entry]\nType=Application\nExec=/no/such/browser %u\n");
    DefaultBrowser fallback;
    for (const QString& chosen : {QString(), plain, broken})
        EXPECT_TRUE(SiteAccess::siteAccessWithAddress(QStringLiteral("https://example.org/x"), chosen));
    // One opening for each of the three choices: no path, a file that is not a program, and an
    // entry whose program does not exist.
    EXPECT_EQ(fallback.opened, QList<QUrl>(3, QUrl(QStringLiteral("https://example.org/x"))));
    EXPECT_TRUE(browser.calls().isEmpty());
}

// No DefaultBrowser is created here, so the test depends on the earlier ones having withdrawn
// their handlers.
TEST(SiteAccess, AnswersFalseWhenNoBrowserOpensTheAddress) {
    // The offscreen platform has no default browser to hand the address to.
    EXPECT_FALSE(SiteAccess::siteAccessWithAddress(QStringLiteral("https://example.org/"),
                                                   QStringLiteral("/no/such")));
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}

#include "TestSiteAccess.moc"
