/*
 * Exercises LEDWindow from outside, through its accessors, child object names and signals. Each
 * case builds its own window and shares no state with the others. Where a signal matters, a spy is
 * attached before the action, which is a direct call or a simulated mouse event. Where the
 * drawer's layout is measured, pending events are processed first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include "WidgetsEnvironment.h"
#include "gui/LEDWindow.h"
#include "gui/RSSView.h"

namespace {

TEST(LEDWindowTest, NamedPartsExist) {
    LEDWindow window;
    EXPECT_EQ(window.objectName(), "ledWindow");
    EXPECT_EQ(window.findChild<RSSView*>("scrollView"), window.scrollView());
    EXPECT_EQ(window.findChild<QFrame*>("ledDrawer"), window.ledDrawer());
    EXPECT_EQ(window.findChild<QTextBrowser*>("ledDescView"), window.ledDescView());
    EXPECT_TRUE(window.isWindow());
}

TEST(LEDWindowTest, DrawerOpensBelowTheViewAndTheWindowShrinksBack) {
    LEDWindow window;
    window.show();
    // Lets the show settle, so that the height taken next is a usable baseline for both later
    // comparisons.
    QCoreApplication::processEvents();
    const int closedHeight = window.height();
    EXPECT_FALSE(window.isLedDrawerOpen());
    QSignalSpy toggled(&window, &LEDWindow::ledDrawerToggled);

    window.setLedDrawerOpen(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.ledDrawer()->isVisible());
    EXPECT_GT(window.ledDrawer()->geometry().top(), window.scrollView()->geometry().bottom());
    EXPECT_GT(window.height(), closedHeight);
    window.showDescription("記事の本文");
    EXPECT_EQ(window.ledDescView()->toPlainText(), "記事の本文");

    window.setLedDrawerOpen(false);
    QCoreApplication::processEvents();
    // The height must return exactly to the baseline. The spy then holds two entries, one for
    // opening and one for closing.
    EXPECT_EQ(window.height(), closedHeight);
    EXPECT_EQ(toggled.size(), 2);
}

// A double click, and only a double click, is the view's action.
TEST(LEDWindowTest, ViewReportsADoubleClickOnly) {
    LEDWindow window;
    window.show();
    QSignalSpy doubled(&window, &LEDWindow::scrollViewDoubleClicked);
    QTest::mouseClick(window.scrollView(), Qt::LeftButton);
    EXPECT_EQ(doubled.size(), 0);
    QTest::mouseDClick(window.scrollView(), Qt::LeftButton);
    EXPECT_EQ(doubled.size(), 1);
    // The count stays at 1, so the right button adds nothing even as a double click.
    QTest::mouseDClick(window.scrollView(), Qt::RightButton);
    EXPECT_EQ(doubled.size(), 1);
}

TEST(LEDWindowTest, ViewPaintsThePictureAtItsLeftEdge) {
    LEDWindow window;
    window.show();
    QImage picture(40, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    window.setImage(picture);
    // grab() renders the widget at once, so no turn of the event loop is needed after setImage().
    const QImage shot = window.scrollView()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::red));
    // The picture covers x 0 to 39 and y 0 to 15, so this is its far corner; x 41 lies past its
    // right edge.
    EXPECT_EQ(QColor(shot.pixel(39, 15)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(41, 0)), QColor(Qt::red));
}

TEST(LEDWindowTest, ClosingByTheTitleBarIsReported) {
    LEDWindow window;
    window.show();
    QSignalSpy closing(&window, &LEDWindow::closeRequested);
    window.close();
    EXPECT_EQ(closing.size(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(LEDWindowTest, ContextMenuBringsBackTheMainWindow) {
    LEDWindow window;
    EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    // With ActionsContextMenu, Qt builds the menu from the widget's own actions(), so the action
    // must be in that list to appear.
    ASSERT_TRUE(window.actions().contains(window.openMainWindowAction()));
    QSignalSpy requested(&window, &LEDWindow::openMainWindowRequested);
    window.openMainWindowAction()->trigger();
    EXPECT_EQ(requested.size(), 1);
}

}  // namespace
