// What the reader takes from each dialect and from the documents real feeds send.

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include "RSSReaderFixture.h"
#include "feeds/FeedTextCleaner.h"
#include "feeds/RSSReader.h"
#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"
#include "platform/XmlDocument.h"

// The reader is given just the URL, with no name or format, so both answers have to come out of
// the document itself. The file name is added to each check because the rows share the same lines
// of code, and a failure would not otherwise say which row it came from.
TEST_F(RSSReaderTest, RecognisesEachDialect) {
    const struct {
        const char* file;
        FeedFormat format;
        const char* name;
    } cases[] = {
        {"rss20-extensions.xml", FormatRSS20, "Tideline Radio"},
        {"rss10-default-ns.xml", FormatRSS10, "Town Hall Notices"},
        {"atom-default-ns.xml", FormatAtom, "Bench Log"},
    };
    for (const auto& c : cases) {
        RSSReader reader(fixtureUrl(c.file));
        EXPECT_EQ(reader.format(), c.format) << c.file;
        EXPECT_EQ(reader.name(), QString::fromUtf8(c.name)) << c.file;
    }
}

TEST_F(RSSReaderTest, RecognitionTriesRss20ThenRss10ThenAtom) {
    // Each document holds the title paths of the later dialects too; the earlier one wins.
    const struct {
        QByteArray body;
        FeedFormat format;
        const char* name;
    } cases[] = {
        {"<rss><channel><title>R2</title></channel><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></rss>",
         FormatRSS20, "R2"},
        {"<rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><channel><title>R1</title></channel>"
         "<feed><title>A</title></feed></rdf:RDF>",
         FormatRSS10, "R1"},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title></feed>", FormatAtom, "A"},
    };
    for (const auto& c : cases) {
        // The one path gets a new body on each pass, so the body has to be set before the reader
        // is built. In the other order the reader could be given the previous row's document, or
        // none on the first pass.
        server.setBody(QStringLiteral("/feed"), c.body);
        RSSReader reader(server.url(QStringLiteral("/feed")));
        EXPECT_EQ(reader.format(), c.format) << c.body.constData();
        EXPECT_EQ(reader.name(), QString::fromUtf8(c.name));
    }

    // Without an rdf declaration the RSS 1.0 query fails; the Atom query after it finding
    // nothing does not hide that failure's code.
    const struct {
        QByteArray body;
        // The error code the log should show. The OPML document never declares the rdf prefix, so
        // XPath reports an undefined prefix. The second document declares it, so the queries run,
        // match no title, and the code stays 0.
        int code;
    } unknownCases[] = {
        {"<opml><head><title>Not a feed</title></head></opml>", XML_XPATH_UNDEF_PREFIX_ERROR},
        {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><item/></rdf:RDF>", 0},
    };
    for (const auto& c : unknownCases) {
        // Capturing starts before the reader exists, because the lines checked below come from
        // working out the title and format. The whole list is compared, so an extra line or a
        // changed order fails too.
        SystemLog::Capture log;
        server.setBody(QStringLiteral("/feed"), c.body);
        RSSReader unknown(server.url(QStringLiteral("/feed")));
        EXPECT_EQ(unknown.format(), FormatNone);
        // No name is held at all, which is a different answer from a name that is an empty string.
        EXPECT_FALSE(unknown.name());
        EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("Title get error."),
                                            QStringLiteral("error code = %1").arg(c.code),
                                            QStringLiteral("nodes count = 0")}))
            << c.body.constData();
        // Emptied so that the next check sees just what readHeadlines() logs. A reader whose
        // format is FormatNone can still be asked for headlines, and answers with an error and a
        // log line.
        log.clear();
        EXPECT_EQ(unknown.readHeadlines(), ReadHeadlineError);
        EXPECT_TRUE(log.contains(QStringLiteral("Headline get error.")));
    }
}

TEST_F(RSSReaderTest, ReadsRss20IgnoringOtherNamespaces) {
    auto reader = servedReader(fixture("rss20-extensions.xml"));
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(titles(*reader), (Strings{"Episode 12: Fog signals", "Episode 11: Tide tables"}));
    EXPECT_EQ(dates(*reader), (Strings{"03/07 21:05", "02/29 21:05"}));
    EXPECT_EQ(links(*reader), (Strings{"http://radio.example/ep12", "http://radio.example/ep11"}));
    // The expected description is worked out by running FeedTextCleaner over the same HTML, so
    // this checks that the reader passes the text through the cleaner, not what the cleaner makes
    // of it. A change in the cleaner moves both sides together. If the cleaner returns nothing,
    // the expected text is empty.
    const QString raw =
        QStringLiteral("<p>How <a href=\"http://radio.example/horns\">foghorns</a> <b>work</b>.</p>");
    EXPECT_EQ(descriptions(*reader),
              (Strings{FeedTextCleaner().pulloutTextString(raw).value_or(QString()).toStdString(),
                       "Reading the tables."}));
    // A good read leaves the status at 1, and its text is the Japanese for "read". The format is
    // checked again to show that reading leaves it as it was.
    EXPECT_EQ(reader->status(), 1);
    EXPECT_EQ(reader->statusString(), QStringLiteral("読込済み"));
    EXPECT_EQ(reader->format(), FormatRSS20);
}

