/*
 * Exercises the message tab end to end: real windows, models and controllers run over feeds from a
 * local harness server, with the clock fixed. The fixture reads the feeds into the message list,
 * builds the window stack on top and can tear that stack down and rebuild it over the same list,
 * which is how the tests imitate a restart. Tests drive widgets, menu actions and signals, then
 * compare the widget state with the list and with a fresh read of the defaults file. A derived
 * fixture adds double clicks and captured alerts for the tests that open links or work the
 * description drawer.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "WidgetsEnvironment.h"
#include "feeds/RSSListModel.h"
#include "gui/Dialogs.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/MainWindowCommands.h"
#include "gui/MessageViewController.h"
#include "gui/RSSTextField.h"
#include "messages/MessageListHarness.h"
#include "messages/MessageListModel.h"
#include "platform/Clock.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"

using Item = MessageListHarness::Item;

namespace {

// The instant lies just after midnight UTC, so an item one hour older falls on 28 February in UTC
// but on 1 March at 08:15 in UTC+9. A date formatted in the wrong zone therefore shows a different
// day as well as a different hour.
const QDateTime fixedNow(QDate(2026, 3, 1), QTime(0, 15), Qt::UTC);  // 09:15 in UTC+9

// Stands in for the display side that the message list asks about its state. Tests write the two
// fields directly: state 0 counts as stopped and 1 as running, while outputLED selects the board
// rather than the virtual window.
class FakeControl : public MessageList::Control {
public:
    int dispRSSState() const override { return state; }
    bool isOutputLED() const override { return outputLED; }
    void setDispRSSState(int value) override { state = value; }
    int state = 0;
    bool outputLED = false;
};

// A feed whose one item links somewhere no browser may be sent.
QByteArray trapFeed(const QString& date) {
    // QString::arg replaces the %1 marker alone, so the date is the one variable part of the feed.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Trap</title>"
               "<link>http://example.org/</link><item><title>trap</title><link>javascript:alert(1)</link>"
               "<description>x</description><pubDate>%1</pubDate></item></channel></rss>\n")
        .arg(date)
        .toUtf8();
}

// Owns the harness, the fake control and the window stack. The harness and the control live
// through a rebuild, so anything a test sets on the message list is still there when build() runs
// again.
class MessageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is fixed before anything reads a feed, so that the item dates computed from
        // fixedNow and the program's own idea of now agree.
        Clock::setFixed(fixedNow);
        // Site A gets nine items with distinct times: "first" at 60 minutes before now, "bare" at
        // 50 minutes with a null description, and item3 to item9 at 47 down to 41 minutes (for i =
        // 3, -3000 + 180 = -2820 seconds).
        QList<Item> items{{"first", MessageListHarness::rfc822(fixedNow.addSecs(-3600))},
                          {"bare", MessageListHarness::rfc822(fixedNow.addSecs(-3000)), QString()}};
        for (int i = 3; i <= 9; ++i)
            items.append({QStringLiteral("item%1").arg(i),
                          MessageListHarness::rfc822(fixedNow.addSecs(-3000 + i * 60))});
        h.serve("/a.xml", "Site A", items);
        // The null date gives a message without a publication time, which the copy test needs for
        // its placeholder text.
        h.serve("/b.xml", "Site B", {{"undated", QString()}});
        h.server.setBody("/trap.xml", trapFeed(MessageListHarness::rfc822(fixedNow.addSecs(-60))),
                         "application/rss+xml");
        h.storeFeeds({{"/a.xml"}, {"/b.xml"}, {"/trap.xml"}});
        h.start();
        // The control is attached before the pages are read and the window is built, so both steps
        // already find it in place.
        h.msgList->setControl(&control);
        h.msgList->readRSSPages();
        build();
    }
    void TearDown() override {
        tearDownWindow();
        Clock::reset();
    }

    // Creates the stack from the bottom up: windows, then models, then the controllers that take
    // references to them. It must return void because ASSERT_TRUE returns from the enclosing
    // function; a failure there ends build() but not the test that called it.
    void build() {
        window = std::make_unique<MainWindow>();
        ledWindow = std::make_unique<LEDWindow>();
        messageModel = std::make_unique<MessageListModel>(*h.msgList);
        feedModel = std::make_unique<RSSListModel>(*h.rssList);
        window->setMessageModel(messageModel.get());
        window->setFeedModel(feedModel.get());
        view = std::make_unique<MessageViewController>(*window, *h.msgList, ledWindow.get());
        commands = std::make_unique<MainWindowCommands>(*window, *h.rssList, *view, ledWindow.get());
        // The controller is woken after the models are attached and before the window is shown, so
        // the controls are expected to be filled from the stored options by then.
        view->awakeFromNibx();
        window->selectTab(MainWindow::MessageIdentifier);
        window->resize(900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Releases users before what they use: the commands refer to the view, the view to both
    // windows, and the main window holds plain pointers to the models. Leaving this to member
    // destruction would delete the models before the window. Resetting an empty pointer does
    // nothing, so a second call is harmless.
    void tearDownWindow() {
        commands.reset();
        view.reset();
        ledWindow.reset();
        window.reset();
        feedModel.reset();
        messageModel.reset();
    }

    // What the defaults file holds, read afresh (over the registered values): proves the value
    // was flushed.
    QVariant stored(const QString& key) const {
        // The flush must come first, since the second store reads the file and not the memory of
        // the shared one. A key that was never written yields its registered value here, so a test
        // proves a write by expecting something other than the default.
        DefaultsStore::standard().flush();
        DefaultsStore file(h.home.defaultsPath());
        MessageList::registerDefaults(file);
        RSSList::registerDefaults(file);
        return file.object(key);
    }

    // Returns the first row with this headline. Tests look rows up by name because the order
    // depends on the display options. A missing headline is reported with ADD_FAILURE, as the
    // ASSERT macros cannot be used in a function that returns a value.
    int rowOf(const QString& headline) const {
        const MessageList::ListPtr list = h.msgList->msgList();
        for (int row = 0; row < list->size(); ++row) {
            if (list->at(row).headline == headline)
                return row;
        }
        ADD_FAILURE() << "no message " << headline.toStdString();
        return -1;
    }
    void selectRow(QTableView* table, int row) { table->selectRow(row); }
    // On the indicator: a short label leaves the middle of a stretched button outside its click area.
    static void clickButton(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    // Finds a widget of the message tab by object name, whichever tab is selected at the time.
    template <class T>
    T* control_(const char* name) const {
        return window->tabControl<T>(MainWindow::MessageIdentifier, QString::fromLatin1(name));
    }

    MessageListHarness h;
    FakeControl control;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LEDWindow> ledWindow;
    std::unique_ptr<MessageListModel> messageModel;
    std::unique_ptr<RSSListModel> feedModel;
    std::unique_ptr<MessageViewController> view;
    std::unique_ptr<MainWindowCommands> commands;
};

TEST_F(MessageViewTest, FreshControlsShowTheRegisteredOptions) {
    EXPECT_FALSE(control_<QCheckBox>("dispLineCheck")->isChecked());
    EXPECT_TRUE(control_<QCheckBox>("dispDateCheck")->isChecked());
    EXPECT_TRUE(control_<QCheckBox>("dispNameCheck")->isChecked());
    EXPECT_FALSE(control_<QCheckBox>("dispDescCheck")->isChecked());
    // The field shows the registered maximum of 10 even though the check box that applies it is
    // off.
    EXPECT_EQ(control_<QLineEdit>("maxMessagesText")->text(), "10");
    EXPECT_FALSE(control_<QCheckBox>("useMaxMsgCheck")->isChecked());
    EXPECT_EQ(window->dispOrderMatrix()->checkedId(), 0);
    EXPECT_TRUE(control_<QCheckBox>("dispEachRSSCheck")->isChecked());
    EXPECT_TRUE(control_<QCheckBox>("dispEachRSSCheck")->isEnabled());
    EXPECT_EQ(window->msgListView()->verticalHeader()->defaultSectionSize(), 17);
    // No row is selected in a new window, so there is nothing for the button to open.
    EXPECT_FALSE(control_<QPushButton>("accessButton")->isEnabled());
}

TEST_F(MessageViewTest, EachOptionControlStoresItsKey) {
    const std::pair<const char*, QString> cases[] = {
        {"dispLineCheck", MessageList::DispLineNumberKey},
        {"dispDateCheck", MessageList::DispTitleDateKey},
        {"dispNameCheck", MessageList::DispSiteNameKey},
        {"dispDescCheck", MessageList::DispDescriptionKey},
        {"useMaxMsgCheck", MessageList::UseMaxMessagesKey},
        {"dispEachRSSCheck", MessageList::DispEachRSSKey},
        {"showCalendarCheck", MessageList::ShowCalendarDateKey},
        {"dispInfoCheck", MessageList::DispInfoMessagesKey},
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        QCheckBox* box = control_<QCheckBox>(name);
        ASSERT_NE(box, nullptr);
        const bool before = h.msgList->optionValue(key).toBool();
        // Two clicks per box: the first must store the opposite value, the second must bring the
        // old one back. Each option thus ends as it began, and no case depends on the one before
        // it.
        clickButton(box);
        EXPECT_EQ(stored(key).toBool(), !before);
        EXPECT_EQ(h.msgList->optionValue(key).toBool(), !before);
        clickButton(box);
        EXPECT_EQ(stored(key).toBool(), before);
    }
}

TEST_F(MessageViewTest, RandomOrderDisablesGroupingAndKeepsItsValue) {
    QCheckBox* grouping = control_<QCheckBox>("dispEachRSSCheck");
    // Button ids are the stored order values, with 2 for random. Grouping by feed is disabled for
    // that order, but its own key must stay true so that leaving random order brings the tick
    // back.
    clickButton(window->dispOrderMatrix()->button(2));
    EXPECT_EQ(stored(MessageList::DispMessageOrderKey).toInt(), 2);
    EXPECT_FALSE(grouping->isEnabled());
    EXPECT_TRUE(stored(MessageList::DispEachRSSKey).toBool());

    clickButton(window->dispOrderMatrix()->button(1));
    EXPECT_EQ(stored(MessageList::DispMessageOrderKey).toInt(), 1);
    EXPECT_TRUE(grouping->isEnabled());
    EXPECT_TRUE(grouping->isChecked());

    // A window opened on a stored random order starts with the box disabled.
    h.msgList->setDispOrder(MessageList::RandomOrder);
    tearDownWindow();
    build();
    EXPECT_EQ(window->dispOrderMatrix()->checkedId(), 2);
    EXPECT_FALSE(control_<QCheckBox>("dispEachRSSCheck")->isEnabled());
}

TEST_F(MessageViewTest, TypedMaximumIsStoredAndANegativeOneBecomesNone) {
    QLineEdit* field = control_<QLineEdit>("maxMessagesText");
    // Return commits the typed text. A negative entry is stored as 0, and 0 is shown as an empty
    // field; the 7 that follows checks that the field still accepts a normal number afterwards.
    const std::pair<const char*, int> cases[] = {{"25", 25}, {"-5", 0}, {"7", 7}};
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(stored(MessageList::MaxSiteMessagesKey).toInt(), expected);
        EXPECT_EQ(field->text(), expected > 0 ? QString::number(expected) : QString());
    }
    // The same rule when the value comes from code rather than from typing. The loop left 7 in the
    // field, so the empty text shows that the field was brought up to date.
    h.msgList->setMaxMessages(-5);
    view->renewControls();
    EXPECT_EQ(field->text(), QString());
}

TEST_F(MessageViewTest, FontMenuListsKanjiFamiliesAndChecksTheStoredOne) {
    view->createFontMenu();
    QList<QAction*> items = window->fontSubMenu()->actions();
    // The registered name is a macOS font: nothing is checked, and the name stays in force.
    for (QAction* item : items)
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    EXPECT_EQ(stored(MessageList::LEDViewFontNameKey).toString(), "HiraMinPro-W3");
    // The switching checks below need a second family to move to, so the test is skipped on a
    // machine that has fewer.
    if (items.size() < 2)
        GTEST_SKIP() << "needs two Japanese font families (fonts-ipafont-mincho)";

    QStringList listed;
    for (QAction* item : items) {
        listed.append(item->data().toString());
        QFont font(item->data().toString());
        font.setPointSize(16);
        EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'漢')) << item->text().toStdString();
    }
    for (const QString& latin : {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}) {
        // A Latin family can be wrongly listed only where it is installed, so an absent one is
        // passed over.
        if (QFontDatabase::families().contains(latin)) {
            EXPECT_FALSE(listed.contains(latin)) << latin.toStdString();
        }
    }

    h.msgList->setFontName(listed[1]);
    view->createFontMenu();
    // The actions are fetched again because the rebuild replaces the old ones. Comparing the count
    // catches a menu that grew instead: two families would then give four items.
    items = window->fontSubMenu()->actions();
    ASSERT_EQ(items.size(), listed.size()) << "the menu is rebuilt, not added to";
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->isChecked(), i == 1) << i;
    EXPECT_EQ(view->lastFontItem(), items[1]);

    // Choosing an item moves the tick from the old family to the new one and stores the family
    // name carried in the item's data.
    items[0]->trigger();
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_EQ(stored(MessageList::LEDViewFontNameKey).toString(), listed[0]);
}

TEST_F(MessageViewTest, BorderMenuChecksByPositionAndStoresTagTimesEight) {
    // The border items work the board's own rasteriser only.
    control.outputLED = true;
    h.setup->setUseBitmapFont(false);
    view->createBoarderMenu();
    // An item's tag is its position plus one and the border value is eight times the tag. Position
    // 8, checked at the start, is tag 9 and so stands for 72.
    const QList<QAction*> items = window->boarderSubMenu()->actions();
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->isChecked(), i == 8) << i;

    items[4]->trigger();  // tag 5
    EXPECT_EQ(h.msgList->fontBoarder(), 40);
    EXPECT_EQ(stored(MessageList::FontBoarderValueKey).toInt(), 40);
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->isChecked(), i == 4) << i;
    EXPECT_EQ(view->lastBoarderItem(), items[4]);

    // A value past the last item checks none.
    h.msgList->setFontBoarder(8 * (items.size() + 1));
    view->createBoarderMenu();
    for (QAction* item : items)
        EXPECT_FALSE(item->isChecked());
}

TEST_F(MessageViewTest, FontAndBorderItemsFollowTheOutputAndTheBitmapFont) {
    view->createFontMenu();
    window->fontSubMenu()->addAction(QStringLiteral("stand-in"));  // one item even without Japanese fonts
    struct Case {
        bool outputLED, bitmapFont, fontEnabled, borderEnabled;
    };
    // The bitmap font matters just for the board: it switches off both menus there, while for the
    // virtual window the font items stay enabled and the border items stay disabled whatever its
    // value.
    const Case cases[] = {
        {true, true, false, false},
        {true, false, true, true},
        {false, false, true, false},
        {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.outputLED << " bitmap " << c.bitmapFont);
        control.outputLED = c.outputLED;
        h.setup->setUseBitmapFont(c.bitmapFont);
        // Emitting aboutToShow imitates opening the menu, which is when the items are enabled or
        // disabled. It has to follow the two setters, as it is what makes their new values count.
        emit window->fontSubMenu()->aboutToShow();
        emit window->boarderSubMenu()->aboutToShow();
        for (QAction* item : window->fontSubMenu()->actions())
            EXPECT_EQ(item->isEnabled(), c.fontEnabled);
        for (QAction* item : window->boarderSubMenu()->actions())
            EXPECT_EQ(item->isEnabled(), c.borderEnabled);
    }
}

TEST_F(MessageViewTest, CopyIsEnabledOnlyForARowOfTheSelectedTab) {
    QAction* copy = window->menuAction("actCopyRow");
    window->selectTab(MainWindow::MessageIdentifier);
    EXPECT_FALSE(commands->validateMenuItem(copy)) << "no message row selected";
    selectRow(window->msgListView(), rowOf("first"));
    EXPECT_TRUE(commands->validateMenuItem(copy));

    // The message row stays selected behind the other tab, so this separates a check of the
    // visible table from a check of any table.
    window->selectTab(MainWindow::ListIdentifier);
    EXPECT_FALSE(commands->validateMenuItem(copy)) << "only a message row is selected";
    int feedCopies = 0;
    // The hook replaces the feed tab's copy with a counter. Triggering without a feed row must
    // leave it at 0, and with row 0 selected it must rise to 1.
    commands->setHooks({[&] { ++feedCopies; }});
    copy->trigger();
    EXPECT_EQ(feedCopies, 0);
    selectRow(window->rssListView(), 0);
    EXPECT_TRUE(commands->validateMenuItem(copy));
    copy->trigger();
    EXPECT_EQ(feedCopies, 1);
    // The menu is validated as it opens.
    window->rssListView()->clearSelection();
    // Nothing calls validateMenuItem() between clearing the selection and this signal, so the
    // disabled state has to come from the menu opening.
    emit window->findChild<QMenu*>("editMenu")->aboutToShow();
    EXPECT_FALSE(copy->isEnabled());
}

TEST_F(MessageViewTest, WindowItemsAreEnabledWhileTheirWindowIsHidden) {
    QAction* openMain = window->menuAction("actOpenMainWindow");
    QAction* openLED = window->menuAction("actOpenLEDWindow");
    // build() shows the main window and leaves the LED window hidden, so the two items start in
    // opposite states.
    EXPECT_FALSE(commands->validateMenuItem(openMain));
    EXPECT_TRUE(commands->validateMenuItem(openLED));
    ledWindow->show();
    EXPECT_FALSE(commands->validateMenuItem(openLED));
    ledWindow->hide();

    // Hidden, the main window comes back through the virtual LED window's own item.
    window->hide();
    EXPECT_TRUE(commands->validateMenuItem(openMain));
    ledWindow->openMainWindowAction()->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(commands->validateMenuItem(openMain));
}

TEST_F(MessageViewTest, CopiedTextHasDateHeadlineAndDescription) {
    const MessageList::ListPtr list = h.msgList->msgList();
    window->selectTab(MainWindow::MessageIdentifier);
    // The text is date, space, headline, then the separator and description. Without a description
    // the separator is dropped too, and without a date a fixed Japanese phrase takes its place.
    const std::pair<const char*, QString> cases[] = {
        {"first", list->at(rowOf("first")).date.value_or(QString()) + " first＊＊＊Text"},
        {"bare", list->at(rowOf("bare")).date.value_or(QString()) + " bare"},
        {"undated", "日時不明 undated＊＊＊Text"},
    };
    // The expected strings above take their dates from the list itself, so this line pins the
    // format and the zone: 09:15 less one hour.
    EXPECT_EQ(list->at(rowOf("first")).date.value_or(QString()), "03/01 08:15");
    for (const auto& [headline, expected] : cases) {
        SCOPED_TRACE(headline);
        selectRow(window->msgListView(), rowOf(headline));
        window->menuAction("actCopyRow")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    }

    // The window's shortcut reaches the command, not the table's own copy of one cell.
    selectRow(window->msgListView(), rowOf("undated"));
    window->msgListView()->setFocus();
    QTest::keyClick(window->msgListView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "日時不明 undated＊＊＊Text");

    // The capture has to exist before the command runs in order to hold its message. Calling the
    // view directly reaches the no-selection path without going through the menu item, and that
    // path empties the clipboard instead of leaving the previous text.
    SystemLog::Capture log;
    window->msgListView()->clearSelection();
    view->actCopyRow();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(log.contains("actCopyRow: index error"));
}

TEST_F(MessageViewTest, TextSizeCommandsChangeAndStoreTheSelectedTable) {
    QTableView* messages = window->msgListView();
    window->selectTab(MainWindow::MessageIdentifier);
    struct Step {
        const char* action;
        double height, size;
    };
    // The original size is the system font's own point size, which need not equal the 12 points
    // the steps start from.
    const double standard = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    // Each step moves the row height by 4 and the font by 2: 17 and 12 become 21 and 14, then 25
    // and 16. The smaller steps go one below the start, to 13 and 10, so that the return to 17 is
    // a visible change.
    const Step steps[] = {{"actSizeBigger", 21, 14},  {"actSizeBigger", 25, 16},
                          {"actSizeSmaller", 21, 14}, {"actSizeSmaller", 17, 12},
                          {"actSizeSmaller", 13, 10}, {"actSizeOriginal", 17, standard}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        window->menuAction(step.action)->trigger();
        EXPECT_DOUBLE_EQ(stored(MessageList::MSGRowHeightKey).toDouble(), step.height);
        EXPECT_DOUBLE_EQ(stored(MessageList::MSGFontSizeKey).toDouble(), step.size);
        EXPECT_EQ(messages->verticalHeader()->defaultSectionSize(), step.height);
        EXPECT_DOUBLE_EQ(
            messageModel->data(messageModel->index(0, 0), Qt::FontRole).value<QFont>().pointSizeF(),
            step.size);
    }

    // On the feed tab the feed table changes; the message table keeps its size.
    window->selectTab(MainWindow::ListIdentifier);
    QTableView* feeds = window->rssListView();
    // The feed table's values are read first and checked as differences of 4 and 2, so this part
    // does not depend on its registered sizes. The message height must still be the 17 left by the
    // last step.
    const int height = feeds->verticalHeader()->defaultSectionSize();
    const double size = h.rssList->font().pointSizeF();
    window->menuAction("actSizeBigger")->trigger();
    EXPECT_DOUBLE_EQ(stored(RSSList::RowHeightKey).toDouble(), height + 4.0);
    EXPECT_DOUBLE_EQ(stored(RSSList::FontSizeKey).toDouble(), size + 2.0);
    EXPECT_EQ(feeds->verticalHeader()->defaultSectionSize(), height + 4);
    EXPECT_DOUBLE_EQ(stored(MessageList::MSGRowHeightKey).toDouble(), 17.0);

    // The stored height is the table's at the next start.
    window->selectTab(MainWindow::MessageIdentifier);
    // From 17 the height goes to 21, a value that differs from the registered one, so the rebuilt
    // window can show it only by reading the store.
    window->menuAction("actSizeBigger")->trigger();
    tearDownWindow();
    build();
    EXPECT_EQ(window->msgListView()->verticalHeader()->defaultSectionSize(), 21);
}

// Double clicks answered through the alert hook.
class MessageViewClickTest : public MessageViewTest {
protected:
    // Scrolling comes first because a row outside the visible area has no point that can be
    // clicked. visualRect() is in viewport coordinates, hence the events go to the viewport and
    // not the table. A plain click precedes the double click, as it does with a real mouse.
    void doubleClickRow(int row, Qt::KeyboardModifiers modifiers) {
        QTableView* table = window->msgListView();
        const QModelIndex index = messageModel->index(row, MessageListModel::StringColumn);
        table->scrollTo(index);
        const QPoint at = table->visualRect(index).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, modifiers, at);
    }

    // Being a member, the hook is in place before SetUp() runs and is removed after TearDown(), so
    // alerts from building or closing the window are caught as well.
    Dialogs::TestHook dialogs;
};

TEST_F(MessageViewClickTest, AltDoubleClickRestartsTheDisplayAtTheRow) {
    ASSERT_GE(messageModel->rowCount(), 8);
    QList<int> restarts;
    int opened = 0;
    // The first hook receives the row to restart from, the second the address to open. The comma
    // expression counts the call and then returns true.
    view->setHooks({[&](int row) { restarts.append(row); }, [&](const QString&) { return ++opened, true; }});
    doubleClickRow(7, Qt::AltModifier);
    EXPECT_EQ(restarts, QList<int>{7});
    EXPECT_EQ(opened, 0);

    window->msgListView()->clearSelection();
    // With nothing selected the row passed on is -1. The extra parentheses in the check below keep
    // the comma inside the braces from splitting the macro's arguments.
    view->actDoubleClickListView(true);
    EXPECT_EQ(restarts, (QList<int>{7, -1})) << "no row: the display starts past the end";

    doubleClickRow(rowOf("first"), Qt::NoModifier);
    EXPECT_EQ(restarts.size(), 2);
    EXPECT_EQ(opened, 1);
}

TEST_F(MessageViewClickTest, DoubleClickOpensTheLinkInTheChosenBrowser) {
    const QString record = h.home.path() + "/browser-args";
    const QString browser = h.home.path() + "/browser";
    QFile script(browser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script records its argument count and then each argument on its own line. It writes to a
    // temporary name and renames it, so the waiting loop below cannot find a half-written record.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(record)
                     .toUtf8());
    // The file must be closed before it is run: that flushes its content, and a system such as
    // Linux refuses to execute a file still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    h.setup->setDesigBrowser(browser);

    doubleClickRow(rowOf("first"), Qt::NoModifier);
    QFile args(record);
    // The browser is a separate process, so the test polls for up to 200 × 50 ms, or ten seconds.
    // qWait() keeps events running meanwhile.
    for (int i = 0; i < 200 && !args.exists(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << "the browser was not started";
    EXPECT_EQ(args.readAll(), "1\nhttp://example.org/1\n");
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(MessageViewClickTest, ALinkNoBrowserMayOpenShowsTheSiteErrorAlert) {
    doubleClickRow(rowOf("trap"), Qt::NoModifier);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    // This refers into the list of alerts, so its fields are compared before the second click adds
    // another entry.
    const Dialogs::Alert& alert = dialogs.alerts[0];
    EXPECT_EQ(alert.messageText, Localization::localizedString("OpenURLError"));
    EXPECT_EQ(alert.informativeText, Localization::localizedString("OpenURLErrInfo"));
    EXPECT_EQ(alert.defaultButton, Localization::localizedString("Understand"));
    EXPECT_TRUE(alert.secondButton.isEmpty());
    EXPECT_EQ(alert.kind, Dialogs::Kind::Warning);

    // The access button opens the selected row the same way.
    QPushButton* access = control_<QPushButton>("accessButton");
    EXPECT_TRUE(access->isEnabled());
    QTest::mouseClick(access, Qt::LeftButton);
    EXPECT_EQ(dialogs.alerts.size(), 2);
}

TEST_F(MessageViewClickTest, DoubleClickOnTheVirtualLEDOpensTheShownMessageOnlyWhileRunning) {
    QStringList opened;
    view->setHooks({{}, [&](const QString& address) { return opened.append(address), true; }});
    // The message being shown is set by index, independent of the table's selection; here it is
    // what decides which link opens.
    h.msgList->setMessageIndex(rowOf("first"));
    emit ledWindow->scrollViewDoubleClicked();
    EXPECT_TRUE(opened.isEmpty()) << "the display is stopped";

    // With the state at 1 the LED view and the main window's message text lead to the same action,
    // so the one address is recorded twice.
    control.state = 1;
    emit ledWindow->scrollViewDoubleClicked();
    emit window->presentMsgText()->doubleClicked();
    EXPECT_EQ(opened, QStringList({"http://example.org/1", "http://example.org/1"}));

    SystemLog::Capture log;
    // An index equal to the count is one past the last message. The double click must then log an
    // error and open nothing, leaving the two earlier addresses.
    h.msgList->setMessageIndex(h.msgList->messageCount());
    emit window->presentMsgMark()->doubleClicked();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(log.contains("actDoubleClickRSSView: index error"));
}

TEST_F(MessageViewClickTest, DescriptionDrawerFollowsItsButtonTheTabAndTheLEDWindow) {
    QPushButton* button = window->descriptionButton();
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(window->isDescriptionDrawerOpen());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(stored(MessageList::DescButtonStateKey).toInt(), 1);
    QAction* item = window->menuAction("actDescriptionDrawer");
    // Called for its side effect: validating the item also sets its text, which must offer to
    // close the drawer while it is open.
    commands->validateMenuItem(item);
    EXPECT_EQ(item->text(), "詳細記事画面を閉じる");

    selectRow(window->msgListView(), rowOf("first"));
    EXPECT_EQ(window->descriptionView()->toPlainText(), "Text");

    // Leaving the tab closes the drawer without forgetting the choice, so returning opens it again
    // with no further click.
    window->selectTab(MainWindow::ListIdentifier);
    EXPECT_FALSE(window->isDescriptionDrawerOpen());
    EXPECT_FALSE(button->isEnabled());
    window->selectTab(MainWindow::MessageIdentifier);
    EXPECT_TRUE(window->isDescriptionDrawerOpen());

    // With the virtual LED window up, the command works its drawer.
    window->setDescriptionDrawerOpen(false);
    ledWindow->show();
    // The button and the stored state follow whichever drawer the command works, so closing the
    // LED window's drawer unchecks the main window's button and stores 0.
    item->trigger();
    EXPECT_TRUE(ledWindow->isLedDrawerOpen());
    EXPECT_FALSE(window->isDescriptionDrawerOpen());
    EXPECT_TRUE(button->isChecked());
    item->trigger();
    EXPECT_FALSE(ledWindow->isLedDrawerOpen());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(stored(MessageList::DescButtonStateKey).toInt(), 0);
    ledWindow->hide();

    // Left open, the drawer opens again at the next start; left closed, it stays closed.
    tearDownWindow();
    build();
    EXPECT_FALSE(window->isDescriptionDrawerOpen());
    // The action is looked up again because the earlier pointer belonged to the window that was
    // torn down. The new LED window is hidden, so the command works the main drawer this time.
    window->menuAction("actDescriptionDrawer")->trigger();
    EXPECT_EQ(stored(MessageList::DescButtonStateKey).toInt(), 1);
    tearDownWindow();
    build();
    EXPECT_TRUE(window->isDescriptionDrawerOpen());
    EXPECT_TRUE(window->descriptionButton()->isChecked());
}

// The virtual LED window has a drawer of its own, yet the main one still follows its button.
TEST_F(MessageViewClickTest, TheMessageTabOpensTheDrawerAlsoWhileTheVirtualLEDWindowIsUp) {
    QTest::mouseClick(window->descriptionButton(), Qt::LeftButton);
    ASSERT_TRUE(window->descriptionButton()->isChecked());
    ledWindow->show();
    window->selectTab(MainWindow::ListIdentifier);
    EXPECT_FALSE(window->isDescriptionDrawerOpen());
    window->selectTab(MainWindow::MessageIdentifier);
    EXPECT_TRUE(window->isDescriptionDrawerOpen());
    ledWindow->hide();
}

TEST_F(MessageViewTest, ColumnWidthsAreStoredAndRestored) {
    QHeaderView* header = window->msgListView()->horizontalHeader();
    // Widths are stored as one list indexed by column, with an entry for every column even though
    // two were changed.
    header->resizeSection(1, 123);
    header->resizeSection(2, 77);
    const QVariantList widths = stored(MessageList::MSGListColumnWidthsKey).toList();
    ASSERT_EQ(widths.size(), MessageListModel::ColumnCount);
    EXPECT_DOUBLE_EQ(widths[1].toDouble(), 123);
    EXPECT_DOUBLE_EQ(widths[2].toDouble(), 77);

    tearDownWindow();
    build();
    // The old header was destroyed with its window, so the pointer has to be taken anew after each
    // rebuild.
    header = window->msgListView()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(1), 123);
    EXPECT_EQ(header->sectionSize(2), 77);

    // A shorter list restores the columns it covers.
    h.msgList->setColumnWidths({55});
    tearDownWindow();
    build();
    header = window->msgListView()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 55);
    EXPECT_NE(header->sectionSize(1), 0);
}

// The stretched last column follows the window; a window resize leaves the store alone, since
// rewriting it at every step of one blocks the window.
TEST_F(MessageViewTest, AWindowResizeStoresNoWidths) {
    QHeaderView* header = window->msgListView()->horizontalHeader();
    // Changing one column first puts a list in the store, so there is a saved value that the
    // resizes could overwrite.
    header->resizeSection(1, 123);
    const QVariant before = stored(MessageList::MSGListColumnWidthsKey);
    const int last = header->count() - 1;
    const int lastWidth = header->sectionSize(last);
    for (int width = 950; width <= 1300; width += 50) {
        window->resize(width, 700);
        // Delivers the pending resize events, so the last column is laid out at each width from
        // 950 to 1300.
        QCoreApplication::processEvents();
    }
    // Makes sure the last column really changed width; otherwise an unchanged store would prove
    // nothing.
    ASSERT_NE(header->sectionSize(last), lastWidth);
    EXPECT_EQ(stored(MessageList::MSGListColumnWidthsKey), before);
}

}  // namespace
