/*
 * Runs the built command-line feed tool as a separate process and checks its output, error text
 * and exit status. Documents come from local files or from an HTTP server owned by the fixture,
 * which also counts requests. Across the tests the status is 0 when each address was read, 1 when
 * one of them failed and 2 for wrong usage. JSON output is one object per line, in the order of
 * the addresses.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include "support/HttpTestServer.h"
#include "support/ProgramRun.h"
#include "support/TempHome.h"

namespace {

using ToolRun = ProgramRun;

// The path is fixed at compile time from ORVANTA_BINARY_DIR, so the tool must have been built
// there before these tests run.
ToolRun runTool(const QStringList& arguments) {
    return runProgram(QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-feed/orvanta-feed"), arguments);
}

QString fixtureUrl(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral(ORVANTA_TEST_DATA_DIR "/feeds/") + QLatin1String(name))
        .toString();
}

// The keys of a JSON object in the order they are written.
QStringList keyOrder(const QString& object) {
    // Reads the raw text because QJsonObject keeps its keys sorted, so a parsed object no longer
    // tells the written order. Only keys at depth 1 count: {"a":{"b":1},"c":2} gives a and c.
    QStringList keys;
    int depth = 0;
    static const QRegularExpression key(QStringLiteral("^\"([A-Za-z]+)\":"));
    for (int i = 0; i < object.size(); ++i) {
        const QChar c = object.at(i);
        if (c == QLatin1Char('"')) {
            if (depth == 1) {
                // The colon right behind the closing quote tells a key from a string value.
                const auto match = key.match(object.mid(i));
                if (match.hasMatch())
                    keys.append(match.captured(1));
            }
            // Skips to the closing quote, stepping over escaped characters, so that braces and
            // quotes inside a text do not disturb depth.
            for (++i; i < object.size() && object.at(i) != QLatin1Char('"'); ++i)
                if (object.at(i) == QLatin1Char('\\'))
                    ++i;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        }
    }
    return keys;
}

class OrvantaFeedTest : public ::testing::Test {
protected:
    TempHome home;
    HttpTestServer server;
};

}  // namespace

TEST_F(OrvantaFeedTest, PrintsOneJsonObjectPerFeed) {
    const ToolRun run = runTool({QStringLiteral("--json"), fixtureUrl("rss20-extensions.xml"),
                                 fixtureUrl("rss10-default-ns.xml"), fixtureUrl("atom-default-ns.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    const int formats[] = {2, 1, 3};
    const int counts[] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        QJsonParseError error;
        const QJsonObject feed = QJsonDocument::fromJson(lines[i].toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        EXPECT_EQ(feed.value(QStringLiteral("format")).toInt(), formats[i]);
        EXPECT_EQ(feed.value(QStringLiteral("result")).toInt(), 0);
        EXPECT_EQ(feed.value(QStringLiteral("status")).toString(), QStringLiteral("読込済み"));
        EXPECT_EQ(feed.value(QStringLiteral("items")).toArray().size(), counts[i]);
    }
    const QString first = lines[0];
    const QStringList keys = keyOrder(first);
    // Only the first five keys and the last one are pinned; others may stand between them.
    EXPECT_EQ(keys.mid(0, 5),
              (QStringList{QStringLiteral("address"), QStringLiteral("format"), QStringLiteral("name"),
                           QStringLiteral("result"), QStringLiteral("status")}));
    EXPECT_EQ(keys.last(), QStringLiteral("items"));
    EXPECT_TRUE(
        first.contains(QStringLiteral("{\"HeadlineString\":\"Episode 12: Fog "
                                      "signals\",\"DateString\":\"03/07 21:05\",\"DescriptionString\":")));
    EXPECT_TRUE(first.contains(QStringLiteral(
        "\"RSSNameString\":\"Tideline Radio\",\"LinkString\":\"http://radio.example/ep12\"}")));
}

TEST_F(OrvantaFeedTest, FetchesEachAddressOnceForNameAndHeadlines) {
    server.setBody(QStringLiteral("/feed.xml"),
                   "<rss version=\"2.0\"><channel><title>Harbour</title><item><title>Ferry</title>"
                   "<link>http://h.example/1</link><description>d</description></item></channel></rss>",
                   "application/rss+xml");
    server.setStatus(QStringLiteral("/gone"), 404);
    const ToolRun run = runTool({QStringLiteral("--json"), server.url(QStringLiteral("/feed.xml")),
                                 server.url(QStringLiteral("/gone"))});
    // One failed address is enough for status 1, though the other feed was read and printed.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"name\":\"Harbour\""))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"HeadlineString\":\"Ferry\"")));
    // The name and the headlines are in the same document, so one request has to serve both, and a
    // failed address is not tried again.
    EXPECT_EQ(server.hits(QStringLiteral("/feed.xml")), 1);
    EXPECT_EQ(server.hits(QStringLiteral("/gone")), 1);
}

TEST_F(OrvantaFeedTest, ExplainsFailuresAndExitsWithOne) {
    server.setStatus(QStringLiteral("/gone"), 404);
    server.setBody(QStringLiteral("/empty"), "<rss><channel><title>Empty</title></channel></rss>");
    const QString gone = server.url(QStringLiteral("/gone"));

    ToolRun run = runTool({QStringLiteral("--json"), fixtureUrl("rss10-default-ns.xml"), gone});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("RSS read error.(%1)").arg(gone))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("http error 404")));
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("orvanta-feed: %1: the document could not be fetched").arg(gone)));
    // The failed feed still gets its line, second like its address, so lines can be matched to
    // arguments.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject failed = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(failed.value(QStringLiteral("result")).toInt(), 1);
    // The key has to be there with a JSON null: a missing key would give an undefined value, for
    // which isNull() is false.
    EXPECT_TRUE(failed.value(QStringLiteral("name")).isNull());
    EXPECT_EQ(failed.value(QStringLiteral("status")).toString(), QStringLiteral("読込エラー"));
    EXPECT_TRUE(failed.value(QStringLiteral("items")).toArray().isEmpty());

    // Not 2, which would read as a usage error.
    run = runTool({gone, server.url(QStringLiteral("/empty"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Headline get error.")));
    // 2 is the result of this one feed, a document fetched but without headlines, and does not
    // become the exit status.
    EXPECT_TRUE(run.out.contains(QStringLiteral("result: 2 (no headlines found)")));
}

TEST_F(OrvantaFeedTest, PrintsReadableTextAndUsage) {
    ToolRun run = runTool({fixtureUrl("atom-default-ns.xml")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("name:   Bench Log")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("03/07 21:05  Replies before the page")));

    run = runTool({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: orvanta-feed [--json] ADDRESS...")));
    EXPECT_EQ(runTool({}).exitCode, 2);
    // An unknown option is refused even with a readable address behind it.
    EXPECT_EQ(runTool({QStringLiteral("--bogus"), fixtureUrl("atom-default-ns.xml")}).exitCode, 2);
}
