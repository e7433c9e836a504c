/*
 * Tests the timer dialog on its own, without a schedule behind it: the names and ids other code
 * finds its controls by, the check that enables OK, and the signals for OK and cancel. The panel
 * only reports; reading the fields and closing after OK is left to its owner.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "WidgetsEnvironment.h"
#include "gui/TimerPanel.h"

namespace {

// Looks each control up by object name and compares it with the accessor, so both must lead to the
// same widget. Day 0 is Sunday, and indexes outside 0 to 6 give a null pointer.
TEST(TimerPanelTest, NamedControlsExist) {
    TimerPanel panel;
    EXPECT_EQ(panel.objectName(), "timerPanel");
    EXPECT_FALSE(panel.isModal());
    const char* days[] = {"sundayCheck",   "mondayCheck", "tuesdayCheck", "wednesdayCheck",
                          "thursdayCheck", "fridayCheck", "saturdayCheck"};
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(panel.findChild<QCheckBox*>(days[day]), panel.dayCheck(day)) << days[day];
    EXPECT_EQ(panel.dayCheck(7), nullptr);
    EXPECT_EQ(panel.dayCheck(-1), nullptr);
    EXPECT_EQ(panel.findChild<QCheckBox*>("validateCheck"), panel.validateCheck());
    EXPECT_EQ(panel.findChild<QLineEdit*>("fireHourText"), panel.fireHourText());
    EXPECT_EQ(panel.findChild<QLineEdit*>("fireMinuteText"), panel.fireMinuteText());
    EXPECT_EQ(panel.findChild<QLineEdit*>("urlText"), panel.urlText());
    EXPECT_EQ(panel.findChild<QButtonGroup*>("actionRadio"), panel.actionRadio());
}

TEST(TimerPanelTest, ActionChoicesAnswerTheirIds) {
    TimerPanel panel;
    // Indexed by the id itself, so the ids have to be 0, 1 and 2 in this order.
    const QStringList texts{"表示開始(&S)", "表示停止(&O)", "何もしない(&N)"};
    for (int id : {TimerPanel::StartAction, TimerPanel::StopAction, TimerPanel::NothingAction}) {
        panel.actionRadio()->button(id)->click();
        EXPECT_EQ(panel.actionRadio()->checkedId(), id);
        EXPECT_EQ(panel.actionRadio()->button(id)->text(), texts[id]);
    }
}

// OK waits for a time of day typed in full; letters never get in.
TEST(TimerPanelTest, OkTakesOnlyATimeOfDay) {
    struct Case {
        const char* hour;
        const char* minute;
        bool ok;
    };
    const Case cases[] = {
        {"0", "0", true},    {"23", "59", true}, {"7", "05", true}, {"24", "0", false},
        {"25", "99", false}, {"7", "60", false}, {"", "5", false},  {"7", "", false},
    };
    TimerPanel panel;
    panel.show();
    QPushButton* ok = panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + ":" + c.minute);
        // Typed keys are added to what is there, so the fields are emptied first. "24" can be
        // typed and stays in the field; only the check of the time refuses it and disables OK.
        panel.fireHourText()->clear();
        panel.fireMinuteText()->clear();
        QTest::keyClicks(panel.fireHourText(), c.hour);
        QTest::keyClicks(panel.fireMinuteText(), c.minute);
        EXPECT_EQ(panel.fireHourText()->text(), c.hour);
        EXPECT_EQ(panel.hasValidTime(), c.ok);
        EXPECT_EQ(ok->isEnabled(), c.ok);
    }
    panel.fireMinuteText()->clear();
    QTest::keyClicks(panel.fireMinuteText(), "x7");
    EXPECT_EQ(panel.fireMinuteText()->text(), "7");
}

TEST(TimerPanelTest, OkIsReportedAndCancelCloses) {
    TimerPanel panel;
    // A valid time comes first, because OK is disabled without one and the click would do nothing.
    panel.fireHourText()->setText("7");
    panel.fireMinuteText()->setText("30");
    panel.show();
    QSignalSpy execute(&panel, &TimerPanel::executePressed);
    QSignalSpy cancel(&panel, &TimerPanel::cancelPressed);
    auto* buttons = panel.findChild<QDialogButtonBox*>();
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(execute.size(), 1);
    EXPECT_TRUE(panel.isVisible()) << "the owner closes after reading the fields";

    // Escape and the Cancel button take the same path: one signal each, hence the running count of
    // 1 and then 2, and the panel is hidden.
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(cancel.size(), 1);
    EXPECT_FALSE(panel.isVisible());

    panel.show();
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(cancel.size(), 2);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
