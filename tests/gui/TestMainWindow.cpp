/*
 * Checks the main window on its own, with no controller attached: that its controls can be found
 * by name, that buttons and menu items turn into the right signals, and that the setters show what
 * they are given. Each test builds its own window, so none depends on what another left behind.
 * Signals are counted with a QSignalSpy created after the window and before the action, which
 * keeps emissions during construction out of the count.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>

#include "WidgetsEnvironment.h"
#include "gui/MainWindow.h"
#include "gui/RSSTextField.h"

namespace {

// One row of the table below. The tab is part of the key because names repeat across tabs:
// createButton is in both list and timer, accessButton in both list and message.
struct Control {
    const char* tab;  // null: the window's frame, outside the tabs
    const char* name;
    // The least the control has to be; the check uses inherits(), so a subclass passes as well.
    const QMetaObject* type;
};

// Every control the owners reach by name, with the type they expect.
const Control controls[] = {
    {nullptr, "mainTab", &QTabWidget::staticMetaObject},
    {nullptr, "statusText", &QLabel::staticMetaObject},
    {nullptr, "statusInd", &QProgressBar::staticMetaObject},
    {nullptr, "startDispButton", &QPushButton::staticMetaObject},
    {nullptr, "stopDispButton", &QPushButton::staticMetaObject},
    {nullptr, "getRSSButton", &QPushButton::staticMetaObject},
    {nullptr, "drawerButton", &QPushButton::staticMetaObject},
    {nullptr, "descriptionButton", &QPushButton::staticMetaObject},
    {nullptr, "presentMsgText", &RSSTextField::staticMetaObject},
    {nullptr, "presentMsgMark", &RSSTextField::staticMetaObject},
    {nullptr, "descriptionDrawer", &QFrame::staticMetaObject},
    {nullptr, "descriptionView", &QTextBrowser::staticMetaObject},
    {"list", "rssListView", &QTableView::staticMetaObject},
    {"list", "createButton", &QPushButton::staticMetaObject},
    {"list", "editButton", &QPushButton::staticMetaObject},
    {"list", "deleteButton", &QPushButton::staticMetaObject},
    {"list", "accessButton", &QPushButton::staticMetaObject},
    {"message", "msgListView", &QTableView::staticMetaObject},
    {"message", "dispLineCheck", &QCheckBox::staticMetaObject},
    {"message", "dispDateCheck", &QCheckBox::staticMetaObject},
    {"message", "dispNameCheck", &QCheckBox::staticMetaObject},
    {"message", "dispDescCheck", &QCheckBox::staticMetaObject},
    {"message", "accessButton", &QPushButton::staticMetaObject},
    {"message", "maxMessagesText", &QLineEdit::staticMetaObject},
    {"message", "useMaxMsgCheck", &QCheckBox::staticMetaObject},
    {"message", "dispOrderMatrix", &QButtonGroup::staticMetaObject},
    {"message", "dispEachRSSCheck", &QCheckBox::staticMetaObject},
    {"message", "showCalendarCheck", &QCheckBox::staticMetaObject},
    {"message", "dispInfoCheck", &QCheckBox::staticMetaObject},
    {"timer", "timerView", &QTableView::staticMetaObject},
    {"timer", "useTimerCheck", &QCheckBox::staticMetaObject},
    {"timer", "createButton", &QPushButton::staticMetaObject},
    {"timer", "editButton", &QPushButton::staticMetaObject},
    {"timer", "deleteButton", &QPushButton::staticMetaObject},
    {"setup", "portNumber", &QComboBox::staticMetaObject},
    {"setup", "comPortTestButton", &QPushButton::staticMetaObject},
    {"setup", "scrollSpeed", &QComboBox::staticMetaObject},
    {"setup", "moduleCount", &QComboBox::staticMetaObject},
    {"setup", "brightness", &QComboBox::staticMetaObject},
    {"setup", "reverse180", &QCheckBox::staticMetaObject},
    {"setup", "logRSSRead", &QCheckBox::staticMetaObject},
    {"setup", "logRSSDisp", &QCheckBox::staticMetaObject},
    {"setup", "logTimer", &QCheckBox::staticMetaObject},
    {"setup", "logSystem", &QCheckBox::staticMetaObject},
    {"setup", "logFilePath", &QLineEdit::staticMetaObject},
    {"setup", "logFilePathButton", &QPushButton::staticMetaObject},
    {"setup", "dispLogButton", &QPushButton::staticMetaObject},
    {"setup", "dispAuto", &QCheckBox::staticMetaObject},
    {"setup", "isScroll", &QCheckBox::staticMetaObject},
    {"setup", "useNarrowFont", &QCheckBox::staticMetaObject},
    {"setup", "dontShowOlder", &QCheckBox::staticMetaObject},
    {"setup", "olderHours", &QLineEdit::staticMetaObject},
    {"setup", "useBitmapFont", &QCheckBox::staticMetaObject},
    {"setup", "dispProgress", &QCheckBox::staticMetaObject},
    {"setup", "skipCMMode", &QCheckBox::staticMetaObject},
    {"setup", "skipCMWord1", &QLineEdit::staticMetaObject},
    {"setup", "skipCMWord8", &QLineEdit::staticMetaObject},
    {"setup", "lightLEDColor", &QPushButton::staticMetaObject},
    {"setup", "playFinishSound", &QCheckBox::staticMetaObject},
    {"setup", "finishSoundName", &QComboBox::staticMetaObject},
    {"setup", "playArrivalSound", &QCheckBox::staticMetaObject},
    {"setup", "arrivalSoundName", &QComboBox::staticMetaObject},
    {"setup", "playSoundVolume", &QSlider::staticMetaObject},
    {"setup", "rotation", &QCheckBox::staticMetaObject},
    {"setup", "virtualLED", &QCheckBox::staticMetaObject},
    {"setup", "desigBrowser", &QLineEdit::staticMetaObject},
    {"setup", "selectBrowserButton", &QPushButton::staticMetaObject},
    {"setup", "defaultBrowserButton", &QPushButton::staticMetaObject},
};

TEST(MainWindowTest, EveryNamedControlExistsWithItsType) {
    MainWindow window;
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // For a row without a tab the search covers the whole window, tabs included, so such a
        // name must not be used inside a tab either.
        QObject* root = &window;
        if (control.tab != nullptr) {
            root = window.tabPage(QString::fromLatin1(control.tab));
            ASSERT_NE(root, nullptr) << control.tab;
        }
        // Looks for QObject rather than QWidget because dispOrderMatrix is a QButtonGroup, which
        // is an object but no widget.
        const QList<QObject*> found =
            root->findChildren<QObject*>(QString::fromLatin1(control.name), Qt::FindChildrenRecursively);
        // None means the name is missing, and two would make a lookup by name depend on the order
        // of the children. The ASSERT also guards first() below.
        ASSERT_EQ(found.size(), 1) << "one control of that name in its tab";
        EXPECT_TRUE(found.first()->metaObject()->inherits(control.type))
            << found.first()->metaObject()->className() << " is not a " << control.type->className();
    }
    // The table lists only skipCMWord1 and skipCMWord8; this loop covers the six between them,
    // through the typed lookup.
    for (int i = 2; i <= 7; ++i)
        EXPECT_NE(window.tabControl<QLineEdit>("setup", QStringLiteral("skipCMWord%1").arg(i)), nullptr) << i;
}

TEST(MainWindowTest, TabsCarryTheirIdentifiersInOrder) {
    MainWindow window;
    QTabWidget* tabs = window.mainTab();
    ASSERT_EQ(tabs->count(), 4);
    const QStringList identifiers{"list", "message", "timer", "setup"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->widget(i)->objectName(), identifiers[i]);
    EXPECT_EQ(window.selectedTabIdentifier(), "list");

    QSignalSpy changed(&window, &MainWindow::tabChanged);
    window.selectTab("setup");
    EXPECT_EQ(window.selectedTabIdentifier(), "setup");
    // An unknown identifier leaves the tab as it is and emits nothing. Of the three changes tried
    // here only two count: setup by name and message by index.
    window.selectTab("no such tab");
    EXPECT_EQ(window.selectedTabIdentifier(), "setup");
    tabs->setCurrentIndex(1);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toString(), "setup");
    EXPECT_EQ(changed[1][0].toString(), "message");
}

TEST(MainWindowTest, OrderRadioGroupAnswersTheRowOfTheChoice) {
    MainWindow window;
    QButtonGroup* order = window.dispOrderMatrix();
    ASSERT_EQ(order->buttons().size(), 3);
    for (int row = 0; row < 3; ++row) {
        // button(row) finds a button by its id, so the loop passes only if the ids are 0, 1 and 2
        // and checkedId() can serve as the row number.
        order->button(row)->click();
        EXPECT_EQ(order->checkedId(), row);
    }
    EXPECT_EQ(order->button(2)->text(), QStringLiteral("ランダム(&N)"));
}

TEST(MainWindowTest, ButtonsEmitTheirSignals) {
    MainWindow window;
    // A disabled button ignores clicks, so this one is enabled before the loop presses it.
    window.setDescriptionButtonEnabled(true);
    const std::pair<QPushButton*, void (MainWindow::*)()> buttons[] = {
        {window.startDispButton(), &MainWindow::startDispPressed},
        {window.stopDispButton(), &MainWindow::stopDispPressed},
        {window.getRSSButton(), &MainWindow::getRSSPressed},
        {window.drawerButton(), &MainWindow::drawerButtonPressed},
        {window.descriptionButton(), &MainWindow::descriptionButtonPressed},
    };
    for (const auto& [button, signal] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A new spy for each pair starts from 0, so the 1 below means that one press gave one
        // signal, not a total over the loop.
        QSignalSpy pressed(&window, signal);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(pressed.size(), 1);
    }
    // A disabled button says nothing.
    window.setDisplayButtonsEnabled(false, true);
    QSignalSpy start(&window, &MainWindow::startDispPressed);
    QTest::mouseClick(window.startDispButton(), Qt::LeftButton);
    EXPECT_EQ(start.size(), 0);
    EXPECT_TRUE(window.stopDispButton()->isEnabled());
}

TEST(MainWindowTest, MenusInTheirOrderEmitTheirSignals) {
    MainWindow window;
    QStringList titles;
    for (QAction* menu : window.menuBar()->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, QStringList({"ファイル(&F)", "編集(&E)", "表示(&V)", "LED(&L)", "ヘルプ(&H)"}));

    const std::pair<const char*, void (MainWindow::*)()> actions[] = {
        {"actSaveURL", &MainWindow::saveURLRequested},
        {"actLoadURL", &MainWindow::loadURLRequested},
        {"actQuit", &MainWindow::quitRequested},
        {"actCopyRow", &MainWindow::copyRowRequested},
        {"actPreferences", &MainWindow::preferencesRequested},
        {"actSizeBigger", &MainWindow::sizeBiggerRequested},
        {"actSizeSmaller", &MainWindow::sizeSmallerRequested},
        {"actSizeOriginal", &MainWindow::sizeOriginalRequested},
        {"actDescriptionDrawer", &MainWindow::descriptionDrawerRequested},
        {"actOpenMainWindow", &MainWindow::openMainWindowRequested},
        {"actOpenLEDWindow", &MainWindow::openLEDWindowRequested},
        {"actAbout", &MainWindow::aboutRequested},
    };
    for (const auto& [name, signal] : actions) {
        SCOPED_TRACE(name);
        QAction* action = window.menuAction(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        QSignalSpy requested(&window, signal);
        // trigger() runs directly connected slots before it returns, so the count can be read at
        // once. Even actQuit only emits its request here, and the window lives on for the rows
        // after it.
        action->trigger();
        EXPECT_EQ(requested.size(), 1);
    }
    // File: export, import, quit.
    QStringList file;
    for (QAction* action : window.findChild<QMenu*>("fileMenu")->actions()) {
        // Separators are actions too and would add entries of their own to the list of names.
        if (!action->isSeparator())
            file.append(action->objectName());
    }
    EXPECT_EQ(file, QStringList({"actSaveURL", "actLoadURL", "actQuit"}));
}

TEST(MainWindowTest, BorderItemsCarryTagsOneUpwardsAndReportTheChoice) {
    MainWindow window;
    const QList<QAction*> items = window.boarderSubMenu()->actions();
    // ASSERT rather than EXPECT, because items[8] is read below and would be out of range with
    // fewer than nine items.
    ASSERT_GE(items.size(), 9);
    for (int i = 0; i < items.size(); ++i) {
        // Tags count from 1 and indexes from 0: items[4], triggered below, carries tag 5, and
        // items[8], with the text 72, carries tag 9.
        EXPECT_EQ(items[i]->property("tag").toInt(), i + 1);
        EXPECT_TRUE(items[i]->isCheckable());
    }
    EXPECT_EQ(items[8]->text(), "72");

    QSignalSpy chosen(&window, &MainWindow::boarderItemTriggered);
    items[4]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<QAction*>()->property("tag").toInt(), 5);

    // The font items are the owner's; the window reports them all the same.
    QAction* font = window.fontSubMenu()->addAction("IPAMincho");
    QSignalSpy fontChosen(&window, &MainWindow::fontItemTriggered);
    font->trigger();
    ASSERT_EQ(fontChosen.size(), 1);
    EXPECT_EQ(fontChosen[0][0].value<QAction*>(), font);
}

TEST(MainWindowTest, DescriptionDrawerOpensAndClosesOnceEach) {
    MainWindow window;
    // isVisible() is false for a child of a hidden window, so the drawer's visibility can be
    // tested only once the window is shown.
    window.show();
    EXPECT_FALSE(window.isDescriptionDrawerOpen());
    QSignalSpy toggled(&window, &MainWindow::descriptionDrawerToggled);

    window.setDescriptionDrawerOpen(true);
    EXPECT_TRUE(window.isDescriptionDrawerOpen());
    EXPECT_TRUE(window.descriptionDrawer()->isVisible());
    // Already open, so this second call must not emit again; the two signals counted at the end
    // are one opening and one closing.
    window.setDescriptionDrawerOpen(true);
    window.showDescription("本文です");
    EXPECT_EQ(window.descriptionView()->toPlainText(), "本文です");
    // Below the tabs, across the window.
    EXPECT_GT(window.descriptionDrawer()->geometry().top(), window.mainTab()->geometry().bottom());

    window.setDescriptionDrawerOpen(false);
    EXPECT_FALSE(window.isDescriptionDrawerOpen());
    ASSERT_EQ(toggled.size(), 2);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_FALSE(toggled[1][0].toBool());
}

TEST(MainWindowTest, DescriptionMenuTitleFollowsTheButton) {
    MainWindow window;
    QAction* item = window.menuAction("actDescriptionDrawer");
    EXPECT_EQ(item->text(), "詳細記事画面を開く");
    // No call in this test opens the drawer, so the title follows the state passed in here.
    window.setDescriptionButtonState(true);
    EXPECT_EQ(item->text(), "詳細記事画面を閉じる");
    window.setDescriptionButtonState(false);
    EXPECT_EQ(item->text(), "詳細記事画面を開く");
}

TEST(MainWindowTest, StatusProgressAndCounterShowWhatTheyAreGiven) {
    MainWindow window;
    window.show();
    window.setStatusText("http://127.0.0.1/a.xml");
    EXPECT_EQ(window.statusText()->text(), "http://127.0.0.1/a.xml");
    window.startReadProgress(4);
    EXPECT_EQ(window.statusInd()->maximum(), 4);
    EXPECT_EQ(window.statusInd()->value(), 0);
    window.setReadProgressValue(3);
    EXPECT_EQ(window.statusInd()->value(), 3);
    window.stopReadProgress();
    // Accepts any value up to the minimum, since QProgressBar::reset() puts the value below it.
    // With a minimum of 0 both 0 and -1 pass, while the 3 from before fails.
    EXPECT_LT(window.statusInd()->value(), window.statusInd()->minimum() + 1);
    window.setCounterText("3/12");
    EXPECT_EQ(window.presentMsgText()->text(), "3/12");

    // A long address never widens the window.
    const int width = window.width();
    window.setStatusText(QString(400, u'x'));
    // Layout changes go through the event loop; without this the width would be compared before a
    // longer label could have pushed the window wider.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), width);
}

TEST(MainWindowTest, CounterFieldsReportADoubleClick) {
    MainWindow window;
    window.show();
    for (RSSTextField* field : {window.presentMsgText(), window.presentMsgMark()}) {
        QSignalSpy doubled(field, &RSSTextField::doubleClicked);
        // The single click comes first and on the same spy, so the 1 that follows is owed to the
        // double click alone.
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_EQ(doubled.size(), 0);
        QTest::mouseDClick(field, Qt::LeftButton);
        EXPECT_EQ(doubled.size(), 1);
    }
}

TEST(MainWindowTest, GeometryRoundTripsThroughTheHook) {
    MainWindow first;
    // Neither window is shown: the geometry is saved and restored while they are hidden. Only the
    // size is compared below, so this test does not pin the position 40, 50.
    first.setGeometry(40, 50, 820, 600);
    const QByteArray stored = first.windowGeometry();
    MainWindow second;
    ASSERT_TRUE(second.restoreWindowGeometry(stored));
    EXPECT_EQ(second.size(), QSize(820, 600));
    // Bytes that hold no geometry are turned down with false, which lets a caller tell that
    // nothing was restored.
    EXPECT_FALSE(second.restoreWindowGeometry("not a geometry"));
}

}  // namespace