TEST_F(RSSReaderTest, ReadsRss10InADefaultNamespace) {
    // The format is handed to the reader here, so this covers reading the items and not
    // recognising the dialect.
    auto reader = servedReader(fixture("rss10-default-ns.xml"), FormatRSS10);
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(titles(*reader), (Strings{"Road works on Elm Street", "Recycling day moves"}));
    EXPECT_EQ(dates(*reader), (Strings{"03/07 21:05", "01/01 10:00"}));
    EXPECT_EQ(descriptions(*reader), (Strings{"Closed from Monday.", "Now on Thursdays."}));
    EXPECT_EQ(links(*reader), (Strings{"http://town.example/n/1", "http://town.example/n/2"}));
}

TEST_F(RSSReaderTest, ReadsAtomWithOneChosenLinkPerEntry) {
    auto reader = servedReader(fixture("atom-default-ns.xml"), FormatAtom, "application/atom+xml");
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(titles(*reader), (Strings{"Replies before the page", "A link without rel", "Only other links",
                                        "No link at all"}));
    EXPECT_EQ(dates(*reader), (Strings{"03/07 21:05", "03/07 19:05", "03/07 09:00", "03/05 09:00"}));
    // The lists run in entry order with one string for each headline. An entry without text
    // therefore gives an empty string and is not skipped, which would shift the later ones up a
    // place.
    EXPECT_EQ(descriptions(*reader), (Strings{"First entry.", "Second entry.", "", "Fourth entry."}));
    // The alternate link, a link without rel, else the first link; nothing for no link.
    EXPECT_EQ(links(*reader), (Strings{"http://bench.example/1", "http://bench.example/2",
                                       "http://bench.example/related-3", ""}));
}

TEST_F(RSSReaderTest, DatesFollowTheirOwnItemsAndTheFallbackRules) {
    // Expected times are nine hours ahead of UTC. 12:05 +0000 on 7 March becomes "03/07 21:05",
    // and midnight GMT on 9 March becomes "03/09 09:00". The tests therefore depend on the fixture
    // showing dates in that zone.
    const QString d1 = QStringLiteral("Fri, 07 Mar 2008 12:05:00 +0000");
    const QString d3 = QStringLiteral("Sat, 08 Mar 2008 12:05:00 +0000");
    const QString build = QStringLiteral("<lastBuildDate>Sun, 09 Mar 2008 00:00:00 GMT</lastBuildDate>");
    const QString pub = QStringLiteral("<pubDate>Mon, 10 Mar 2008 00:00:00 GMT</pubDate>");
    // Items t0 to t7 carry d1, while t8 and t9 carry a null string for the date. Their results
    // must be eight dates followed by two empty strings.
    QList<Item> eightOfTen;
    for (int i = 0; i < 10; ++i)
        eightOfTen.append(Item{QStringLiteral("t%1").arg(i), i < 8 ? d1 : QString(), {}, {}});
    // The channel's date is used when no item has one of its own. In "middle undated" the channel
    // has a lastBuildDate, yet item b stays empty because a and c are dated. With both channel
    // dates present the result is 03/09, from lastBuildDate, and not 03/10 from pubDate. A date
    // that is there but can't be read gives "00/00 00:00", so it can be told from a missing one.
    const struct {
        const char* what;
        QByteArray body;
        Strings expected;
    } cases[] = {
        {"every item dated", rss20({{"a", d1, {}, {}}, {"b", d3, {}, {}}}), {"03/07 21:05", "03/08 21:05"}},
        // The middle item has no date: it gets none, and the last keeps its own.
        {"middle undated",
         rss20({{"a", d1, {}, {}}, {"b", {}, {}, {}}, {"c", d3, {}, {}}}, build),
         {"03/07 21:05", "", "03/08 21:05"}},
        {"last two of ten undated",
         rss20(eightOfTen),
         {"03/07 21:05", "03/07 21:05", "03/07 21:05", "03/07 21:05", "03/07 21:05", "03/07 21:05",
          "03/07 21:05", "03/07 21:05", "", ""}},
        {"no item dates, lastBuildDate",
         rss20({{"a", {}, {}, {}}, {"b", {}, {}, {}}}, build + pub),
         {"03/09 09:00", "03/09 09:00"}},
        {"no item dates, channel pubDate", rss20({{"a", {}, {}, {}}}, pub), {"03/10 09:00"}},
        {"no dates at all", rss20({{"a", {}, {}, {}}, {"b", {}, {}, {}}}), {"", ""}},
        {"unparsable", rss20({{"a", QStringLiteral("yesterday"), {}, {}}}), {"00/00 00:00"}},
    };
    for (const auto& c : cases) {
        auto reader = servedReader(c.body);
        // A failed ASSERT leaves the whole test function, so the rows after it are not run. It has
        // to come first, since the dates mean nothing if the read failed. The EXPECT after it lets
        // the loop go on.
        ASSERT_EQ(reader->readHeadlines(), ReadOK) << c.what;
        EXPECT_EQ(dates(*reader), c.expected) << c.what;
    }
}

