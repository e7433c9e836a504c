/*
 * Checks the queue of pushed messages: how text is cleaned, what is refused, and how showings are
 * counted. A push that is accepted returns an entry with an id; takeNext hands out the next due
 * entry as Showing, and finishShowing with that id says whether the showing counts. Each test
 * builds its own queue, and the end-time test also moves the clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "messages/PushedMessages.h"
#include "platform/Clock.h"

namespace {

struct CleanCase {
    const char* name;
    QString text;
    QString shown;
};

// Control and format characters act as spaces, runs of spaces shrink to one and the ends are
// trimmed, so an escape character goes but the "[2J" after it stays. A character with no Shift-JIS
// form becomes a single 〓, even the emoji that takes two UTF-16 units.
TEST(PushedMessagesTest, TextIsCleanedAsAHeadlineIs) {
    const std::vector<CleanCase> cases = {
        {"plain", QStringLiteral("Ferry at 5"), QStringLiteral("Ferry at 5")},
        {"markup", QStringLiteral("<b>Bridge</b> & road"), QStringLiteral("Bridge & road")},
        {"line breaks and tabs", QStringLiteral("one\ntwo\tthree"), QStringLiteral("one two three")},
        {"control characters", QStringLiteral("bell\u0007 escape\u001b[2J"),
         QStringLiteral("bell escape [2J")},
        {"Japanese kept", QStringLiteral("本日休業"), QStringLiteral("本日休業")},
        {"no Shift-JIS form", QStringLiteral("smile \U0001F600 and \u20AC"),
         QStringLiteral("smile 〓 and 〓")},
        {"format characters", QStringLiteral("a\u200Bb\u202Ec"), QStringLiteral("a b c")},
        {"nothing left", QStringLiteral("\u0001\u0002 \n"), QString()},
    };
    for (const CleanCase& c : cases)
        EXPECT_EQ(PushedMessages::cleanText(c.text), c.shown) << c.name;
}

// Both limits are inclusive: 1 to 10 showings and up to 500 characters, so 0, 11 and 501 fail
// while the last push, at 500 and 10, passes. Text that is empty once cleaned is refused too, and
// a refused push leaves no entry.
TEST(PushedMessagesTest, RefusesWhatCannotBeShown) {
    PushedMessages pushed;
    QString error;
    EXPECT_FALSE(pushed.push(QStringLiteral("a"), 0, std::nullopt, &error));
    EXPECT_FALSE(pushed.push(QStringLiteral("a"), 11, std::nullopt, &error));
    EXPECT_FALSE(pushed.push(QString(501, u'x'), 1, std::nullopt, &error));
    EXPECT_FALSE(pushed.push(QStringLiteral("a"), 1, Clock::nowUtc().addSecs(-1), &error));
    EXPECT_FALSE(pushed.push(QStringLiteral("<p></p>"), 1, std::nullopt, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(pushed.entries().isEmpty());
    EXPECT_TRUE(pushed.push(QString(500, u'x'), 10, std::nullopt, &error));
}

TEST(PushedMessagesTest, EachIsShownItsTimesInOrderAndABrokenOffShowingIsNotCounted) {
    PushedMessages pushed;
    QString error;
    const int first = pushed.push(QStringLiteral("first"), 2, std::nullopt, &error)->id;
    pushed.push(QStringLiteral("second"), 1, std::nullopt, &error);

    auto next = pushed.takeNext();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, QStringLiteral("first"));
    EXPECT_EQ(pushed.entries().first().state, PushedMessages::State::Showing);
    // Had this showing counted, "first" would come only once more below, not twice.
    pushed.finishShowing(first, false);  // a stop came: it goes back to the queue, not counted
    EXPECT_EQ(pushed.entries().first().shown, 0);

    QStringList order;
    // Each entry taken is finished before the next is asked for. All showings of the first push
    // come before the second, and the loop ends after 2 + 1 showings.
    while (const auto entry = pushed.takeNext()) {
        order.append(entry->text);
        pushed.finishShowing(entry->id, true);
    }
    EXPECT_EQ(order, QStringList({"first", "first", "second"}));
    EXPECT_FALSE(pushed.hasDue());
    for (const PushedMessages::Entry& entry : pushed.entries())
        EXPECT_EQ(entry.state, PushedMessages::State::Done);
}

TEST(PushedMessagesTest, APushPastItsEndTimeIsDoneUnshown) {
    const QDateTime start = QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC);
    Clock::setFixed(start);
    PushedMessages pushed;
    QString error;
    ASSERT_TRUE(pushed.push(QStringLiteral("until ten"), 3, start.addSecs(3600), &error));
    EXPECT_TRUE(pushed.hasDue());
    // One second past the end, with none of the three showings used. The entry stays in the list
    // as Done.
    Clock::setFixed(start.addSecs(3601));
    EXPECT_FALSE(pushed.hasDue());
    EXPECT_FALSE(pushed.takeNext());
    EXPECT_EQ(pushed.entries().first().state, PushedMessages::State::Done);
    EXPECT_EQ(pushed.entries().first().shown, 0);
    // Returns the process to real time, which the refusal test uses for its past end time.
    Clock::reset();
}

}  // namespace
