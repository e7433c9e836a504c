/*
 * Serves four small feeds in three formats from a loopback server and lets tests seed and read
 * back the stored feed list. SetUp() puts the bodies in place; a test then stores a list or
 * registers a default one, runs the feed code, and looks at savedList() and totalHits(). Seeding
 * goes through the shared DefaultsStore::standard(), while reading back goes through a second
 * store opened on the file in the temporary home.
 */
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <optional>

#include "core/LogbookWriter.h"
#include "feeds/RSSList.h"
#include "feeds/RSSReader.h"
#include "platform/DefaultsStore.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"

// Feeds served on the loopback, a fresh home and helpers to store and read back feed entries.
class FeedListFixture : public ::testing::Test {
protected:
    // The title is put in unescaped, in both places marked %1, so it must not hold XML markup
    // characters. The three builders date their item at the same instant: 04:00 UTC here and in
    // atom(), 13:00 at +09:00 in rdf().
    static QByteArray rss20(const QString& title) {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<rss version=\"2.0\"><channel><title>%1</title><link>http://example.org/</link>"
                   "<item><title>Item of %1</title><link>http://example.org/1</link>"
                   "<description>Text</description><pubDate>Tue, 10 Jun 2025 04:00:00 +0000</pubDate></item>"
                   "</channel></rss>\n")
            .arg(title)
            .toUtf8();
    }
    static QByteArray rdf(const QString& title) {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                   "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                   "<channel "
                   "rdf:about=\"http://example.org/\"><title>%1</title><link>http://example.org/</link>"
                   "</channel><item rdf:about=\"http://example.org/1\"><title>Item of %1</title>"
                   "<link>http://example.org/1</link><description>Text</description>"
                   "<dc:date>2025-06-10T13:00:00+09:00</dc:date></item></rdf:RDF>\n")
            .arg(title)
            .toUtf8();
    }
    static QByteArray atom(const QString& title) {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>%1</title>"
                   "<updated>2025-06-10T04:00:00Z</updated><entry><title>Item of %1</title>"
                   "<link href=\"http://example.org/1\"/><summary>Text</summary>"
                   "<published>2025-06-10T04:00:00Z</published></entry></feed>\n")
            .arg(title)
            .toUtf8();
    }

    void SetUp() override {
        server.setBody(QStringLiteral("/a.xml"), rss20(QStringLiteral("Site A")));
        server.setBody(QStringLiteral("/b.rdf"), rdf(QStringLiteral("Site B")));
        server.setBody(QStringLiteral("/c.atom"), atom(QStringLiteral("Site C")));
        server.setBody(QStringLiteral("/d.xml"), rss20(QStringLiteral("Site D")));
    }

    DefaultsStore& store() { return DefaultsStore::standard(); }
    QString url(const QString& path) const { return server.url(path); }
    // An address on which nothing answers: a feed that cannot be fetched.
    static QString deadUrl(const QString& path = QStringLiteral("/feed.xml")) {
        // Each call asks for a port again, so keep the result if a test has to compare with it
        // later.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(HttpTestServer::unusedPort()).arg(path);
    }

    // One stored entry, ending at the first missing value as the feed list writes them.
    static QVariant entry(bool validate, const QString& address,
                          const std::optional<QString>& name = std::nullopt,
                          std::optional<int> format = std::nullopt) {
        // These two values are in every entry. A caller that gives a format must give a name too,
        // or the record would have a gap in the middle; nothing here checks that.
        DefaultsRecord record{{RSSList::ValidateKey, validate}, {RSSList::AddressKey, address}};
        // A null QString inside the optional still counts as given: registerFirstStartList() uses
        // this to write entries with a name key but no name.
        if (name)
            record.insert(RSSList::NameKey, *name);
        if (format)
            record.insert(RSSList::FormatKey, static_cast<qint64>(*format));
        return toVariant(record);
    }
    // Stands in for the feeds of a first start (the built-in ones are on the internet).
    void registerFirstStartList(const QStringList& addresses) {
        QVariantList sites;
        for (const QString& address : addresses)
            sites.append(entry(true, address, QString()));
        // Registered as a default, where storeList() sets the value itself and flushes it to the
        // file.
        store().registerDefaults(DefaultsRecord{{RSSList::SiteAddressesKey, sites}});
    }
    void storeList(const QVariantList& entries) {
        store().setObject(RSSList::SiteAddressesKey, entries);
        // A failed ASSERT leaves this helper but not the test that called it, which runs on with
        // the failure recorded.
        ASSERT_TRUE(store().flush());
    }
    // What a fresh process would read from the file.
    QVariantList savedList() const {
        // Without the flush the second store would miss changes that are still in memory. The
        // shared instance is named directly because store() is not const and this method is.
        DefaultsStore::standard().flush();
        DefaultsStore reread(home.defaultsPath());
        return reread.object(RSSList::SiteAddressesKey).toList();
    }
    // Three named feeds: created without any fetch.
    QVariantList namedEntries() const {
        // Each format matches the body that SetUp() serves at that path. The second entry has
        // validate off, so a test can tell whether the flag is kept per feed.
        return {entry(true, server.url(QStringLiteral("/a.xml")), QStringLiteral("Site A"), FormatRSS20),
                entry(false, server.url(QStringLiteral("/b.rdf")), QStringLiteral("Site B"), FormatRSS10),
                entry(true, server.url(QStringLiteral("/c.atom")), QStringLiteral("Site C"), FormatAtom)};
    }

    static QStringList addresses(const RSSList::ReaderList& readers) {
        QStringList out;
        for (const auto& reader : readers)
            out.append(reader->address());
        return out;
    }
    // Asks by index where addresses() walks a list, so feedAtIndex() must give a reader for each
    // index below feedCount().
    static QStringList feedAddresses(const RSSList& list) {
        QStringList out;
        for (int i = 0; i < list.feedCount(); ++i)
            out.append(list.feedAtIndex(i)->address());
        return out;
    }
    // Counts requests for the four paths of SetUp(); a fetch of another path does not show here.
    // Comparing the sum before and after a step tells how many fetches it made.
    int totalHits() const {
        return server.hits(QStringLiteral("/a.xml")) + server.hits(QStringLiteral("/b.rdf")) +
               server.hits(QStringLiteral("/c.atom")) + server.hits(QStringLiteral("/d.xml"));
    }

    // GoogleTest builds a new fixture object for each test, so home and server start afresh. Home
    // is declared first and therefore outlives the server.
    TempHome home;
    HttpTestServer server;
};
