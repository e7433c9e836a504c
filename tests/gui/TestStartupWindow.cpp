/*
 * Tests the startup window by itself: its progress indicator counts as running only between the
 * start and stop calls, and showing the window puts it in the middle of the screen's usable area.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <cstdlib>

#include "WidgetsEnvironment.h"
#include "gui/StartupWindow.h"

namespace {

TEST(StartupWindowTest, IndicatorRunsBetweenStartAndStop) {
    StartupWindow window;
    EXPECT_EQ(window.objectName(), "startupWindow");
    EXPECT_EQ(window.findChild<QProgressBar*>("progressIndi"), window.progressIndi());
    EXPECT_FALSE(window.isIndicatorRunning());
    window.showCentered();
    window.startIndicator();
    EXPECT_TRUE(window.isIndicatorRunning());
    window.setAccessText("http://127.0.0.1/a.xml");
    EXPECT_EQ(window.accessField()->text(), "http://127.0.0.1/a.xml");
    window.stopIndicator();
    EXPECT_FALSE(window.isIndicatorRunning());
}

TEST(StartupWindowTest, ShowsCentredOnTheScreen) {
    StartupWindow window;
    window.showCentered();
    const QRect screen = window.screen()->availableGeometry();
    // One pixel of slack absorbs rounding: QRect::center() works in whole pixels, so an odd and an
    // even extent cannot always share a centre.
    EXPECT_LE(std::abs(window.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.geometry().center().y() - screen.center().y()), 1);
}

}  // namespace
