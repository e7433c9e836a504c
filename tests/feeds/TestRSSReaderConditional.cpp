/*
 * Checks conditional fetching of feeds against a local HTTP server. The tests publish a document
 * under a path, let an RSSReader read it, and then look from both ends: at the headlines, status
 * and date the reader holds, and at the request the server last recorded. The validators of a
 * successful read travel from the response into the reader and from there into the next request,
 * so the order of reads within a test matters. The last test bypasses the reader and hands
 * DocumentFetcher a request directly.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "feeds/RSSReader.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"

namespace {

QByteArray feed(const QStringList& titles) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Site</title>";
    for (const QString& title : titles)
        xml += "<item><title>" + title.toUtf8() + "</title><link>http://s.example/" + title.toUtf8() +
               "</link><description>d</description></item>";
    return xml + "</channel></rss>\n";
}

// A headline without a title becomes an empty string instead of being skipped, so comparing the
// lists also compares the number of headlines.
QStringList titles(const RSSReader& reader) {
    QStringList out;
    for (int i = 0; i < reader.count(); ++i)
        out.append(reader.titleAtIndex(unsigned(i)).value_or(QString()));
    return out;
}

const QByteArray lastModified = "Sun, 01 Jun 2025 00:00:00 GMT";

class RSSReaderConditionalTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2026, 4, 5), QTime(6, 7), Qt::LocalTime)); }
    // The fixed time is set through a static call and would outlast the fixture, so it is released
    // here for the tests that follow.
    void TearDown() override { Clock::reset(); }

    RSSReader reader(const QString& path = QStringLiteral("/feed")) {
        return RSSReader(server.url(path), true, QStringLiteral("Site"), FormatRSS20);
    }

    TempHome home;
    HttpTestServer server;
};

}  // namespace

TEST_F(RSSReaderConditionalTest, AnUnchangedFeedIsReadFromA304WithItsListsAndANewStamp) {
    struct Case {
        const char* what;
        QByteArray etag, lastModified;
    };
    // An empty value means the server offers no such validator. The last row uses a weak ETag,
    // whose W/ prefix has to come back unchanged.
    const Case cases[] = {
        {"ETag", "\"v1\"", {}}, {"Last-Modified", {}, lastModified}, {"both", "W/\"v1\"", lastModified}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray body = feed({"one", "two"});
        server.setConditionalBody(QStringLiteral("/feed"), body, "application/rss+xml", c.etag,
                                  c.lastModified);
        // A fresh reader per case holds no validators yet, so the first read is unconditional
        // although the same path was already read in an earlier round.
        RSSReader r = reader();
        ASSERT_EQ(r.readHeadlines(), ReadOK);
        // Taken after the full read; if the counter has not moved after the second read, the
        // answer carried no body.
        const qint64 first = server.bytesServed();
        EXPECT_TRUE(server.lastRequest(QStringLiteral("/feed")).header("If-None-Match").isEmpty());

        // 90 * 60 * 1000 ms is 90 minutes, which takes the clock from 06:07 to 07:37. The stamp
        // checked below therefore shows that a 304 renews the date as a full read does.
        Clock::advance(90 * 60 * 1000);
        EXPECT_EQ(r.readHeadlines(), ReadOK);
        EXPECT_EQ(server.bytesServed(), first) << "the second read costs no body";
        const HttpTestServer::Request asked = server.lastRequest(QStringLiteral("/feed"));
        // Where the case lacks a validator the expected value is empty, so these two checks also
        // catch a header sent without cause.
        EXPECT_EQ(asked.header("If-None-Match"), c.etag);
        EXPECT_EQ(asked.header("If-Modified-Since"), c.lastModified);
        EXPECT_EQ(r.status(), 1);
        EXPECT_EQ(r.date(), QStringLiteral("04/05 07:37"));
        EXPECT_EQ(titles(r), QStringList({"one", "two"}));
        EXPECT_EQ(r.headlineAtIndex(1)->value(MessageKeys::Link).toString(),
                  QStringLiteral("http://s.example/two"));
        // Winds the clock back to 06:07, because the next case expects the same 07:37.
        Clock::advance(-90 * 60 * 1000);
    }
}

TEST_F(RSSReaderConditionalTest, OnlyASuccessfulReadSetsTheValidators) {
    server.setConditionalBody(QStringLiteral("/feed"), feed({"one"}), "application/rss+xml", "\"v1\"", {});
    RSSReader r = reader();
    ASSERT_EQ(r.readHeadlines(), ReadOK);

    // A new version is read in full and its validator replaces the old one.
    server.setConditionalBody(QStringLiteral("/feed"), feed({"one", "new"}), "application/rss+xml", "\"v2\"",
                              {});
    ASSERT_EQ(r.readHeadlines(), ReadOK);
    EXPECT_EQ(titles(r), QStringList({"one", "new"}));
    EXPECT_EQ(r.fetchRequest().etag, QByteArray("\"v2\""));

    // Neither a failed fetch nor a document without headlines is a successful read.
    server.setStatus(QStringLiteral("/feed"), 500);
    EXPECT_EQ(r.readHeadlines(), ReadFetchError);
    server.setConditionalBody(QStringLiteral("/feed"), feed({}), "application/rss+xml", "\"v3\"", {});
    EXPECT_EQ(r.readHeadlines(), ReadHeadlineError);
    EXPECT_EQ(r.status(), -1);
    // Still the second version's tag after both failures. Had "v3" been kept, the next request
    // could be answered with a 304 for a document that never gave any headlines.
    EXPECT_EQ(r.fetchRequest().etag, QByteArray("\"v2\""));

    // An answer without validators leaves the next request unconditional.
    server.setBody(QStringLiteral("/feed"), feed({"plain"}), "application/rss+xml");
    ASSERT_EQ(r.readHeadlines(), ReadOK);
    // Compares the whole request, so a leftover ETag or modification date would both show.
    EXPECT_EQ(r.fetchRequest(), (FetchRequest{server.url(QStringLiteral("/feed")), {}, {}}));
    ASSERT_EQ(r.readHeadlines(), ReadOK);
    // Asks whether the header is present, not what it holds, so one sent with an empty value fails
    // as well.
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/feed")).headers.contains("if-none-match"));
}

TEST_F(RSSReaderConditionalTest, ANewAddressStartsWithoutValidators) {
    server.setConditionalBody(QStringLiteral("/a"), feed({"a"}), "application/rss+xml", "\"a1\"",
                              lastModified);
    // Both paths deliberately carry identical validators. If the reader took those of /a along to
    // /b, the server could answer 304 and the list would still show "a".
    server.setConditionalBody(QStringLiteral("/b"), feed({"b"}), "application/rss+xml", "\"a1\"",
                              lastModified);
    RSSReader r = reader(QStringLiteral("/a"));
    ASSERT_EQ(r.readHeadlines(), ReadOK);
    r.setAddress(server.url(QStringLiteral("/b")));
    ASSERT_EQ(r.readHeadlines(), ReadOK);
    EXPECT_EQ(titles(r), QStringList({"b"}));
    EXPECT_TRUE(server.lastRequest(QStringLiteral("/b")).header("If-None-Match").isEmpty());
}

TEST_F(RSSReaderConditionalTest, AValidatorThatCouldEndTheHeaderLineIsNotSent) {
    server.setBody(QStringLiteral("/feed"), feed({"one"}), "application/rss+xml");
    // A line break inside a value would end its header line and turn the rest into a header of its
    // own. One value has CR LF in the middle, the other a bare LF at the end; both are left out
    // entirely, not shortened.
    const auto document = DocumentFetcher::fetch(
        FetchRequest{server.url(QStringLiteral("/feed")), "\"v1\"\r\nX-Injected: 1", "Sun\n"}, nullptr);
    ASSERT_TRUE(document);
    // With both validators dropped the request is unconditional, so a full document comes back.
    EXPECT_FALSE(document->notModified);
    const HttpTestServer::Request asked = server.lastRequest(QStringLiteral("/feed"));
    EXPECT_FALSE(asked.headers.contains("x-injected"));
    EXPECT_FALSE(asked.headers.contains("if-none-match"));
    EXPECT_FALSE(asked.headers.contains("if-modified-since"));
}
