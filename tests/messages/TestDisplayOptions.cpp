/*
 * Checks how a MessageList takes its display options from the preferences store, keeps what its
 * setters were given across a restart, and falls back to the registered defaults when a stored
 * value cannot be used. The tests go through a MessageListHarness: what is put in its store before
 * start() is what the new list reads. Log lines about rejected values come from that start, so a
 * capture has to be in place first. The table from MessageList::options() supplies keys and
 * defaults, so loops over it take in whatever options it holds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MessageListHarness.h"
#include "messages/MessageList.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"

using ::testing::IsEmpty;

namespace {

const QDateTime fixedNow(QDate(2026, 6, 15), QTime(3, 0), Qt::UTC);

// The display options as the message list reads, sets and stores them.
class DisplayOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(fixedNow); }
    void TearDown() override { Clock::reset(); }
};

// Runs in three steps: the defaults of a fresh start, a change to each option, and a restart that
// must bring the changes back. The values set differ from the defaults, so a setting that was not
// stored would show.
TEST_F(DisplayOptionsTest, OptionsStartFromTheRegisteredDefaultsAndPersist) {
    MessageListHarness h;
    h.start();
    MessageList& list = *h.msgList;
    EXPECT_FALSE(list.isDispLine());
    EXPECT_TRUE(list.isDispDate());
    EXPECT_TRUE(list.isDispName());
    EXPECT_FALSE(list.isDispDesc());
    EXPECT_EQ(list.maxMessages(), 10);
    EXPECT_FALSE(list.useMaxMsg());
    EXPECT_EQ(list.fontName(), QStringLiteral("HiraMinPro-W3"));
    EXPECT_EQ(list.fontBoarder(), 72);
    EXPECT_EQ(list.dispOrder(), 0);
    EXPECT_TRUE(list.dispEachRSS());
    EXPECT_FALSE(list.showCalendar());
    EXPECT_FALSE(list.dispInfo());
    EXPECT_EQ(list.rowHeight(), 17.0);
    EXPECT_EQ(list.fontSize(), 12.0);
    EXPECT_EQ(list.descButtonState(), 0);
    EXPECT_EQ(list.ledButtonState(), 0);
    EXPECT_THAT(list.columnWidths(), IsEmpty());
    for (const MessageList::Option& o : MessageList::options()) {
        EXPECT_EQ(list.optionValue(o.key), o.defaultValue) << o.key.toStdString();
        // Reading a default must not write it to the store, or a value the user never chose would
        // look like a choice.
        EXPECT_FALSE(h.store().hasWrittenValue(o.key)) << o.key.toStdString();
    }
    EXPECT_FALSE(h.store().hasWrittenValue(MessageList::LastRSSMessagesKey));
    EXPECT_FALSE(h.store().hasWrittenValue(MessageList::NoDateMessagesKey));

    list.setIsDispLine(true);
    list.setIsDispDate(false);
    list.setIsDispName(false);
    list.setIsDispDesc(true);
    // The setter turns a negative count into 0, which is what the restart reads back. A negative
    // count already in the store is treated differently: it reads as the default, 10.
    list.setMaxMessages(-5);
    list.setUseMaxMsg(true);
    list.setFontName("IPAMincho");
    list.setFontBoarder(40);
    list.setDispOrder(MessageList::RandomOrder);
    list.setDispEachRSS(false);
    list.setShowCalendar(true);
    list.setDispInfo(true);
    list.setRowHeight(20.5);
    list.setFontSize(14.0);
    list.setDescButtonState(1);
    list.setLEDButtonState(1);
    list.setColumnWidths({30.0, 90.5});
    {
        SystemLog::Capture capture;
        // An unknown order is logged and otherwise ignored: RandomOrder, set above, is still there
        // after the restart.
        list.setDispOrder(7);
        EXPECT_TRUE(capture.contains("MessageList::setDispOrder"));
    }
    // The switch in the setup reaches the running list at once, as an expansion of -0.2.
    h.setup->setUseNarrowFont(true);
    EXPECT_FLOAT_EQ(list.expansion(), -0.2f);

    h.restart();
    // Fetched again from the harness, since the reference above belongs to the list from before
    // the restart.
    MessageList& again = *h.msgList;
    EXPECT_TRUE(again.isDispLine());
    EXPECT_FALSE(again.isDispDate());
    EXPECT_FALSE(again.isDispName());
    EXPECT_TRUE(again.isDispDesc());
    EXPECT_EQ(again.maxMessages(), 0);
    EXPECT_TRUE(again.useMaxMsg());
    EXPECT_EQ(again.fontName(), QStringLiteral("IPAMincho"));
    EXPECT_EQ(again.fontBoarder(), 40);
    EXPECT_EQ(again.dispOrder(), MessageList::RandomOrder);
    EXPECT_FALSE(again.dispEachRSS());
    EXPECT_TRUE(again.showCalendar());
    EXPECT_TRUE(again.dispInfo());
    EXPECT_EQ(again.rowHeight(), 20.5);
    EXPECT_EQ(again.fontSize(), 14.0);
    EXPECT_EQ(again.descButtonState(), 1);
    EXPECT_EQ(again.ledButtonState(), 1);
    EXPECT_EQ(again.columnWidths(), QList<double>({30.0, 90.5}));
    EXPECT_EQ(again.expansion(), 0.0f) << "the expansion is not stored";
}

// Stored numbers the fields cannot hold, or that mean nothing, read as the registered default.
TEST_F(DisplayOptionsTest, StoredOptionsOutsideTheirRangeReadAsTheDefault) {
    struct Case {
        QString key;
        QVariant stored;
        const char* logged;
    };
    // 2147483648 is one more than a 32-bit int can hold. A fraction is refused and not rounded, so
    // 1.5 gives order 0, and an integer 0 does not pass for a stored false. The last column is the
    // log text after the method's prefix.
    const QList<Case> cases = {
        {MessageList::MaxSiteMessagesKey, qint64(2147483648LL),
         "MaxSiteMessages 2147483648 out of range, using 10"},
        {MessageList::MaxSiteMessagesKey, qint64(-5), "MaxSiteMessages -5 out of range, using 10"},
        {MessageList::FontBoarderValueKey, qint64(-8), "FontBoarderValue -8 out of range, using 72"},
        {MessageList::DispMessageOrderKey, qint64(-1), "DispMessageOrder -1 out of range, using 0"},
        {MessageList::DispMessageOrderKey, 1.5, "DispMessageOrder 1.5 is not a whole number, using 0"},
        {MessageList::MSGRowHeightKey, 0.0, "MSGRowHeight 0 out of range, using 17"},
        {MessageList::MSGFontSizeKey, -3.0, "MSGFontSize -3 out of range, using 12"},
        {MessageList::DispEachRSSKey, qint64(0), "DispEachRSS has the wrong type, using true"},
        {MessageList::LEDViewFontNameKey, qint64(3),
         "LEDViewFontName has the wrong type, using HiraMinPro-W3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + c.stored.toString().toStdString());
        // A new harness for each case, so one bad value is in the store at a time and the log
        // lines belong to it.
        MessageListHarness h;
        h.store().setObject(c.key, c.stored);
        SystemLog::Capture capture;
        h.start();
        // Looked up in the table and not repeated in the cases, so the expected value follows the
        // registered default.
        QVariant registered;
        for (const MessageList::Option& o : MessageList::options())
            if (o.key == c.key)
                registered = o.defaultValue;
        EXPECT_EQ(h.msgList->optionValue(c.key), registered);
        EXPECT_TRUE(capture.contains(QStringLiteral("MessageList::awakeFromNibx: ") + c.logged))
            << capture.lines().join('\n').toStdString();
        EXPECT_EQ(h.store().object(c.key), c.stored) << "the stored value stays until the option changes";
    }
}

// Every option of the table: a list where a single value belongs reads as the default.
TEST_F(DisplayOptionsTest, AnOptionOfTheWrongTypeReadsAsTheDefaultForEveryKey) {
    MessageListHarness h;
    // All options are spoiled before a single start, so one rejected value must not keep the
    // others from being checked.
    for (const MessageList::Option& o : MessageList::options())
        h.store().setObject(o.key, QVariantList{1});
    SystemLog::Capture capture;
    h.start();
    for (const MessageList::Option& o : MessageList::options()) {
        EXPECT_EQ(h.msgList->optionValue(o.key), o.defaultValue) << o.key.toStdString();
        // Which wording appears depends on the kind of option: numbers have their own message,
        // other types share the second. The table mixes both, so either is accepted.
        EXPECT_TRUE(capture.contains(o.key + QStringLiteral(" is not a number")) ||
                    capture.contains(o.key + QStringLiteral(" has the wrong type")))
            << o.key.toStdString();
    }
    // The typed getters must agree with optionValue, here for one whole number and one fraction.
    EXPECT_EQ(h.msgList->descButtonState(), 0);
    EXPECT_EQ(h.msgList->fontSize(), 12.0);
}

}  // namespace
