/*
 * Types an address into the panel and checks its two exits: Return reports it and leaves the panel
 * open with the text in place, Cancel reports and closes.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "WidgetsEnvironment.h"
#include "gui/AddressPanel.h"

namespace {

TEST(AddressPanelTest, OkIsReportedAndCancelCloses) {
    AddressPanel panel;
    EXPECT_EQ(panel.objectName(), "addressPanel");
    EXPECT_EQ(panel.findChild<QLineEdit*>("addressText"), panel.addressText());
    EXPECT_FALSE(panel.isModal());
    panel.show();
    // Spies record only what is emitted after they are made, so both must exist before the first
    // key press.
    QSignalSpy execute(&panel, &AddressPanel::executePressed);
    QSignalSpy cancel(&panel, &AddressPanel::cancelPressed);

    QTest::keyClicks(panel.addressText(), "https://127.0.0.1/feed.xml");
    QTest::keyClick(panel.addressText(), Qt::Key_Return);
    EXPECT_EQ(execute.size(), 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.addressText()->text(), "https://127.0.0.1/feed.xml");

    panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(cancel.size(), 1);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
