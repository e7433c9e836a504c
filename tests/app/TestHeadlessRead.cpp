/*
 * Runs the built orvanta-rss program as a child process and checks what a single read prints,
 * stores, logs and sends. The fixture serves the feeds, writeDefaults stores the feed list in a
 * temporary home, and run starts the program with its environment pointing there. A test that
 * reads must therefore call writeDefaults before run. The home lasts for the whole test, so a
 * second run finds what the first one stored.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QVariantList>

#include "board/PtyPeer.h"
#include "feeds/RSSList.h"
#include "platform/DefaultsRecord.h"
#include "platform/DefaultsStore.h"
#include "platform/ShiftJis.h"
#include "settings/Setup.h"
#include "support/HttpTestServer.h"
#include "support/ProgramRun.h"
#include "support/TempHome.h"

namespace {

// Builds a feed whose items are dated one day apart, at 04:00 UTC from 11 June 2025: the first
// title gets the 11th, the second the 12th, so later titles are newer. The tests' expected order
// and dates rest on this. The day is simply 10 + n, so a list of more than 20 titles would run
// past the end of June.
QByteArray rss20(const QString& siteName, const QStringList& titles) {
    QString xml = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                      "<title>%1</title><link>http://example.org/</link>")
                      .arg(siteName);
    int n = 0;
    for (const QString& title : titles) {
        ++n;
        // Both %1 markers take the title, escaped so that quotes and ampersands stay valid XML.
        // The arg calls work one after another on the result, so a title must not contain a marker
        // such as %2 itself.
        xml +=
            QStringLiteral(
                "<item><title>%1</title><link>http://example.org/%2</link><description>About %1</description>"
                "<pubDate>Tue, %3 Jun 2025 04:00:00 +0000</pubDate></item>")
                .arg(title.toHtmlEscaped())
                .arg(n)
                .arg(10 + n);
    }
    return (xml + QStringLiteral("</channel></rss>\n")).toUtf8();
}

// GoogleTest builds a new fixture for each test, so neither stored messages nor the server's hit
// counts carry over from one test to the next.
class HeadlessReadTest : public ::testing::Test {
protected:
    using Run = ProgramRun;

    // One feed fails with status 500. The feed at /off.xml is a good one on purpose: if the
    // program read it despite its disabled entry, its headline would appear and its hit count
    // would rise.
    void SetUp() override {
        server.setBody("/a.xml", rss20("Site A", {"朝市は今週末も開催", "Say \"hello\""}),
                       "application/rss+xml");
        server.setBody("/b.xml", rss20("Site B", {"Ferry timetable"}), "application/rss+xml");
        server.setStatus("/broken.xml", 500);
        server.setBody("/off.xml", rss20("Site Off", {"Never shown"}), "application/rss+xml");
    }

    static DefaultsRecord entry(const QString& address, bool enabled, const QString& name) {
        return {{RSSList::ValidateKey, enabled},
                {RSSList::AddressKey, address},
                {RSSList::NameKey, name},
                {RSSList::FormatKey, qint64(2)}};
    }

    // The user's defaults file as the user would leave it, written before the program starts.
    void writeDefaults(DefaultsRecord extra = {}) {
        // The order matters, since the expected headlines and log lines follow it. The broken and
        // the disabled feed stand between the good ones, which shows that neither stops the read
        // before Site B.
        DefaultsRecord values{{RSSList::SiteAddressesKey,
                               QVariantList{toVariant(entry(server.url("/a.xml"), true, "Site A")),
                                            toVariant(entry(server.url("/broken.xml"), true, "Broken")),
                                            toVariant(entry(server.url("/off.xml"), false, "Off")),
                                            toVariant(entry(server.url("/b.xml"), true, "Site B"))}}};
        for (const auto& [key, value] : extra.entries())
            values.insert(key, value);
        // The folder must exist before the file can be opened. A failed ASSERT below returns from
        // this helper only, not from the calling test.
        QDir().mkpath(QFileInfo(home.defaultsPath()).path());
        QFile file(home.defaultsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DefaultsStore::serialize(values));
    }

    ProgramRun run(const QStringList& arguments, const QString& ports = {}) {
        // A copy of the environment is changed, so the test process keeps its own. Both variables
        // are set, or a configuration folder inherited from the machine could lead the program
        // away from the temporary home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.configHome());
        // No board, whatever serial ports this machine has.
        env.insert("ORVANTA_SERIAL_PORTS", ports.isEmpty() ? home.path() + "/no-board" : ports);
        return runProgram(QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss"), arguments, env);
    }

    TempHome home;
    HttpTestServer server;
};

// Output that ends in a newline splits into one empty piece too many: "a\nb\n" gives three, of
// which two remain. Empty output gives an empty list. Just the last piece is dropped, so a blank
// line in the middle still counts and upsets the size checks.
QList<QByteArray> lines(const QByteArray& out) {
    QList<QByteArray> result = out.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

TEST_F(HeadlessReadTest, ReadOncePrintsOneJsonObjectPerMessageInListOrder) {
    writeDefaults();
    const Run first = run({"--headless", "--read-once", "--json"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();

    const QList<QByteArray> objects = lines(first.out.toUtf8());
    // Two messages from Site A and one from Site B.
    ASSERT_EQ(objects.size(), 3) << first.out.toStdString();
    QStringList headlines;
    for (const QByteArray& line : objects) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        const QJsonObject object = doc.object();
        headlines.append(object.value("HeadlineString").toString());
        EXPECT_TRUE(object.value("NewRSSMessage").toBool());
        // Keys in record order, as the message list stores them.
        QStringList keys;
        // The keys are taken from the raw text because QJsonObject sorts its keys and so loses the
        // printed order. A key must directly follow a brace or comma and directly precede a colon,
        // so the quoted word inside a headline is not mistaken for one.
        static const QRegularExpression keyPattern(QStringLiteral("[{,]\"(\\w+)\":"));
        for (const QRegularExpressionMatch& m : keyPattern.globalMatch(QString::fromUtf8(line)))
            keys.append(m.captured(1));
        EXPECT_EQ(keys, QStringList({"HeadlineString", "DateString", "DescriptionString", "RSSNameString",
                                     "LinkString", "NewRSSMessage"}));
    }
    // Oldest first, grouped by feed; the broken feed adds nothing and the disabled one is not read.
    EXPECT_EQ(headlines, QStringList({"朝市は今週末も開催", "Say \"hello\"", "Ferry timetable"}));
    // The feed says 04:00 +0000 on 11 June; the expected text is nine hours ahead, at 13:00.
    EXPECT_EQ(QJsonDocument::fromJson(objects.first()).object().value("DateString").toString(),
              "06/11 13:00");
    EXPECT_EQ(server.hits("/off.xml"), 0);

    // The list persisted, in a file of its own: a second run marks nothing new.
    EXPECT_TRUE(QFile::exists(QFileInfo(home.defaultsPath()).path() + "/messages.json"));
    QFile stored(home.defaultsPath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("LastRSSMessages"));
    // Same home and same feeds: the size check below shows that known messages are neither added
    // twice nor dropped, only no longer marked as new.
    const Run second = run({"--headless", "--read-once", "--json"});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    ASSERT_EQ(lines(second.out.toUtf8()).size(), 3);
    for (const QByteArray& line : lines(second.out.toUtf8()))
        EXPECT_FALSE(QJsonDocument::fromJson(line).object().value("NewRSSMessage").toBool())
            << line.toStdString();
}

TEST_F(HeadlessReadTest, ReadOnceFollowsTheStoredOptionsAndWritesTheLogbook) {
    const QString logPath = home.path() + "/log/Logbook.txt";
    // The limit of one message per site keeps the newer headline of Site A, dated the 12th, and
    // drops the one of the 11th. Newest first then puts Site A before Site B, whose message is of
    // the 11th.
    writeDefaults({{"UseMaxMessages", true},
                   {"MaxSiteMessages", qint64(1)},
                   {"DispMessageOrder", qint64(1)},
                   {SetupKeys::LogRSSRead, true},
                   {SetupKeys::LogSystem, true},
                   {SetupKeys::LogFilePath, logPath}});
    const Run result = run({"--headless", "--read-once"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Newest first, one per feed; plain text marks new messages with an asterisk.
    EXPECT_EQ(
        result.out,
        QStringLiteral("* 06/12 13:00 Say \"hello\"【Site A】\n* 06/11 13:00 Ferry timetable【Site B】\n"));

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList events;
    // The log is Shift JIS, so it is decoded before it is cut. The first 18 characters of each
    // line are left out of the comparison, counted in characters and not in bytes.
    for (const QString& line : ShiftJis::decode(log.readAll()).split('\n', Qt::SkipEmptyParts))
        events.append(line.mid(18));
    // A read opens no port, so no line says that none opened.
    EXPECT_EQ(events, QStringList({"システム:OrvantaRSS開始", "RSS読込:" + server.url("/a.xml") + " 結果:OK",
                                   "RSS読込:" + server.url("/broken.xml") + " 結果:RSS読込エラー",
                                   "RSS読込:" + server.url("/b.xml") + " 結果:OK", "RSS読込終了:3",
                                   "システム:OrvantaRSS終了"}));
}

TEST_F(HeadlessReadTest, ReadOnceLeavesTheSerialPortAlone) {
    // A port that exists and would answer: the read must not open it, send to it or wait on it.
    PtyPeer peer([](const QByteArray& line) { return PtyPeer::answer(line, "V ver 1\r\n"); });
    writeDefaults();
    // The peer's path replaces the default one that names no board, so this time the program has a
    // port it could open.
    const Run result = run({"--headless", "--read-once"}, peer.slavePath());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(lines(result.out.toUtf8()).size(), 3) << result.out.toStdString();
    // The peer records what reaches it, so a single byte sent during the read would fail this.
    EXPECT_EQ(peer.received(), QByteArray());
}

TEST_F(HeadlessReadTest, OptionsWithoutAReadAnswerAndQuit) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray inOut;
        QByteArray inErr;
    };
    // Wrong combinations and unknown options end with code 2 and name the trouble on the error
    // output, while the version and help texts go to standard output with code 0.
    const QList<Case> cases = {
        {{"--version"}, 0, "OrvantaRSS " ORVANTA_VERSION, ""},
        {{"--help"}, 0, "--read-once", ""},
        {{"--help"}, 0, "--demo", ""},
        {{"--demo", "--no-auto"}, 2, "", "--demo takes neither"},
        {{"--headless", "--read-once", "--no-auto"}, 2, "", "--no-auto does not go with --read-once"},
        {{"--read-once"}, 2, "", "--read-once works only with --headless"},
        {{"--headless", "--json"}, 2, "", "--json works only with --headless --read-once"},
        {{"--bogus"}, 2, "", "bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // writeDefaults is not called in this test, so the home starts without a defaults file.
        // All the runs share that home, and the one check after the loop covers them together.
        const Run result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.out.contains(c.inOut)) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(c.inErr)) << result.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(home.defaultsPath())) << "nothing is read or written";
}

}  // namespace
