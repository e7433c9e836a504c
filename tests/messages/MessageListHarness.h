#pragma once

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <memory>

#include "app/AppObjects.h"
#include "feeds/RSSList.h"
#include "feeds/RSSReader.h"
#include "messages/MessageList.h"
#include "platform/DefaultsStore.h"
#include "platform/ShiftJis.h"
#include "settings/Setup.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"

// Feeds served on the loopback and the three partners of a read, built, wired and started by
// the application's own AppObjects, in a fresh home.
class MessageListHarness {
public:
    struct Item {
        QString title;
        QString pubDate;  // RFC 822; empty: the item carries no date
        QString description = QStringLiteral("Text");
    };

    struct Feed {
        QString path;
        bool enabled = true;
        QString address = {};  // when set, used instead of the server's address for path
    };

    static QString rfc822(const QDateTime& instant) {
        return QLocale::c().toString(instant.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
               QStringLiteral(" +0000");
    }

    static QByteArray rss20(const QString& siteName, const QList<Item>& items) {
        QString xml = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                          "<title>%1</title><link>http://example.org/</link>")
                          .arg(siteName.toHtmlEscaped());
        int n = 0;
        for (const Item& item : items) {
            xml += QStringLiteral("<item><title>") + item.title.toHtmlEscaped() +
                   QStringLiteral("</title><link>http://example.org/%1</link>").arg(++n) +
                   QStringLiteral("<description>") + item.description.toHtmlEscaped() +
                   QStringLiteral("</description>");
            if (!item.pubDate.isEmpty())
                xml += QStringLiteral("<pubDate>") + item.pubDate + QStringLiteral("</pubDate>");
            xml += QStringLiteral("</item>");
        }
        xml += QStringLiteral("</channel></rss>\n");
        return xml.toUtf8();
    }

    DefaultsStore& store() { return DefaultsStore::standard(); }

    void serve(const QString& path, const QString& siteName, const QList<Item>& items) {
        server.setBody(path, rss20(siteName, items), "application/rss+xml");
    }

    // Stores the feed list with names and formats, so that creating the readers fetches nothing.
    void storeFeeds(const QList<Feed>& feeds) {
        QVariantList entries;
        for (const Feed& feed : feeds) {
            entries.append(toVariant(DefaultsRecord{
                {RSSList::ValidateKey, feed.enabled},
                {RSSList::AddressKey, feed.address.isEmpty() ? server.url(feed.path) : feed.address},
                {RSSList::NameKey, QStringLiteral("Stored ") + feed.path},
                {RSSList::FormatKey, qint64(FormatRSS20)}}));
        }
        store().setObject(RSSList::SiteAddressesKey, entries);
        store().flush();
    }

    // The start-up steps of the preferences, the feed list and the message list.
    void start() {
        // Never the built-in feeds: they live on the internet.
        if (!store().hasWrittenValue(RSSList::SiteAddressesKey))
            storeFeeds({});
        app = std::make_unique<AppObjects>(store());
        setup = &app->setup();
        rssList = &app->rssList();
        msgList = &app->messageList();
        msgList->setReadCompletePause(std::chrono::milliseconds(0));
        // With the board: the display tests show on it.
        setup->awakeFromNibx();
        rssList->awakeFromNibx();
        msgList->awakeFromNibx();
    }

    // Quits and starts again from what the defaults file holds.
    void restart() {
        setup = nullptr;
        rssList = nullptr;
        msgList = nullptr;
        app.reset();
        DefaultsStore::resetStandard();
        start();
    }

    QStringList headlines() const {
        QStringList out;
        for (const Message& message : *msgList->msgList())
            out.append(message.headline);
        return out;
    }

    QStringList newHeadlines() const {
        QStringList out;
        for (const Message& message : *msgList->msgList()) {
            if (message.marked())
                out.append(message.headline);
        }
        return out;
    }

    // Turns the read category of the logbook on, into a file of the temporary home.
    QString openReadLog() {
        const QString path = home.path() + QStringLiteral("/Logbook.txt");
        setup->setLogFilePath(path);
        setup->setLogRSSRead(true);
        return path;
    }

    // The logbook's lines without their timestamps ("yy/MM/dd HH:mm:ss ").
    static QStringList logEvents(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList events;
        for (const QString& line : ShiftJis::decode(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            events.append(line.mid(18));
        return events;
    }

    TempHome home;
    HttpTestServer server;
    std::unique_ptr<AppObjects> app;
    Setup* setup = nullptr;
    RSSList* rssList = nullptr;
    MessageList* msgList = nullptr;
};
