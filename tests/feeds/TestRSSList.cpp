/*
 * Tests the stored feed list against a defaults store of its own and a local HTTP server. Entries
 * go into the store, the list creates its readers from them, a change is made, and feed addresses,
 * saved entries, signals and request counts are compared. A stored entry is fetched at start only
 * if its name or format is unusable, which is why the request counts matter. A timer's temporary
 * reader can stand in for the feed list, and the tests check that it stays out of the stored
 * entries. Snapshots share ownership of their readers, so they stay readable after the list
 * changes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>
#include <atomic>
#include <thread>

#include "feeds/FeedListFixture.h"
#include "platform/SystemLog.h"
#include "support/FakeLogbookWriter.h"

namespace {

using Entries = QVariantList;

QStringList keysOf(const QVariant& entry) {
    return toRecord(entry).keys();
}

// Stands in for the application controller; notes the order of events.
class FakeControl : public RSSList::Control {
public:
    // Keeps a reference, so the events list must outlive this object; the tests declare it first.
    explicit FakeControl(QStringList& events) : m_events(events) {}
    bool isDisplaying() const override { return displaying; }
    void stopDispRSS() override {
        m_events.append(QStringLiteral("stop"));
        // Flips the flag as well, so a test can see both that the display was off in between and
        // that it is on again.
        displaying = false;
    }
    void startDispRSS() override {
        m_events.append(QStringLiteral("start"));
        displaying = true;
    }
    // Atomic because the server's request handler in StructuralChangesPauseARunningDisplay reads
    // it while the test body's call is under way.
    std::atomic<bool> displaying{false};

private:
    QStringList& m_events;
};

}  // namespace

class RSSListTest : public FeedListFixture {};

// ---- registered defaults ----

TEST_F(RSSListTest, RegistersFourEnabledBuiltInFeedsWithoutNameOrFormat) {
    RSSList list(store());
    // Nothing was stored by the test, so this reads the defaults that building the list
    // registered.
    const Entries sites = store().object(RSSList::SiteAddressesKey).toList();
    ASSERT_EQ(sites.size(), 4);
    QStringList seen;
    for (const QVariant& site : sites) {
        ASSERT_TRUE(isRecord(site));
        const DefaultsRecord record = toRecord(site);
        EXPECT_EQ(record.keys(), (QStringList{RSSList::ValidateKey, RSSList::AddressKey, RSSList::NameKey}));
        EXPECT_EQ(record.value(RSSList::ValidateKey), QVariant(true));
        EXPECT_EQ(record.value(RSSList::NameKey), QVariant(QString()));
        const QUrl address(record.value(RSSList::AddressKey).toString());
        EXPECT_TRUE(address.isValid() && !address.host().isEmpty()) << address.toString().toStdString();
        EXPECT_TRUE(address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"));
        seen.append(address.toString());
    }
    EXPECT_EQ(seen, RSSList::builtInAddresses());
    // Still four after dropping repeats, so no address is listed twice.
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 4);

    EXPECT_DOUBLE_EQ(store().floatForKey(RSSList::RowHeightKey), 17.0);
    EXPECT_DOUBLE_EQ(store().floatForKey(RSSList::FontSizeKey), 12.0);
    // The column widths have no default, unlike row height and font size: the key gives an invalid
    // value and the list an empty one.
    EXPECT_FALSE(store().object(RSSList::ColumnWidthsKey).isValid());
    EXPECT_TRUE(list.columnWidths().isEmpty());
    // Registering writes nothing.
    EXPECT_FALSE(store().hasWrittenValue(RSSList::SiteAddressesKey));
}

// ---- first start ----

TEST_F(RSSListTest, FirstStartLearnsNamesAndFormatsAndSavesOnce) {
    RSSList list(store());
    const QStringList sites = {url("/a.xml"), url("/b.rdf"), url("/c.atom"), url("/d.xml")};
    // The constructor has by now registered the built-in addresses, so the local ones are
    // registered after it and createReaders goes to the test server.
    registerFirstStartList(sites);
    QSignalSpy saved(&list, &RSSList::siteAddressesSaved);
    QSignalSpy creating(&list, &RSSList::readerCreating);

    list.createReaders();

    ASSERT_EQ(list.feedCount(), 4);
    EXPECT_EQ(feedAddresses(list), sites);
    EXPECT_EQ(list.validSiteCount(), 4);
    // One request per feed, since the same document gives the name and the format. The list is
    // then saved once, not once for each feed.
    EXPECT_EQ(totalHits(), 4);
    EXPECT_EQ(saved.count(), 1);
    ASSERT_EQ(creating.count(), 4);
    // at(2) is the third signal and at(0) its first argument, the address.
    EXPECT_EQ(creating.at(2).at(0).toString(), sites[2]);

    const Entries stored = savedList();
    ASSERT_EQ(stored.size(), 4);
    const QStringList names = {"Site A", "Site B", "Site C", "Site D"};
    const int formats[] = {FormatRSS20, FormatRSS10, FormatAtom, FormatRSS20};
    for (int i = 0; i < 4; ++i) {
        const DefaultsRecord record = toRecord(stored[i]);
        EXPECT_EQ(record.keys(), (QStringList{RSSList::ValidateKey, RSSList::AddressKey, RSSList::NameKey,
                                              RSSList::FormatKey}));
        EXPECT_EQ(record.value(RSSList::ValidateKey), QVariant(true));
        EXPECT_EQ(record.value(RSSList::AddressKey).toString(), sites[i]);
        EXPECT_EQ(record.value(RSSList::NameKey).toString(), names[i]);
        EXPECT_EQ(record.value(RSSList::FormatKey).toInt(), formats[i]);
    }

    // The second start has everything it needs: no fetch, no save.
    RSSList second(store());
    QSignalSpy savedAgain(&second, &RSSList::siteAddressesSaved);
    second.createReaders();
    EXPECT_EQ(totalHits(), 4);
    EXPECT_EQ(savedAgain.count(), 0);
    EXPECT_EQ(second.feedAtIndex(1)->name(), std::optional<QString>(QStringLiteral("Site B")));
}

TEST_F(RSSListTest, FirstStartWithoutNetworkKeepsEveryFeedAndTriesAgainNextStart) {
    // The first two paths get a document only further down; the other two addresses stay dead
    // through both starts.
    const QStringList missing = {url("/w1.xml"), url("/w2.xml"), deadUrl("/w3.xml"), deadUrl("/w4.xml")};
    {
        RSSList list(store());
        registerFirstStartList(missing);
        QSignalSpy saved(&list, &RSSList::siteAddressesSaved);
        list.createReaders();

        ASSERT_EQ(list.feedCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list.feedAtIndex(i)->name(), std::nullopt);
            EXPECT_TRUE(list.feedAtIndex(i)->validate());
        }
        EXPECT_EQ(saved.count(), 1);
        const Entries stored = savedList();
        ASSERT_EQ(stored.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Name and format are left out rather than stored empty. Their absence is what makes
            // the next start fetch again, as the second half shows.
            EXPECT_EQ(keysOf(stored[i]), (QStringList{RSSList::ValidateKey, RSSList::AddressKey}));
            EXPECT_EQ(toRecord(stored[i]).value(RSSList::AddressKey).toString(), missing[i]);
        }
    }
    // The network is back for the first two.
    server.setBody(QStringLiteral("/w1.xml"), rss20(QStringLiteral("Back 1")));
    server.setBody(QStringLiteral("/w2.xml"), atom(QStringLiteral("Back 2")));
    RSSList list(store());
    list.createReaders();
    const Entries stored = savedList();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(toRecord(stored[0]).value(RSSList::NameKey).toString(), QStringLiteral("Back 1"));
    EXPECT_EQ(toRecord(stored[1]).value(RSSList::FormatKey).toInt(), FormatAtom);
    EXPECT_EQ(keysOf(stored[2]).size(), 2);
    EXPECT_EQ(keysOf(stored[3]).size(), 2);
}

// ---- stored entries ----

struct StoredCase {
    const char* label;
    // Unset means the key is left out of the stored entry; an empty string is a stored name that
    // counts as none.
    std::optional<QString> name;
    std::optional<int> format;
    bool fetches;  // and therefore saves once
    const char* expectedName;
    int expectedFormat;
};

class RSSListStoredEntryTest : public FeedListFixture, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(RSSListStoredEntryTest, FetchesAndSavesOnlyWithoutUsableNameAndFormat) {
    const StoredCase& c = GetParam();
    // The served feed is an Atom feed titled "Site C".
    const Entries entries = {entry(true, url("/a.xml"), QStringLiteral("Site A"), FormatRSS20),
                             entry(false, url("/c.atom"), c.name, c.format)};
    storeList(entries);
    RSSList list(store());
    QSignalSpy saved(&list, &RSSList::siteAddressesSaved);

    list.createReaders();

    ASSERT_EQ(list.feedCount(), 2);
    const std::shared_ptr<const RSSReader> reader = list.feedAtIndex(1);
    EXPECT_EQ(server.hits(QStringLiteral("/c.atom")), c.fetches ? 1 : 0);
    // The complete entry is not fetched, even when its neighbour is.
    EXPECT_EQ(server.hits(QStringLiteral("/a.xml")), 0);
    EXPECT_EQ(saved.count(), c.fetches ? 1 : 0);
    EXPECT_FALSE(reader->validate());
    EXPECT_EQ(reader->name().value_or(QStringLiteral("<none>")), QString::fromUtf8(c.expectedName));
    EXPECT_EQ(reader->format(), c.expectedFormat);

    const Entries stored = savedList();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], entries[0]);
    // A fetch replaces both values, not just the bad one: the formatFour case is stored as "Mine"
    // with format 4 and ends as "Site C" with FormatAtom. The entry stays disabled either way.
    if (c.fetches) {
        EXPECT_EQ(stored[1], entry(false, url("/c.atom"), QStringLiteral("Site C"), FormatAtom));
    } else {
        EXPECT_EQ(stored[1], entries[1]);
    }
}

// Three formats are usable; 0, 4, -1 and a missing one are not, nor is an empty or missing name.
// The labels become the last part of the test names, as in /formatFour, so each must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Entries, RSSListStoredEntryTest,
    ::testing::Values(StoredCase{"rdf", QStringLiteral("Mine"), FormatRSS10, false, "Mine", FormatRSS10},
                      StoredCase{"rss20", QStringLiteral("Mine"), FormatRSS20, false, "Mine", FormatRSS20},
                      StoredCase{"atom", QStringLiteral("Mine"), FormatAtom, false, "Mine", FormatAtom},
                      StoredCase{"emptyName", QString(), FormatRSS20, true, "Site C", FormatAtom},
                      StoredCase{"noName", std::nullopt, std::nullopt, true, "Site C", FormatAtom},
                      StoredCase{"formatZero", QStringLiteral("Mine"), 0, true, "Site C", FormatAtom},
                      StoredCase{"formatFour", QStringLiteral("Mine"), 4, true, "Site C", FormatAtom},
                      StoredCase{"formatNegative", QStringLiteral("Mine"), -1, true, "Site C", FormatAtom},
                      StoredCase{"noFormat", QStringLiteral("Mine"), std::nullopt, true, "Site C",
                                 FormatAtom}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.label); });

TEST_F(RSSListTest, SkipsEntriesWithoutAnAddressAndSaysSo) {
    SystemLog::Capture log;
    // The log numbers entries by their place in the stored list, from 0. The third entry is the
    // only one kept and becomes row 0.
    storeList({QVariant(QStringLiteral("not a record")),
               toVariant(DefaultsRecord{{RSSList::ValidateKey, true}}),
               entry(true, url("/a.xml"), QStringLiteral("Site A"), FormatRSS20)});
    RSSList list(store());
    list.createReaders();
    EXPECT_EQ(feedAddresses(list), QStringList{url("/a.xml")});
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList::createReaders: entry 0 has no address")));
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList::createReaders: entry 1 has no address")));
}

TEST_F(RSSListTest, StoredValueThatIsNoListGivesAnEmptyListAndIsLeftAlone) {
    SystemLog::Capture log;
    store().setObject(RSSList::SiteAddressesKey, QStringLiteral("garbage"));
    // Written out now, so that the file holds the value before the list sees it.
    ASSERT_TRUE(store().flush());
    RSSList list(store());
    QSignalSpy saved(&list, &RSSList::siteAddressesSaved);
    list.createReaders();
    EXPECT_EQ(list.feedCount(), 0);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList::createReaders: RSSSiteAddresses is not a list")));
    store().flush();
    // A second store on the same file shows what was really written, not what the first one holds
    // in memory.
    EXPECT_EQ(DefaultsStore(home.defaultsPath()).object(RSSList::SiteAddressesKey).toString(),
              QStringLiteral("garbage"));
}

TEST_F(RSSListTest, ReadersGetTheMessageListOnlyAfterCreation) {
    FakeLogbookWriter logbook;
    storeList({entry(true, deadUrl())});
    RSSList list(store());
    list.setMessageList(&logbook);
    list.createReaders();
    // The failed fetch during creation reached no logbook...
    EXPECT_TRUE(logbook.lines().isEmpty());
    // ...but the reader writes there from now on.
    list.feedAtIndex(0)->readName();
    EXPECT_EQ(logbook.lines().size(), 1);

    // The same for readers added later and for a timer's reader.
    list.createReaderWithAddress(deadUrl(), -1, RSSList::AddMode);
    list.setTempReader(deadUrl());
    // Both new readers failed to fetch as well and stayed silent; the two calls below then add one
    // line each, 1 + 2 = 3.
    EXPECT_EQ(logbook.lines().size(), 1);
    list.feedAtIndex(1)->readName();
    list.readerAtIndex(0)->readName();
    EXPECT_EQ(logbook.lines().size(), 3);
}

TEST_F(RSSListTest, CreateReadersReplacesTheWholeList) {
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    storeList({entry(true, url("/d.xml"), QStringLiteral("Site D"), FormatRSS20)});
    // A second call starts afresh: three feeds, then one, not four.
    list.createReaders();
    EXPECT_EQ(feedAddresses(list), QStringList{url("/d.xml")});
}

// ---- adding and editing ----

struct CreateCase {
    const char* label;
    int index;
    int mode;
    QList<int> expected;  // old rows, -1 for the new feed
};

class RSSListCreateTest : public FeedListFixture, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(RSSListCreateTest, PutsTheNewReaderAtItsPlace) {
    const CreateCase& c = GetParam();
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    const QStringList before = feedAddresses(list);
    QSignalSpy saved(&list, &RSSList::siteAddressesSaved);
    QSignalSpy changed(&list, &RSSList::listChanged);

    list.createReaderWithAddress(url("/d.xml"), c.index, c.mode);

    // Turns the row numbers into addresses: {0, -1, 2} becomes the old row 0, the new /d.xml and
    // the old row 2.
    QStringList expected;
    for (const int row : c.expected)
        expected.append(row < 0 ? url("/d.xml") : before[row]);
    EXPECT_EQ(feedAddresses(list), expected);
    // No -1 in the expected rows means the edit found no row to replace. The title is fetched all
    // the same, but the list stays as it was and listChanged is not sent.
    const bool created = c.expected.contains(-1);
    EXPECT_EQ(changed.count(), created ? 1 : 0);
    // The caller saves.
    EXPECT_EQ(saved.count(), 0);
    // The new reader reads its title before it returns, and starts enabled.
    EXPECT_EQ(server.hits(QStringLiteral("/d.xml")), 1);
    if (created) {
        const std::shared_ptr<const RSSReader> reader =
            list.feedAtIndex(static_cast<int>(c.expected.indexOf(-1)));
        EXPECT_EQ(reader->name(), std::optional<QString>(QStringLiteral("Site D")));
        EXPECT_EQ(reader->format(), FormatRSS20);
        EXPECT_TRUE(reader->validate());
    }
}

// Adding treats an index that is no row, be it -1, the count 3 or 40, as the end of the list.
// Editing such an index changes nothing, since there is no reader to replace.
INSTANTIATE_TEST_SUITE_P(Rows, RSSListCreateTest,
                         ::testing::Values(CreateCase{"addFirst", 0, RSSList::AddMode, {-1, 0, 1, 2}},
                                           CreateCase{"addMiddle", 1, RSSList::AddMode, {0, -1, 1, 2}},
                                           CreateCase{"addLastRow", 2, RSSList::AddMode, {0, 1, -1, 2}},
                                           CreateCase{"addAtCount", 3, RSSList::AddMode, {0, 1, 2, -1}},
                                           CreateCase{"addNoRow", -1, RSSList::AddMode, {0, 1, 2, -1}},
                                           CreateCase{"addFarOut", 40, RSSList::AddMode, {0, 1, 2, -1}},
                                           CreateCase{"editFirst", 0, RSSList::EditMode, {-1, 1, 2}},
                                           // Row 1 is disabled: the replacement is enabled anyway.
                                           CreateCase{"editDisabled", 1, RSSList::EditMode, {0, -1, 2}},
                                           CreateCase{"editNoRow", -1, RSSList::EditMode, {0, 1, 2}},
                                           CreateCase{"editAtCount", 3, RSSList::EditMode, {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<CreateCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(RSSListTest, RenewRSSListSavesTheNewReader) {
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    list.createReaderWithAddress(url("/d.xml"), 0, RSSList::AddMode);
    list.renewRSSList();
    const Entries stored = savedList();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0], entry(true, url("/d.xml"), QStringLiteral("Site D"), FormatRSS20));
    // Adding at row 0 pushed the old row 1 down to 2.
    EXPECT_EQ(stored[2], namedEntries()[1]);
}

TEST_F(RSSListTest, FeedWhoseTitleCannotBeReadIsStoredWithTwoKeys) {
    RSSList list(store());
    list.createReaderWithAddress(deadUrl(), -1, RSSList::AddMode);
    ASSERT_EQ(list.feedCount(), 1);
    EXPECT_EQ(list.feedAtIndex(0)->name(), std::nullopt);
    list.saveSiteAddresses();
    const Entries stored = savedList();
    ASSERT_EQ(stored.size(), 1);
    // Only the enabled flag and the address are stored, the form that lets a later start ask for
    // the title again.
    EXPECT_EQ(stored[0], entry(true, list.feedAtIndex(0)->address()));
}

TEST_F(RSSListTest, StructuralChangesPauseARunningDisplay) {
    storeList(namedEntries());
    QStringList events;
    FakeControl control(events);
    std::atomic<int> fetchesWhileDisplaying{0};
    // Counts requests that arrive while the display is running. The new reader fetches its title
    // inside the pause, so the count has to stay 0.
    server.setHandler(QStringLiteral("/d.xml"), [&](const HttpTestServer::Request&) {
        if (control.displaying)
            ++fetchesWhileDisplaying;
        return HttpTestServer::Reply{200, "application/xml", rss20(QStringLiteral("Site D")), {}};
    });
    RSSList list(store());
    list.setControl(&control);
    list.createReaders();

    control.displaying = true;
    list.createReaderWithAddress(url("/d.xml"), 0, RSSList::AddMode);
    // One stop and one start, in this order; without the start the display would stay off after an
    // edit.
    EXPECT_EQ(events, (QStringList{"stop", "start"}));
    EXPECT_EQ(server.hits(QStringLiteral("/d.xml")), 1);
    EXPECT_EQ(fetchesWhileDisplaying, 0);
    EXPECT_TRUE(control.displaying);

    events.clear();
    list.moveRSSReaderFromIndex(0, 2);
    EXPECT_EQ(events, (QStringList{"stop", "start"}));

    events.clear();
    // With the display off there is nothing to pause, and the list must not start it either.
    control.displaying = false;
    list.moveRSSReaderFromIndex(0, 2);
    list.createReaderWithAddress(url("/d.xml"), 0, RSSList::EditMode);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(control.displaying);
}

// ---- moving ----

struct MoveCase {
    const char* label;
    int from;
    // The row above which the reader is dropped, counted before it is taken out. From 0 to 2 gives
    // {1, 0, 2}: it lands above old row 2, in row 1.
    int to;
    QList<int> expected;
};

class RSSListMoveTest : public FeedListFixture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RSSListMoveTest, DropsTheReaderAboveTheTargetRow) {
    const MoveCase& c = GetParam();
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    const QStringList before = feedAddresses(list);
    SystemLog::Capture log;

    list.moveRSSReaderFromIndex(c.from, c.to);

    QStringList expected;
    for (const int row : c.expected)
        expected.append(before[row]);
    EXPECT_EQ(feedAddresses(list), expected);
    // The target may equal the count, 3, which means below the last row; the source has to be an
    // existing row.
    const bool valid = c.from >= 0 && c.from < 3 && c.to >= 0 && c.to <= 3;
    EXPECT_EQ(log.contains(QStringLiteral("RSSList::moveRSSReaderFromIndex: index error")), !valid);
    // Neither creating these complete entries nor moving them needs a fetch.
    EXPECT_EQ(totalHits(), 0);
}

// Targets 1 and 2 both leave row 1 where it is, as the gaps just above and below it, and count as
// valid moves without an error in the log.
INSTANTIATE_TEST_SUITE_P(
    Rows, RSSListMoveTest,
    ::testing::Values(MoveCase{"upOne", 2, 1, {0, 2, 1}}, MoveCase{"upToTop", 2, 0, {2, 0, 1}},
                      MoveCase{"firstToEnd", 0, 3, {1, 2, 0}}, MoveCase{"downOne", 0, 2, {1, 0, 2}},
                      MoveCase{"ontoItself", 1, 1, {0, 1, 2}}, MoveCase{"belowItself", 1, 2, {0, 1, 2}},
                      MoveCase{"sourceOut", 3, 0, {0, 1, 2}}, MoveCase{"sourceNegative", -1, 0, {0, 1, 2}},
                      MoveCase{"targetOut", 0, 4, {0, 1, 2}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.label); });

// ---- removing and appending ----

TEST_F(RSSListTest, RemovingTakesOneReaderOutAndPausesARunningDisplay) {
    storeList(namedEntries());
    QStringList events;
    FakeControl control(events);
    RSSList list(store());
    list.setControl(&control);
    list.createReaders();
    const QStringList before = feedAddresses(list);
    // Taken before the removal; shared ownership keeps the reader alive once the list has let go
    // of it.
    const std::shared_ptr<RSSReader> held = list.feedAtIndex(1);
    QSignalSpy changed(&list, &RSSList::listChanged);

    control.displaying = true;
    EXPECT_TRUE(list.removeRSSReaderAtIndex(1));
    EXPECT_EQ(events, (QStringList{"stop", "start"}));
    EXPECT_EQ(feedAddresses(list), (QStringList{before[0], before[2]}));
    EXPECT_EQ(changed.count(), 1);
    // A snapshot taken before still reads the removed reader.
    EXPECT_EQ(held->address(), before[1]);
    list.renewRSSList();
    EXPECT_EQ(savedList(), (Entries{namedEntries()[0], namedEntries()[2]}));

    // Rows that do not exist change nothing and do not touch the display.
    events.clear();
    SystemLog::Capture log;
    // Two readers are left, so 2 is the first row past the end.
    for (const int row : {-1, 2, 99})
        EXPECT_FALSE(list.removeRSSReaderAtIndex(row)) << row;
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log.lines().filter(QStringLiteral("RSSList::removeRSSReaderAtIndex: index error")).size(), 3);
    EXPECT_EQ(list.feedCount(), 2);
}

TEST_F(RSSListTest, RemovingIsRefusedWhileATimersListIsShown) {
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    list.setTempReader(url("/d.xml"));
    SystemLog::Capture log;
    // Row 0 exists both in the temporary list shown and in the feed list behind it. The refusal
    // keeps a feed that is not on show from being removed.
    EXPECT_FALSE(list.removeRSSReaderAtIndex(0));
    EXPECT_TRUE(log.contains(QStringLiteral("temporary list")));
    EXPECT_TRUE(list.hasTempReader());
    EXPECT_EQ(list.feedCount(), 3);
}

TEST_F(RSSListTest, AppendingAListStopsTheDisplayOnceAndKeepsTheOrder) {
    storeList({namedEntries()[0]});
    QStringList events;
    FakeControl control(events);
    RSSList list(store());
    list.setControl(&control);
    list.createReaders();
    control.displaying = true;
    // The repeated /d.xml gives two readers: appending does not drop duplicates.
    const QStringList added = {url("/d.xml"), url("/b.rdf"), url("/d.xml")};
    list.appendReadersWithAddresses(added);
    // One pause covers all three readers instead of one for each.
    EXPECT_EQ(events, (QStringList{"stop", "start"}));
    EXPECT_EQ(feedAddresses(list), QStringList{url("/a.xml")} + added);
    // Each new reader learnt its title.
    EXPECT_EQ(list.feedAtIndex(2)->name(), QStringLiteral("Site B"));
    events.clear();
    list.appendReadersWithAddresses({});
    EXPECT_TRUE(events.isEmpty());
}

// ---- the temporary list ----

TEST_F(RSSListTest, TemporaryListStandsInForTheFeedListAndSaysSo) {
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    EXPECT_EQ(list.validSiteCount(), 2);  // row 1 is disabled
    QSignalSpy changed(&list, &RSSList::listChanged);
    SystemLog::Capture log;

    list.setTempReader(url("/d.xml"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(list.hasTempReader());
    EXPECT_EQ(server.hits(QStringLiteral("/d.xml")), 1);
    EXPECT_EQ(addresses(list.readerList()), QStringList{url("/d.xml")});
    EXPECT_EQ(list.readerCount(), 1);
    EXPECT_EQ(list.validSiteCount(), 1);
    // readerList, readerCount and validSiteCount each write the line once, which makes three since
    // the capture began; setTempReader added none.
    EXPECT_EQ(log.lines().count(QStringLiteral("readerList: List is tempReader")), 3);
    // The quiet accessors for views show the same row without the log line.
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.readerAtIndex(0)->address(), url("/d.xml"));
    EXPECT_EQ(list.readerAtIndex(1), nullptr);
    EXPECT_EQ(log.lines().count(QStringLiteral("readerList: List is tempReader")), 3);
    // feedCount still counts the feeds behind the temporary list.
    EXPECT_EQ(list.feedCount(), 3);

    // A second timer replaces the first temporary list.
    list.setTempReader(url("/a.xml"));
    EXPECT_EQ(addresses(list.readerList()), QStringList{url("/a.xml")});

    const std::shared_ptr<RSSReader> temporary = list.readerList().first();
    list.delTempReader();
    EXPECT_FALSE(list.hasTempReader());
    // The readerList calls above logged the line again, so the capture is emptied before checking
    // that it no longer appears.
    log.clear();
    EXPECT_EQ(list.readerCount(), 3);
    EXPECT_EQ(list.validSiteCount(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("tempReader")));
    // The stop command drops the list before the display thread has stopped reading it: its
    // snapshot keeps the reader.
    EXPECT_EQ(temporary->address(), url("/a.xml"));
    // Dropping again changes nothing.
    changed.clear();
    list.delTempReader();
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RSSListTest, TemporaryListIsNeverStoredAndLeavesTheFeedListIntact) {
    const Entries entries = namedEntries();
    storeList(entries);
    RSSList list(store());
    list.createReaders();
    const QStringList feeds = feedAddresses(list);
    list.setTempReader(url("/d.xml"));

    // Everything the editing commands may do while the timer's list is shown.
    list.saveSiteAddresses();
    EXPECT_EQ(savedList(), entries);
    // The last two moves would show if they reached the feed list: (0, 1) keeps the order, but (1,
    // 0) would turn rows 0, 1, 2 into 1, 0, 2 and (0, 3) then into 0, 2, 1.
    list.moveRSSReaderFromIndex(0, 1);
    list.moveRSSReaderFromIndex(1, 0);
    list.moveRSSReaderFromIndex(0, 3);
    list.renewRSSList();
    EXPECT_EQ(savedList(), entries);
    EXPECT_EQ(feedAddresses(list), feeds);

    // An edit changes the row shown, the temporary reader.
    list.createReaderWithAddress(url("/c.atom"), 0, RSSList::EditMode);
    EXPECT_EQ(addresses(list.readerList()), QStringList{url("/c.atom")});
    EXPECT_EQ(feedAddresses(list), feeds);
    list.renewRSSList();
    EXPECT_EQ(savedList(), entries);

    // An added feed goes to the end of the feed list and is kept.
    list.createReaderWithAddress(url("/d.xml"), 0, RSSList::AddMode);
    // The temporary list did not grow by the added feed.
    EXPECT_EQ(list.readerCount(), 1);
    list.renewRSSList();
    const Entries stored = savedList();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored.mid(0, 3), entries);
    EXPECT_EQ(stored[3], entry(true, url("/d.xml"), QStringLiteral("Site D"), FormatRSS20));

    list.delTempReader();
    EXPECT_EQ(addresses(list.readerList()), feeds + QStringList{url("/d.xml")});
}

// ---- readers shared with the display thread ----

// Another thread holds a snapshot while the main thread edits a row, moves one, replaces the
// temporary list and drops it; the readers it then reads were all taken out of the list. Freed
// memory would show under the sanitizer build. The two threads take turns, so every round
// reads after the change.
TEST_F(RSSListTest, ASnapshotOutlivesEveryChangeOfTheList) {
    storeList(namedEntries());
    RSSList list(store());
    list.createReaders();
    constexpr int rounds = 12;
    // A two-way handshake: taken is the last round whose snapshot the display holds, changed the
    // last round whose edits are finished. Both start at -1, before round 0.
    std::atomic<int> taken{-1};
    std::atomic<int> changed{-1};
    QStringList seen;
    std::thread display([&] {
        for (int round = 0; round < rounds; ++round) {
            // The snapshot is taken before the round is announced, so the edits that follow cannot
            // come first.
            const RSSList::ReaderList snapshot = list.readerList();
            taken = round;
            taken.notify_one();
            // wait() returns when the value is no longer the one read, or at once if it has
            // already moved on, so no notification can be missed; the loop then checks whether the
            // round is reached.
            for (int now = changed.load(); now < round; now = changed.load())
                changed.wait(now);
            for (const auto& reader : snapshot)
                seen.append(reader->address() + u' ' + reader->name().value_or(QString()));
        }
    });
    for (int round = 0; round < rounds; ++round) {
        for (int now = taken.load(); now < round; now = taken.load())
            taken.wait(now);
        if (round % 2 == 0) {
            // The display walks the feed list.
            list.createReaderWithAddress(url(round % 4 == 0 ? "/d.xml" : "/a.xml"), 0, RSSList::EditMode);
            // The edited reader goes to the end, so each even round edits a different feed. With
            // rows r0, r1, r2, round 0 leaves r1, r2 and the new one; after rounds 2 and 4 none of
            // the first three is left.
            list.moveRSSReaderFromIndex(0, 3);
            list.setTempReader(url("/c.atom"));
        } else {
            // The display walks the temporary list.
            list.setTempReader(url("/d.xml"));
            list.createReaderWithAddress(url("/b.rdf"), 0, RSSList::EditMode);
            list.delTempReader();
        }
        changed = round;
        changed.notify_one();
    }
    // Only after the join may this thread read seen, which the display thread fills without a
    // lock.
    display.join();
    EXPECT_EQ(list.feedCount(), 3);
    EXPECT_FALSE(list.hasTempReader());
    // Three feeds in every even round, the one temporary reader in every odd one.
    ASSERT_EQ(seen.size(), rounds / 2 * 3 + rounds / 2);
    // Six even rounds with three readers and six odd ones with one make 24. Entries 0 to 2 are
    // from round 0, whose snapshot precedes its edits, so the first is still /a.xml; entry 3 is
    // from round 1, the temporary reader set at the end of round 0.
    EXPECT_EQ(seen.at(0), url("/a.xml") + QStringLiteral(" Site A"));
    EXPECT_EQ(seen.at(3), url("/c.atom") + QStringLiteral(" Site C"));
}

// ---- table settings ----

TEST_F(RSSListTest, TableSettingsAreStoredAtOnce) {
    RSSList list(store());
    EXPECT_DOUBLE_EQ(list.rowHeight(), 17.0);
    QFont font = list.font();
    font.setPointSizeF(15.5);
    list.setFont(font);
    list.setRowHeight(21.0);
    list.setColumnWidths({20.0, 60.5, 80.0, 120.0, 300.0});
    EXPECT_DOUBLE_EQ(list.font().pointSizeF(), 15.5);

    store().flush();
    // Read back from the file through a store of its own, so values kept only in memory would not
    // pass.
    DefaultsStore reread(home.defaultsPath());
    EXPECT_DOUBLE_EQ(reread.floatForKey(RSSList::FontSizeKey), 15.5);
    EXPECT_DOUBLE_EQ(reread.floatForKey(RSSList::RowHeightKey), 21.0);
    EXPECT_EQ(reread.object(RSSList::ColumnWidthsKey).toList().size(), 5);
    EXPECT_EQ(list.columnWidths(), (QList<double>{20.0, 60.5, 80.0, 120.0, 300.0}));

    // The next start takes the font size.
    RSSList next(store());
    storeList({});
    // awakeFromNibx takes up the stored size and also builds the readers; the empty list stored
    // above leaves it nothing to fetch.
    next.awakeFromNibx();
    EXPECT_DOUBLE_EQ(next.font().pointSizeF(), 15.5);
}

TEST_F(RSSListTest, UnusableStoredFontSizeFallsBackToTheDefault) {
    SystemLog::Capture log;
    store().setObject(RSSList::FontSizeKey, QStringLiteral("large"));
    storeList({});
    RSSList list(store());
    list.awakeFromNibx();
    // The same 12.0 that is registered as the default size.
    EXPECT_DOUBLE_EQ(list.font().pointSizeF(), 12.0);
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList::awakeFromNibx: bad RSSFontSize")));
}

TEST_F(RSSListTest, AwakeFromNibxBuildsTheStoredList) {
    storeList(namedEntries());
    RSSList list(store());
    list.awakeFromNibx();
    EXPECT_EQ(list.feedCount(), 3);
    EXPECT_DOUBLE_EQ(list.font().pointSizeF(), 12.0);
    // The stored names and formats are enough, so building the list asks the server for nothing.
    EXPECT_EQ(totalHits(), 0);
}