TEST_F(RSSReaderTest, ChannelDatesStandInForUndatedItemsInEveryDialect) {
    const struct {
        const char* what;
        FeedFormat format;
        QByteArray body;
    } cases[] = {
        {"RSS 1.0 channel dc:date", FormatRSS10,
         R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
              xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns="http://purl.org/rss/1.0/">
            <channel><title>S</title><dc:date>2008-03-07T12:05:00Z</dc:date></channel>
            <item><title>a</title></item><item><title>b</title></item></rdf:RDF>)"},
        {"Atom feed updated", FormatAtom,
         R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>S</title>
            <updated>2008-03-07T12:05:00Z</updated>
            <entry><title>a</title></entry><entry><title>b</title></entry></feed>)"},
    };
    // Neither item in a row has a date, so both take the channel's or feed's 12:05 UTC and show it
    // as 21:05.
    for (const auto& c : cases) {
        auto reader = servedReader(c.body, c.format);
        ASSERT_EQ(reader->readHeadlines(), ReadOK) << c.what;
        EXPECT_EQ(dates(*reader), (Strings{"03/07 21:05", "03/07 21:05"})) << c.what;
    }
}

TEST_F(RSSReaderTest, TheServersCharsetReadsADocumentThatNamesNone) {
    const QString headline = QStringLiteral("港町ニュース");
    // XML without an encoding declaration is taken as UTF-8, and these Shift_JIS bytes are not
    // valid UTF-8, so the title can come out right just by way of the charset in the Content-Type
    // header. The encoded result is unwrapped without a check, so the headline has to stay within
    // characters that Shift_JIS can hold.
    const QByteArray body = "<rss><channel><title>S</title><item><title>" + *ShiftJis::encode(headline) +
                            "</title></item></channel></rss>";
    auto reader = servedReader(body, FormatRSS20, "application/rss+xml; charset=Shift_JIS");
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(titles(*reader), Strings{headline.toStdString()});
}

// A dc:date counts as the item's own date in RSS 2.0 as well. Item b has none and gets an empty
// string.
TEST_F(RSSReaderTest, Rss20ItemsMayCarryDcDates) {
    const QByteArray body = R"(<rss xmlns:dc="http://purl.org/dc/elements/1.1/"><channel><title>S</title>
        <item><title>a</title><dc:date>2008-03-07T12:05:00Z</dc:date></item>
        <item><title>b</title></item></channel></rss>)";
    auto reader = servedReader(body);
    ASSERT_EQ(reader->readHeadlines(), ReadOK);
    EXPECT_EQ(dates(*reader), (Strings{"03/07 21:05", ""}));
}

