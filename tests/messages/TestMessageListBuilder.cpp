/*
 * Checks the steps that build a message list, mostly by running them next to a plainer way of
 * getting the same result. Each random round gives identical copies of one list to a pairwise
 * reference and to MessageListBuilder, and whole messages must match, as must the log lines of
 * duplicate removal. Further tests compare placement with repeated inserts, pin the logged indexes
 * on a small list, and compare a message made from a feed item with one made from its record. The
 * generators have fixed seeds, so a failing round can be run again.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <random>

#include "feeds/RSSReader.h"
#include "messages/MessageListBuilder.h"
#include "platform/SystemLog.h"
#include "platform/XmlDocument.h"

namespace {

using List = MessageListBuilder::List;

QString headlineOf(const Message& message) {
    return message.headline;
}

Message titled(const QString& headline) {
    Message message;
    message.headline = headline;
    return message;
}

// The builder's steps as they were written first, pair by pair: the reference the linear ones
// must equal.
namespace reference {

// A missing date compares as an empty string, so it comes first in ascending order and last with
// newestFirst. Dates compare as text. The descending case swaps the operands instead of reversing
// the result, so messages with equal dates keep their input order both ways.
void sortByDate(List& list, bool newestFirst) {
    std::stable_sort(list.begin(), list.end(), [newestFirst](const Message& a, const Message& b) {
        const QString da = a.date.value_or(QString());
        const QString db = b.date.value_or(QString());
        return newestFirst ? db < da : da < db;
    });
}

// The first message with a headline stays and later ones go, whatever their dates or descriptions.
// Empty headlines equal each other too, so at most one message without a headline is left.
void removeDuplicates(List& list) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString headline = headlineOf(list.at(i));
        // k moves on only when nothing was removed: after removeAt the next message already sits
        // at k, and stepping would skip it.
        for (qsizetype k = i + 1; k < list.size();) {
            if (headlineOf(list.at(k)) == headline) {
                // Logged before the removal, so the index counts in the list as already shortened
                // by earlier removals.
                SystemLog::write(QStringLiteral("Remove message at %1 dueto duplicated").arg(k));
                list.removeAt(k);
            } else {
                ++k;
            }
        }
    }
}

// Without a previous list each message counts as new, just as with an empty one. The flag is only
// ever set here, so a message that arrives marked stays marked.
void markNew(List& list, const List* previous) {
    for (Message& message : list) {
        bool seen = false;
        if (previous) {
            for (const Message& old : *previous)
                seen = seen || headlineOf(old) == headlineOf(message);
        }
        if (!seen)
            message.isNew = true;
    }
}

}  // namespace reference

// Few headlines and dates, so that duplicates and equal dates are common; some records lack a
// date or a headline altogether, as a reader without a name gives shorter records.
List randomList(std::mt19937& random, int size) {
    // Both bounds are inclusive. A size of 30 gives h0 to h10, eleven headlines for thirty
    // messages; max keeps at least two headlines for the smallest sizes.
    std::uniform_int_distribution<int> headline(0, std::max(1, size / 3));
    std::uniform_int_distribution<int> date(0, 12);
    std::uniform_int_distribution<int> shape(0, 9);
    List list;
    for (int i = 0; i < size; ++i) {
        MessageRecord record;
        // One draw decides both gaps: 0 leaves out the headline, 1 the date, so no record lacks
        // both.
        const int s = shape(random);
        if (s != 0)
            record.insert(MessageKeys::Headline, QStringLiteral("h%1").arg(headline(random)));
        if (s != 1) {
            // 0 stores an empty date under the key, which is a different record from one without
            // the key. Other values are padded so that text order is month order: 3 gives "03/03
            // 12:00" and 12 gives "12/05 12:00".
            const int d = date(random);
            record.insert(MessageKeys::Date,
                          d == 0 ? QString()
                                 : QStringLiteral("%1/0%2 12:00").arg(d, 2, 10, QLatin1Char('0')).arg(d % 7));
        }
        record.insert(MessageKeys::Description, QStringLiteral("d%1").arg(i));  // tells equal records apart
        record.insert(MessageKeys::New, false);
        list.append(Message::fromRecord(record));
    }
    return list;
}

}  // namespace

TEST(MessageListBuilderTest, EveryStepEqualsThePairwiseOneOnRandomLists) {
    std::mt19937 random(20260615);
    for (int round = 0; round < 300; ++round) {
        // The first twenty rounds take sizes 0 to 19 in turn, so the empty and one-message lists
        // are sure to be tried; later sizes are random, up to 119.
        const int size = round < 20 ? round : int(random() % 120);
        const List input = randomList(random, size);
        SCOPED_TRACE(round);

        for (const bool newestFirst : {false, true}) {
            List expected = input;
            List actual = input;
            reference::sortByDate(expected, newestFirst);
            MessageListBuilder::sortByDate(actual, newestFirst);
            ASSERT_EQ(actual, expected);
        }

        List expected = input;
        List actual = input;
        QStringList expectedLog, actualLog;
        {
            // Each run has a block of its own, so one capture has ended before the other begins,
            // and its lines are copied out first.
            SystemLog::Capture log;
            reference::removeDuplicates(expected);
            expectedLog = log.lines();
        }
        {
            SystemLog::Capture log;
            MessageListBuilder::removeDuplicates(actual);
            actualLog = log.lines();
        }
        ASSERT_EQ(actual, expected);
        ASSERT_EQ(actualLog, expectedLog);

        // Drawn separately, but its headlines come from the same low numbers (h0 to h13 at most),
        // so some messages are usually found in it and others not.
        const List previous = randomList(random, int(random() % 40));
        for (const List* last : {&previous, static_cast<const List*>(nullptr)}) {
            List expectedNew = expected;
            List actualNew = expected;
            reference::markNew(expectedNew, last);
            MessageListBuilder::markNew(actualNew, last);
            ASSERT_EQ(actualNew, expectedNew);
        }
    }
}

// A place is an index into the list as it stands at that insert, not the final position. Places 0,
// 0, 1 for m0, m1, m2 give m0, then m1 m0, then m1 m2 m0.
TEST(MessageListBuilderTest, PlacingAtOnceEqualsInsertingOneByOne) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int size = round < 10 ? round : int(random() % 300);
        List records;
        std::vector<qsizetype> places;
        List inserted;
        for (int i = 0; i < size; ++i) {
            const Message record = titled(QStringLiteral("m%1").arg(i));
            // Appends and front inserts are the common and the costly ends.
            const int pick = int(random() % 4);
            // With i records already inserted, valid places run from 0 to i, and i itself appends.
            const qsizetype place = pick == 0 ? i : pick == 1 ? 0 : qsizetype(random() % (i + 1));
            records.append(record);
            places.push_back(place);
            inserted.insert(place, record);
        }
        ASSERT_EQ(MessageListBuilder::placeInOrder(records, places), inserted) << round;
    }
}

TEST(MessageListBuilderTest, RemovalLinesNameTheIndexAtTheMomentOfRemoval) {
    // a b a b a: the sweep of a removes index 2, then 3 (the old 4); the sweep of b removes 2.
    List list;
    for (const char* h : {"a", "b", "a", "b", "a"})
        list.append(titled(QString::fromLatin1(h)));
    SystemLog::Capture log;
    MessageListBuilder::removeDuplicates(list);
    EXPECT_EQ(log.lines(),
              QStringList({"Remove message at 2 dueto duplicated", "Remove message at 3 dueto duplicated",
                           "Remove message at 2 dueto duplicated"}));
    // The first a and the first b are left, in their old order.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(headlineOf(list.at(0)), QStringLiteral("a"));
    EXPECT_EQ(headlineOf(list.at(1)), QStringLiteral("b"));
}

// The message made from an item is the one its stored record would give, with the site name
// and without it, for items that lack a date, a description or a link.
TEST(MessageListBuilderTest, AnItemMakesTheMessageItsRecordWouldMake) {
    const std::optional<XmlDocument> document = XmlDocument::parse(
        "<rss version=\"2.0\"><channel><title>Site</title>"
        "<item><title>full</title><link>http://s.example/1</link><description>d</description>"
        "<pubDate>Sun, 01 Jun 2025 03:04:00 GMT</pubDate></item>"
        "<item><title>bare</title></item>"
        "<item><title>linked</title><link>http://s.example/3</link></item>"
        "</channel></rss>");
    ASSERT_TRUE(document);
    // The document is handed to the reader directly, so the address is not needed to get the
    // items.
    RSSReader reader(QStringLiteral("http://127.0.0.1:1/never-fetched"), true, QStringLiteral("Site"),
                     FormatRSS20);
    ASSERT_EQ(reader.readHeadlinesFromDocument(*document), ReadOK);
    ASSERT_EQ(reader.count(), 3);
    // An empty name and no name at all are separate cases, since the optional tells them apart.
    for (const std::optional<QString>& name : {std::optional<QString>(QStringLiteral("Site")),
                                               std::optional<QString>(QString()), std::optional<QString>()}) {
        // Set before the items and records are taken, so both routes to a message work under the
        // same name.
        reader.setName(name);
        const QList<FeedItem> items = reader.items();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Message message = MessageListBuilder::fromItem(items.at(i), reader.name());
            EXPECT_EQ(message, Message::fromRecord(*reader.headlineAtIndex(unsigned(i))))
                << i << " " << name.value_or(QStringLiteral("<none>")).toStdString();
        }
    }
}
