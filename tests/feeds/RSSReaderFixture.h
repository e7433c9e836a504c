/*
 * Supplies feed documents to reader tests, either from data files or built from a list of items,
 * and turns what a reader holds into plain string vectors that compare and print easily. A test
 * usually passes a document to servedReader(), lets the reader fetch it from the loopback server,
 * and checks titles(), dates(), descriptions() or links(). Fetch limits and the clock are shared
 * by the process, so the fixture resets them after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feeds/RSSReader.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"

// Feed documents from tests/data/feeds or made up on the spot, a loopback server to serve them,
// and the reader's columns as plain strings.
using Strings = std::vector<std::string>;

inline QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(ORVANTA_TEST_DATA_DIR "/feeds/") + QLatin1String(name));
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // missing file is recorded as a failure and the body comes back empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

inline QString fixtureUrl(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral(ORVANTA_TEST_DATA_DIR "/feeds/") + QLatin1String(name))
        .toString();
}

// One RSS 2.0 item; an empty field is left out.
struct Item {
    QString title;
    QString pubDate;
    QString description;
    QString link;
};

// Text goes in unescaped, so an ampersand must already be written as an entity, and a field may
// carry markup of its own. channelExtra lands after the channel title and before the first item.
inline QByteArray rss20(const QList<Item>& items, const QString& channelExtra = {}) {
    QString xml =
        QStringLiteral("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Site</title>") +
        channelExtra;
    for (const Item& item : items) {
        xml += QStringLiteral("<item>");
        if (!item.title.isEmpty())
            xml += QStringLiteral("<title>%1</title>").arg(item.title);
        if (!item.link.isEmpty())
            xml += QStringLiteral("<link>%1</link>").arg(item.link);
        if (!item.description.isEmpty())
            xml += QStringLiteral("<description>%1</description>").arg(item.description);
        if (!item.pubDate.isEmpty())
            xml += QStringLiteral("<pubDate>%1</pubDate>").arg(item.pubDate);
        xml += QStringLiteral("</item>\n");
    }
    return (xml + QStringLiteral("</channel></rss>")).toUtf8();
}

inline Strings column(const RSSReader& reader, std::optional<QString> (RSSReader::*get)(unsigned) const) {
    Strings out;
    for (unsigned i = 0; i < static_cast<unsigned>(reader.count()); ++i)
        out.push_back((reader.*get)(i).value_or(QStringLiteral("<none>")).toStdString());
    return out;
}
inline Strings titles(const RSSReader& r) {
    return column(r, &RSSReader::titleAtIndex);
}
inline Strings dates(const RSSReader& r) {
    return column(r, &RSSReader::dateAtIndex);
}
inline Strings descriptions(const RSSReader& r) {
    return column(r, &RSSReader::descriptionAtIndex);
}
inline Strings links(const RSSReader& r) {
    return column(r, &RSSReader::linkAtIndex);
}

class RSSReaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        DocumentFetcher::resetLimits();
        Clock::reset();
    }

    // A reader of a served document that knows its name and format already (no fetch at creation).
    std::unique_ptr<RSSReader> servedReader(const QByteArray& body, FeedFormat format = FormatRSS20,
                                            const QByteArray& contentType = "application/rss+xml") {
        // The path is the same on each call, so a second call also changes what an earlier reader
        // would fetch next.
        server.setBody(QStringLiteral("/feed"), body, contentType);
        return std::make_unique<RSSReader>(server.url(QStringLiteral("/feed")), true, QStringLiteral("Site"),
                                           format);
    }

    TempHome home;
    HttpTestServer server;
};