// One fixture per way real feeds differ from the letter of their formats; the titles are the
// ones feedparser reads (bench/feedparser_titles.py prints both).
TEST_F(RSSReaderTest, ReadsWhatRealFeedsSend) {
    // Each row gives the full lists expected from one file, in document order. The three lists of
    // a row need the same length, because each headline adds one entry to each of them, empty
    // where it has nothing.
    const struct {
        const char* file;
        FeedFormat format;
        Strings titles;
        // An empty string means the headline ended up with no date. "00/00 00:00" means a date was
        // found but could not be read.
        Strings dates;
        Strings links;
    } cases[] = {
        {"leading-blank-lines.xml",
         FormatRSS20,
         {"Blank lines come first"},
         {"03/07 21:05"},
         {"http://example.org/1"}},
        {"bom-then-blank-lines.xml",
         FormatRSS20,
         {"A mark, then blank lines"},
         {""},
         {"http://example.org/1"}},
        {"shift-jis-vendor.xml",
         FormatRSS20,
         {"会議室①の予定", "㈱港町 第Ⅲ期", "髙橋さんのⅲ章"},
         {"", "", ""},
         {"http://example.jp/1", "http://example.jp/2", "http://example.jp/3"}},
        {"euc-jp-vendor.xml",
         FormatRSS20,
         {"会議室①の予定", "㈱港町 第Ⅲ期"},
         {"", ""},
         {"http://example.jp/1", "http://example.jp/2"}},
        {"bom-contradicts-declaration.xml",
         FormatRSS20,
         {"港町ニュース：マークが勝つ"},
         {""},
         {"http://example.jp/1"}},
        {"utf8-label-windows-1252.xml", FormatRSS20, {"Café “Nord” – €5"}, {""}, {"http://example.org/1"}},
        {"html-entities.xml",
         FormatRSS20,
         {"Café\u00a0Nord — open…", "«Fish» & chips → ½\u00a0price"},
         {"", ""},
         {"http://example.org/1", "http://example.org/2"}},
        {"html-entities-external-doctype.xml",
         FormatRSS20,
         {"Olé — the harbour’s news"},
         {""},
         {"http://example.org/1"}},
        {"bare-ampersand.xml",
         FormatRSS20,
         {"Tom & Jerry", "Fish & chips: 5 < 6 &"},
         {"", ""},
         {"http://example.org/show?a=1&b=2", "http://example.org/?q=&x"}},
        // No dc namespace: no dates, and no channel date to stand in.
        {"rss10-no-dc.xml",
         FormatRSS10,
         {"No dates here", "Nor here"},
         {"", ""},
         {"http://example.org/1", "http://example.org/2"}},
        // Each entry takes its own updated when it has no published; one with neither gets nothing.
        {"atom-updated-only.xml",
         FormatAtom,
         {"Updated only", "Published wins", "Updated with an offset", "Neither"},
         {"03/07 21:05", "03/06 12:00", "03/08 02:05", ""},
         {"http://example.org/1", "http://example.org/2", "http://example.org/3", "http://example.org/4"}},
        {"control-characters.xml",
         FormatRSS20,
         {"Wrapped over     lines", "Forged line and more end"},
         {"", ""},
         {"http://example.org/1", "http://example.org/2"}},
        // Ten fraction digits once overflowed the date reader.
        {"atom-long-fraction.xml",
         FormatAtom,
         {"Ten digits", "No zone"},
         {"03/07 21:02", "00/00 00:00"},
         {"http://example.org/1", "http://example.org/2"}},
    };
    for (const auto& c : cases) {
        // The format comes from the table and the name is fixed, so these rows test the reading of
        // headlines and not recognition. TheSiteNameIsOneLine covers a name taken from the feed.
        RSSReader reader(fixtureUrl(c.file), true, QStringLiteral("Site"), c.format);
        // Capturing begins once the reader is built, so the encoding message looked for below has
        // to be logged during readHeadlines().
        SystemLog::Capture log;
        ASSERT_EQ(reader.readHeadlines(), ReadOK) << c.file;
        EXPECT_EQ(titles(reader), c.titles) << c.file;
        EXPECT_EQ(dates(reader), c.dates) << c.file;
        EXPECT_EQ(links(reader), c.links) << c.file;
        // One line names a feed whose bytes are not the UTF-8 they claim.
        const bool notUtf8 = c.file == std::string("utf8-label-windows-1252.xml");
        // The check works both ways. The message must appear for the mislabelled file and must be
        // absent for every other row, so a reader that falls back to windows-1252 too readily
        // fails here.
        EXPECT_EQ(log.contains(QStringLiteral("RSSReader: %1 is not UTF-8 as labelled; read as windows-1252")
                                   .arg(fixtureUrl(c.file))),
                  notUtf8)
            << c.file;
    }
}

TEST_F(RSSReaderTest, TheSiteNameIsOneLine) {
    // The title begins with a line break and two spaces, has a tab between its words and ends with
    // a line break. The outer white space has to go and the tab has to become a single space,
    // giving "Harbour News".
    server.setBody(
        QStringLiteral("/feed"),
        "<rss><channel><title>\n  Harbour\tNews\n</title><item><title>a</title></item></channel></rss>");
    RSSReader reader(server.url(QStringLiteral("/feed")));
    EXPECT_EQ(reader.name(), QStringLiteral("Harbour News"));
}
