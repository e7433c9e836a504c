/*
 * Tests the timer dialog without its controller or any schedule behind it. Child controls are
 * looked up by object name and compared with the panel's accessors, then driven by clicks and key
 * presses, with signal spies counting what the panel reports. The panel checks and stores nothing
 * here: it holds the fields and announces OK or cancel.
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

TEST(TimerPanelTest, NamedControlsExist) {
    TimerPanel panel;
    EXPECT_EQ(panel.objectName(), "timerPanel");
    EXPECT_FALSE(panel.isModal());
    const char* days[] = {"sundayCheck",   "mondayCheck", "tuesdayCheck", "wednesdayCheck",
                          "thursdayCheck", "fridayCheck", "saturdayCheck"};
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(panel.findChild<QCheckBox*>(days[day]), panel.dayCheck(day)) << days[day];
    // Valid days run from 0, Sunday, to 6, Saturday; one step past either end must give null, not
    // a neighbouring box.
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
    const QStringList texts{"表示開始", "表示停止", "何もしない"};
    for (int id : {TimerPanel::StartAction, TimerPanel::StopAction, TimerPanel::NothingAction}) {
        panel.actionRadio()->button(id)->click();
        EXPECT_EQ(panel.actionRadio()->checkedId(), id);
        // The id doubles as the index into texts, so the action ids must stay within 0 to 2 and in
        // the order of that list.
        EXPECT_EQ(panel.actionRadio()->button(id)->text(), texts[id]);
    }
}

// An hour of 25 can be typed: it is stored and never fires.
TEST(TimerPanelTest, HourFieldTakesAnyWholeNumber) {
    TimerPanel panel;
    panel.show();
    QTest::keyClicks(panel.fireHourText(), "25");
    EXPECT_EQ(panel.fireHourText()->text(), "25");
    // The letter is refused on entry while the digit after it still gets in.
    QTest::keyClicks(panel.fireMinuteText(), "x7");
    EXPECT_EQ(panel.fireMinuteText()->text(), "7");
}

TEST(TimerPanelTest, OkIsReportedAndCancelCloses) {
    TimerPanel panel;
    panel.show();
    QSignalSpy execute(&panel, &TimerPanel::executePressed);
    QSignalSpy cancel(&panel, &TimerPanel::cancelPressed);
    auto* buttons = panel.findChild<QDialogButtonBox*>();
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(execute.size(), 1);
    EXPECT_TRUE(panel.isVisible()) << "the owner closes after reading the fields";

    // Escape must report a cancel just as the button does; reopening and clicking Cancel then
    // brings the count from 1 to 2.
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(cancel.size(), 1);
    EXPECT_FALSE(panel.isVisible());

    panel.show();
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(cancel.size(), 2);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
