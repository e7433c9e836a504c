/*
 * Drives RSSReader through its public calls and checks what it returns, which state it keeps and
 * what it logs. Feeds come from a local HTTP server, from a parsed document or from a callback, so
 * a test can count fetches and choose the failure. A read returns a result code and also leaves a
 * status: 0 before any headline read, 1 after a good one, -1 after a failed one. Many tests start
 * with a successful read and then disturb something, since what survives from the earlier read
 * matters as much as the new result. The clock, the log capture and the fake logbook must be in
 * place before the call whose effect they observe.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <thread>

#include "RSSReaderFixture.h"
#include "feeds/RSSReader.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "platform/SystemLog.h"
#include "platform/XmlDocument.h"
#include "support/FakeLogbookWriter.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

TEST_F(RSSReaderTest, ANewReaderIsEnabledAndEmpty) {
    RSSReader reader;
    EXPECT_TRUE(reader.validate());
    EXPECT_EQ(reader.status(), 0);
    EXPECT_EQ(reader.format(), FormatNone);
    EXPECT_EQ(reader.count(), 0);
    EXPECT_FALSE(reader.name());
    EXPECT_FALSE(reader.date());
    EXPECT_TRUE(reader.address().isEmpty());
    EXPECT_EQ(reader.statusString(), QStringLiteral("未読込"));
}

// The constructor goes to the network when it lacks a usable name or a known format. The readers
// in the table are created with validate false, so being disabled does not hold back this first
// fetch, whereas it does stop readHeadlines.
TEST_F(RSSReaderTest, CreationFetchesOnlyWithoutAStoredNameAndFormat) {
    server.setBody(QStringLiteral("/feed"), fixture("rss10-default-ns.xml"));
    const QString url = server.url(QStringLiteral("/feed"));
    // An empty name counts as missing, just like nullopt: the row with "" and FormatRSS20 expects
    // one fetch, and the feed's own title and format then replace the stored pair. With "Stored"
    // and FormatRSS20 nothing is requested and both values stay as given.
    const struct {
        std::optional<QString> name;
        int format;
        bool fetches;
    } cases[] = {
        {QStringLiteral("Stored"), FormatRSS20, false},
        {QStringLiteral("Stored"), FormatAtom, false},
        {QStringLiteral(""), FormatRSS20, true},
        {std::nullopt, FormatRSS20, true},
        {QStringLiteral("Stored"), FormatNone, true},
        {QStringLiteral("Stored"), 4, true},
        // A damaged stored format is learnt again rather than kept, which would never read.
        {QStringLiteral("Stored"), -1, true},
    };
    for (const auto& c : cases) {
        // The hit counter keeps growing over the loop, so each row compares the difference around
        // its own constructor call.
        const int before = server.hits(QStringLiteral("/feed"));
        // The stored number as the feed list reads it.
        const FeedFormat format = feedFormatWithNumber(c.format).value_or(FormatNone);
        RSSReader reader(url, false, c.name, format);
        EXPECT_EQ(server.hits(QStringLiteral("/feed")) - before, c.fetches ? 1 : 0);
        EXPECT_FALSE(reader.validate());
        EXPECT_EQ(reader.name(), c.fetches ? QStringLiteral("Town Hall Notices") : c.name);
        EXPECT_EQ(reader.format(), c.fetches ? FormatRSS10 : format);
        // Learning the name at creation is not a headline read, so the status stays 0 even in the
        // rows that fetch.
        EXPECT_EQ(reader.status(), 0);
    }
    RSSReader plain(url);
    EXPECT_TRUE(plain.validate());
    EXPECT_EQ(plain.name(), QStringLiteral("Town Hall Notices"));
}

TEST_F(RSSReaderTest, AParsedDocumentIsReadWithoutAFetch) {
    const std::optional<XmlDocument> document = XmlDocument::parse(fixture("atom-default-ns.xml"));
    ASSERT_TRUE(document);
    // Name and format are both given, so the constructor has no reason to contact this address,
    // and the items can come from the document alone.
    RSSReader reader(QStringLiteral("http://127.0.0.1:1/never-fetched"), true, QStringLiteral("Site"),
                     FormatAtom);
    EXPECT_EQ(reader.readHeadlinesFromDocument(*document), ReadOK);
    EXPECT_EQ(reader.status(), 1);
    EXPECT_GT(reader.count(), 0);
    // The enabled flag guards the document path too: the same document that has just been read is
    // now refused with ReadDisabled.
    reader.setValidate(false);
    EXPECT_EQ(reader.readHeadlinesFromDocument(*document), ReadDisabled);
}

TEST_F(RSSReaderTest, OneFetchServesTheNameAndTheHeadlines) {
    const QByteArray atom = fixture("atom-default-ns.xml");
    int fetches = 0;
    // The callback captures this optional by reference, so resetting it later turns the same
    // source from a working feed into a 404 without building a new reader.
    std::optional<FetchedDocument> answer = FetchedDocument{atom, {}, {}, {}, {}, false};
    const RSSReader::DocumentSource source = [&](const FetchRequest&, DocumentError* error) {
        ++fetches;
        if (!answer && error)
            *error = DocumentError{404, QStringLiteral("http"), QStringLiteral("gone")};
        return answer;
    };
    RSSReader reader;
    reader.setAddress(QStringLiteral("http://127.0.0.1:1/feed"));
    // One call to the source must serve both the title and the items. A second request for the
    // headlines would make the counter 2 here.
    EXPECT_EQ(reader.readNameAndHeadlines(source), ReadOK);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(reader.name(), QStringLiteral("Bench Log"));
    EXPECT_EQ(reader.format(), FormatAtom);
    EXPECT_EQ(reader.status(), 1);
    ASSERT_GT(reader.count(), 0);
    const FeedItem first = reader.items().first();
    EXPECT_EQ(first.title, reader.titleAtIndex(0));
    EXPECT_EQ(first.link, reader.linkAtIndex(0));

    // From here the source fails. The logbook is attached first because the failed read is
    // expected to write to it.
    answer.reset();
    FakeLogbookWriter logbook;
    reader.setMessageList(&logbook);
    SystemLog::Capture log;
    EXPECT_EQ(reader.readNameAndHeadlines(source), ReadFetchError);
    EXPECT_EQ(fetches, 2);
    // The failure treats the two halves differently: the name is cleared while the item list
    // stays. The system log reports both the headline and the name failure, yet the logbook gets a
    // single line for the one failed fetch.
    EXPECT_FALSE(reader.name());
    EXPECT_EQ(reader.status(), -1);
    EXPECT_GT(reader.count(), 0);  // the last good items stay
    EXPECT_EQ(logbook.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("RSS read error.(http://127.0.0.1:1/feed)")));
    EXPECT_TRUE(log.contains(QStringLiteral("RSSReader::readName: cannot read")));
}

// Values must be matched within their item, not by position in separate lists. If missing entries
// were skipped, every later description or link would move up to the wrong headline.
TEST_F(RSSReaderTest, DescriptionsAndLinksBelongToTheirItems) {
    const QByteArray body = rss20({
        {"one", {}, QStringLiteral("first"), QStringLiteral("http://x/1")},
        {"two", {}, {}, {}},
        {"three", {}, QStringLiteral("&lt;b&gt;third&lt;/b&gt;"), QStringLiteral("http://x/3")},
        {"four", {}, QStringLiteral("fourth"), QStringLiteral("  http://x/4\n")},
    });
    auto reader = servedReader(body);
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    // Item "two" has neither description nor link and holds its place with empty strings, so index
    // 2 still belongs to "three". The escaped b element comes out as plain "third", and the link
    // of "four" loses its surrounding spaces and newline.
    EXPECT_EQ(descriptions(*reader), (Strings{"first", "", "third", "fourth"}));
    EXPECT_EQ(links(*reader), (Strings{"http://x/1", "", "http://x/3", "http://x/4"}));

    // An item without a title yields no headline and lends the next one nothing.
    const QString d1 = QStringLiteral("Fri, 07 Mar 2008 12:05:00 +0000");
    reader = servedReader(rss20({
        {"one", d1, QStringLiteral("first"), QStringLiteral("http://x/1")},
        {{}, d1, QStringLiteral("untitled"), QStringLiteral("http://x/untitled")},
        {"three", {}, QStringLiteral("third"), QStringLiteral("http://x/3")},
    }));
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(titles(*reader), (Strings{"one", "three"}));
    // 12:05 at +0000 is shown as 21:05, so the expected text is in local time nine hours ahead.
    // "three" has no date and gets an empty string rather than the date of the untitled item
    // before it.
    EXPECT_EQ(dates(*reader), (Strings{"03/07 21:05", ""}));
    EXPECT_EQ(descriptions(*reader), (Strings{"first", "third"}));
    EXPECT_EQ(links(*reader), (Strings{"http://x/1", "http://x/3"}));

    // An RSS item whose only summary is not a description takes no neighbour's description.
    const QByteArray summaryOnly = R"(<rss><channel><title>S</title>
        <item><title>a</title><summary>own summary</summary></item>
        <item><title>b</title><description>b's</description></item></channel></rss>)";
    reader = servedReader(summaryOnly);
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(descriptions(*reader), (Strings{"", "b's"}));
}

// A record is filled in a fixed order (headline, date, description, feed name, link) and stops at
// the first value that is absent. An empty string is not absent: this item has no date, yet
// DateString is among the keys.
TEST_F(RSSReaderTest, RecordsEndAtTheFirstMissingValue) {
    auto reader = servedReader(rss20({{"one", {}, QStringLiteral("d"), QStringLiteral("http://x/1")}}));
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    const std::optional<MessageRecord> record = reader->headlineAtIndex(0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->keys(), (QStringList{QStringLiteral("HeadlineString"), QStringLiteral("DateString"),
                                           QStringLiteral("DescriptionString"),
                                           QStringLiteral("RSSNameString"), QStringLiteral("LinkString")}));
    EXPECT_EQ(record->value(MessageKeys::RSSName).toString(), QStringLiteral("Site"));
    EXPECT_EQ(record->value(MessageKeys::Link).toString(), QStringLiteral("http://x/1"));

    // With no feed name the record stops after the description. The link is dropped as well,
    // although the item has one, because it comes after the name in the order.
    reader->setName(std::nullopt);
    EXPECT_EQ(reader->headlineAtIndex(0)->keys(),
              (QStringList{QStringLiteral("HeadlineString"), QStringLiteral("DateString"),
                           QStringLiteral("DescriptionString")}));
    EXPECT_EQ(reader->headlines().size(), 1);

    // An index past the end gives an empty optional and one log line. The capture starts after the
    // valid lookups, so the exact list compared below holds just these five calls in order.
    SystemLog::Capture log;
    EXPECT_FALSE(reader->headlineAtIndex(1));
    EXPECT_FALSE(reader->titleAtIndex(1));
    EXPECT_FALSE(reader->dateAtIndex(1));
    EXPECT_FALSE(reader->descriptionAtIndex(7));
    EXPECT_FALSE(reader->linkAtIndex(1));
    EXPECT_EQ(log.lines(),
              (QStringList{
                  QStringLiteral("headlineAtIndex1:index error"), QStringLiteral("titleAtIndex:index error"),
                  QStringLiteral("dateAtIndex:index error"), QStringLiteral("descriptionAtIndex:index error"),
                  QStringLiteral("linkAtIndex:index error")}));
}

TEST_F(RSSReaderTest, ASuccessfulReadStampsTheLocalTime) {
    Clock::setFixed(QDateTime(QDate(2026, 4, 5), QTime(6, 7, 8), Qt::LocalTime));
    auto reader = servedReader(rss20({{"one", {}, {}, {}}}));
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    // The stamp is the clock's time at the read in month/day hour:minute form, so 2026-04-05
    // 06:07:08 becomes "04/05 06:07".
    EXPECT_EQ(reader->date(), QStringLiteral("04/05 06:07"));
}

// The document arrives and parses but has no items, which gives a different code from a failed
// fetch. The status is -1 in both cases, so only the return value tells them apart.
TEST_F(RSSReaderTest, AFeedWithoutItemsAnswers2) {
    auto reader = servedReader(fixture("rss20-no-items.xml"));
    SystemLog::Capture log;
    EXPECT_EQ(reader->readHeadlines(), ReadHeadlineError);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Headline get error.")});
    EXPECT_EQ(reader->status(), -1);
    EXPECT_EQ(reader->statusString(), QStringLiteral("読込エラー"));
    EXPECT_EQ(reader->count(), 0);
}

TEST_F(RSSReaderTest, ADisabledReaderAnswers6AndKeepsItsState) {
    Clock::setFixed(QDateTime(QDate(2026, 4, 5), QTime(6, 7), Qt::LocalTime));
    auto reader = servedReader(rss20({{"kept", {}, {}, {}}}));
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    reader->setValidate(false);
    // The served feed and the clock both change after the reader is disabled. A read that slipped
    // through would show up as another hit, as two new titles or as a stamp of 07:07 in place of
    // 06:07.
    server.setBody(QStringLiteral("/feed"), rss20({{"new", {}, {}, {}}, {"newer", {}, {}, {}}}));
    const int hits = server.hits(QStringLiteral("/feed"));
    Clock::advance(3600 * 1000);
    EXPECT_EQ(reader->readHeadlines(), ReadDisabled);
    EXPECT_EQ(server.hits(QStringLiteral("/feed")), hits);
    EXPECT_EQ(reader->status(), 1);
    EXPECT_EQ(reader->date(), QStringLiteral("04/05 06:07"));
    EXPECT_EQ(titles(*reader), Strings{"kept"});
}

TEST_F(RSSReaderTest, FailedReadsAnswer1AndKeepTheLastLists) {
    QTemporaryDir dir;
    // The file really exists, so the entity and redirect cases fail because the reader refuses to
    // follow them, not because there is nothing to open.
    const QString secret = writeTestFile(dir, QStringLiteral("secret.txt"), "LOCAL-SECRET");
    ASSERT_FALSE(secret.isEmpty());
    const QByteArray xxe =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY s SYSTEM \"" +
        QUrl::fromLocalFile(secret).toEncoded() +
        "\">]>\n<rss><channel><title>x</title><item><title>&s;</title></item></channel></rss>";
    const QByteArray good = rss20({{"kept", {}, {}, {}}});

    // Short limits keep the stall case quick: a transfer that delivers nothing is given up after
    // about one second, or three at most. They have to be set before the reads below.
    DocumentFetcher::Limits limits;
    limits.lowSpeedTime = std::chrono::seconds(1);
    limits.totalTimeout = std::chrono::milliseconds(3000);
    DocumentFetcher::setLimits(limits);

    const QString refused = QStringLiteral("http://127.0.0.1:%1/feed").arg(HttpTestServer::unusedPort());
    // Each row gives the change to make after a good read, an address if it differs from the
    // served one, and the start of the expected cause. In libcurl 7 is a failed connection, 28 a
    // time-out, 23 a write callback that stopped the transfer and 1 an unsupported protocol. The
    // row over the cap pads a valid feed with 16 MiB of spaces, so size alone makes it fail.
    const struct {
        const char* what;
        std::function<void()> serve;
        QString address;
        const char* detail;
    } cases[] = {
        {"404", [&] { server.setStatus(QStringLiteral("/feed"), 404); }, {}, "http error 404"},
        {"refused", [] {}, refused, "libcurl error 7"},
        {"stall", [&] { server.setStall(QStringLiteral("/feed")); }, {}, "libcurl error 28"},
        {"malformed",
         [&] { server.setBody(QStringLiteral("/feed"), fixture("malformed.xml")); },
         {},
         "libxml2 error"},
        {"html",
         [&] { server.setBody(QStringLiteral("/feed"), fixture("html-page.html"), "text/html"); },
         {},
         "libxml2 error"},
        {"xxe", [&] { server.setBody(QStringLiteral("/feed"), xxe); }, {}, "libxml2 error 111"},
        {"bomb",
         [&] { server.setBody(QStringLiteral("/feed"), fixture("entity-bomb.xml")); },
         {},
         "libxml2 error 111"},
        {"over the cap",
         [&] { server.setBody(QStringLiteral("/feed"), good + QByteArray(16 * 1024 * 1024, ' ')); },
         {},
         "libcurl error 23"},
        {"redirect to file",
         [&] { server.setRedirect(QStringLiteral("/feed"), QUrl::fromLocalFile(secret).toString()); },
         {},
         "libcurl error 1"},
    };
    for (const auto& c : cases) {
        server.setBody(QStringLiteral("/feed"), good);
        auto reader = servedReader(good);
        const QString address = c.address.isEmpty() ? reader->address() : c.address;
        // This good read provides the title and stamp that the failed read must leave alone. The
        // failure is set up after it, and the address is changed last.
        ASSERT_EQ(reader->readHeadlines(), ReadOK);
        const std::optional<QString> stamp = reader->date();
        c.serve();
        reader->setAddress(address);

        SystemLog::Capture log;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(reader->readHeadlines(), ReadFetchError) << c.what;
        // Ten times the total time-out: no read may hang, however busy the machine.
        EXPECT_LT(timer.elapsed(), 30000) << c.what;
        ASSERT_GE(log.lines().size(), 2) << c.what;
        EXPECT_EQ(log.lines().at(0), QStringLiteral("RSS read error.(%1)").arg(address)) << c.what;
        // Only the start of the line is compared, so a detail of "libxml2 error" accepts any
        // parser code, while "libxml2 error 111" pins one.
        EXPECT_TRUE(log.lines().at(1).startsWith(QStringLiteral("RSSReader::readHeadlines: ") +
                                                 QLatin1String(c.detail)))
            << c.what << ": " << log.lines().at(1).toStdString();
        EXPECT_EQ(reader->status(), -1);
        EXPECT_EQ(reader->date(), stamp);
        EXPECT_EQ(titles(*reader), Strings{"kept"}) << c.what;
    }
}

TEST_F(RSSReaderTest, AFailedNameReadGoesToTheLogbook) {
    server.setStatus(QStringLiteral("/feed"), 404);
    // A stored name and format keep the constructor from fetching, so the sole logbook line comes
    // from setNameOnWeb, called once the logbook is attached.
    RSSReader reader(server.url(QStringLiteral("/feed")), true, QStringLiteral("Old"), FormatRSS20);
    FakeLogbookWriter logbook;
    reader.setMessageList(&logbook);
    SystemLog::Capture log;
    reader.setNameOnWeb();
    // A failed name read clears the old name but leaves the format at FormatRSS20.
    EXPECT_FALSE(reader.name());
    EXPECT_EQ(reader.format(), FormatRSS20);
    EXPECT_EQ(logbook.lines(),
              QStringList{QStringLiteral("writeReadRSSErrorLog(%1, http 404)").arg(reader.address())});
    EXPECT_TRUE(log.contains(QStringLiteral("http error 404")));
}

// One thread keeps replacing the item set while another reads it. The two feeds differ in length
// and carry their tag in title, description and link, so a snapshot that mixes them can be
// recognised.
TEST_F(RSSReaderTest, ConcurrentAccessorsSeeTheOldOrTheNewSet) {
    auto feed = [](const QString& tag, int n) {
        QList<Item> items;
        for (int i = 0; i < n; ++i)
            items.append(Item{tag + QString::number(i), QStringLiteral("Fri, 07 Mar 2008 12:05:00 +0000"),
                              tag, QStringLiteral("http://x/") + tag});
        return rss20(items);
    };
    const QByteArray a = feed(QStringLiteral("a"), 3);
    const QByteArray b = feed(QStringLiteral("b"), 7);
    std::atomic<int> served{0};
    // Replies alternate starting with feed a, since the counter begins at 0. The constructor has a
    // stored name and format and uses up none of them, so 40 reads get 20 of each feed.
    server.setHandler(QStringLiteral("/feed"), [&](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, "application/xml", (served++ % 2) ? b : a, {}};
    });
    RSSReader reader(server.url(QStringLiteral("/feed")), true, QStringLiteral("Site"), FormatRSS20);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::atomic<int> checks{0};
    std::thread watcher([&] {
        while (!done) {
            // headlines() must return one consistent set. If the first record is tagged "a", there
            // have to be 3 records, otherwise 7, and all must carry the same tag. The list is
            // empty until the first read finishes, and such rounds are not counted.
            const QList<MessageRecord> records = reader.headlines();
            if (records.isEmpty())
                continue;
            const QString tag = records.first().value(MessageKeys::Description).toString();
            const int expected = tag == QLatin1String("a") ? 3 : 7;
            bool ok = records.size() == expected;
            for (const MessageRecord& record : records)
                ok = ok && record.value(MessageKeys::Headline).toString().startsWith(tag) &&
                     record.value(MessageKeys::Link).toString().endsWith(tag);
            if (!ok)
                ++mixed;
            ++checks;
            (void)reader.statusString();
            (void)reader.date();
            (void)reader.name();
        }
    });
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(reader.readHeadlines(), ReadOK);
    // The watcher loops until this flag is set. It must be joined before the counters are judged
    // and before the reader it uses goes out of scope.
    done = true;
    watcher.join();
    EXPECT_EQ(mixed.load(), 0);
    // Without this check the test would also pass if the watcher had never seen a filled list.
    EXPECT_GT(checks.load(), 0);
}
