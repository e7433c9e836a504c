#pragma once

// What the read benchmarks share: generated RSS 2.0 feeds and the three partners of a read,
// wired as the application wires them, over a defaults file of their own.

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

#include "core/FeedFormat.h"
#include "feeds/RSSList.h"
#include "messages/MessageList.h"
#include "messages/ReadProgressListener.h"
#include "platform/DefaultsStore.h"
#include "settings/Setup.h"

namespace feedbench {

// A feed of count items with distinct dated headlines; the first item of every feed after the
// first repeats one of the previous feed, as sites sharing a story do.
inline QByteArray rss20(int feed, int count) {
    const QDateTime base(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Site " +
        QByteArray::number(feed) + "</title><link>https://bench.example/</link>\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray title = (i == 0 && feed > 0)
                                     ? "Story " + QByteArray::number(feed - 1) + "-1"
                                     : "Story " + QByteArray::number(feed) + "-" + QByteArray::number(i);
        const QDateTime when = base.addSecs(-qint64(feed * 7 + i * 13) * 60);
        xml +=
            "<item><title>" + title + " about the harbour timetable</title><link>https://bench.example/" +
            QByteArray::number(feed) + "/" + QByteArray::number(i) +
            "</link><description>&lt;p&gt;The boats leave every &lt;b&gt;forty&lt;/b&gt; minutes.&lt;/p&gt;"
            "</description><pubDate>" +
            QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() +
            " +0000</pubDate></item>\n";
    }
    return xml + "</channel></rss>\n";
}

// Splits a read at its progress steps: the feeds one after another, then the steps over the
// whole list (duplicates, order, new marks, storing) up to "Read RSS complete".
class PhaseClock : public ReadProgressListener {
public:
    void startProgress(int) override {
        m_timer.start();
        feedSeconds.clear();
    }
    void showStatus(const QString& text) override {
        if (text.contains(QLatin1Char('/')))  // an address: its feed's step begins
            m_feedStart = seconds();
        else if (!text.isEmpty())  // the completion text
            listEnd = seconds();
    }
    void setProgressValue(int) override {
        feedsEnd = seconds();
        feedSeconds.append(feedsEnd - m_feedStart);
    }

    double feedsEnd = 0;        // s from the start of the read to the last feed's step
    double listEnd = 0;         // s to the end of the list steps
    QList<double> feedSeconds;  // each feed's step: waiting for its document, parse, extraction, taking

private:
    double seconds() const { return double(m_timer.nsecsElapsed()) / 1e9; }
    QElapsedTimer m_timer;
    double m_feedStart = 0;
};

struct Reading {
    explicit Reading(const QStringList& addresses, int order = MessageList::OldestFirst)
        : store(dir.filePath(QStringLiteral("defaults.json"))) {
        QVariantList entries;
        for (const QString& address : addresses)
            entries.append(toVariant(DefaultsRecord{{RSSList::ValidateKey, true},
                                                    {RSSList::AddressKey, address},
                                                    {RSSList::NameKey, QStringLiteral("Bench")},
                                                    {RSSList::FormatKey, qint64(FormatRSS20)}}));
        store.setObject(RSSList::SiteAddressesKey, entries);
        store.setInteger(MessageList::DispMessageOrderKey, order);
        setup = std::make_unique<Setup>(store);
        rssList = std::make_unique<RSSList>(store);
        msgList = std::make_unique<MessageList>(store);
        setup->setMsgList(&msgList->activityLog());
        rssList->setMessageList(&msgList->activityLog());
        msgList->setRSSList(rssList.get());
        msgList->setSetup(setup.get());
        msgList->setReadCompletePause(std::chrono::milliseconds(0));
        msgList->setProgressListener(&phases);
        setup->awakeFromNibx();
        rssList->awakeFromNibx();
        msgList->awakeFromNibx();
    }

    // Seconds one whole read takes.
    double timeRead() {
        QElapsedTimer timer;
        timer.start();
        msgList->readRSSPages();
        return double(timer.nsecsElapsed()) / 1e9;
    }

    QTemporaryDir dir;
    PhaseClock phases;
    DefaultsStore store;
    std::unique_ptr<Setup> setup;
    std::unique_ptr<RSSList> rssList;
    std::unique_ptr<MessageList> msgList;
};

}  // namespace feedbench
