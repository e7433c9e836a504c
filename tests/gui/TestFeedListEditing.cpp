/*
 * Drives the editing of the feed list much as a user does, through real buttons, keys and menu
 * actions, and at times by calling the controller's slots directly. Many steps end by comparing
 * the list in memory, feeds(), with what was saved, stored(), since an edit has to reach both.
 * Alerts and file panels are scripted: the answer is queued on dialogs before the action that asks
 * for it. control.events records the stops and starts of the display around a change.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include "FeedListEditingFixture.h"
#include "WidgetsEnvironment.h"
#include "feeds/FeedListFile.h"
#include "feeds/RSSListModel.h"
#include "gui/AddressPanel.h"
#include "gui/Dialogs.h"
#include "gui/FeedListController.h"
#include "gui/MainWindow.h"
#include "messages/MessageListHarness.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "support/TestFiles.h"

namespace {

// ---- the address dialog ----

TEST_F(FeedListEditingTest, AddAndEditThroughTheDialog) {
    EXPECT_TRUE(button("createButton")->isEnabled());
    EXPECT_FALSE(button("editButton")->isEnabled());
    EXPECT_FALSE(button("deleteButton")->isEnabled());
    EXPECT_FALSE(button("accessButton")->isEnabled());

    // Nothing selected: the new feed goes to the end.
    QTest::mouseClick(button("createButton"), Qt::LeftButton);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_FALSE(panel()->isModal());
    EXPECT_EQ(panel()->windowTitle(), Localization::localizedString("Add URL"));
    EXPECT_EQ(panel()->addressText()->text(), QString());
    QTest::keyClicks(panel()->addressText(), url("/d.xml"));
    QTest::mouseClick(okButton(), Qt::LeftButton);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(feeds(), (QStringList{url("/a.xml"), url("/b.xml"), url("/c.xml"), url("/d.xml")}));
    EXPECT_EQ(h.rssList->feedAtIndex(3)->name(), QStringLiteral("Site D"));
    EXPECT_EQ(stored(), feeds());
    // The added row becomes the selection, which matters for the next add: that one would go in at
    // row 3, not at the end.
    EXPECT_EQ(controller->selectedRow(), 3);

    // With a row selected, an added feed takes its place.
    view()->selectRow(1);
    EXPECT_TRUE(button("editButton")->isEnabled());
    controller->actCreateRSSURL();
    panel()->addressText()->setText(url("/e.xml"));
    controller->actAddressExec();
    EXPECT_EQ(feeds().at(1), url("/e.xml"));
    // The count tells an insert from an overwrite: four feeds become five, with /e.xml at row 1
    // and the rows from there on moved down by one.
    EXPECT_EQ(feeds().size(), 5);

    // Edit replaces the selected feed with the address exactly as typed.
    view()->selectRow(0);
    QTest::mouseClick(button("editButton"), Qt::LeftButton);
    EXPECT_EQ(panel()->windowTitle(), Localization::localizedString("Edit URL"));
    EXPECT_EQ(panel()->addressText()->text(), url("/a.xml"));
    EXPECT_TRUE(okButton()->isEnabled());
    const QString typed =
        QString(url("/a.xml")).replace(QStringLiteral("http://"), QStringLiteral("feed://"));
    panel()->addressText()->setText(typed);
    QTest::keyClick(panel()->addressText(), Qt::Key_Return);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(feeds().at(0), typed);
    EXPECT_EQ(stored().at(0), typed);
    EXPECT_EQ(feeds().size(), 5);
}

TEST_F(FeedListEditingTest, EditNeedsARow) {
    SystemLog::Capture log;
    controller->actEditRSSURL();
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList:index error1")));
    EXPECT_FALSE(panel()->isVisible());
}

// The dialog takes the text as it stands, also an empty or blank one: such a feed fails its read
// like any unreachable one, and the rest of the list reads and stays stored.
TEST_F(FeedListEditingTest, DialogTakesAnEmptyOrBlankAddressUnchanged) {
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(typed.size());
        const int before = feeds().size();
        QTest::mouseClick(button("createButton"), Qt::LeftButton);
        panel()->addressText()->setText(typed);
        ASSERT_TRUE(okButton()->isEnabled());
        QTest::mouseClick(okButton(), Qt::LeftButton);
        EXPECT_FALSE(panel()->isVisible());
        ASSERT_EQ(feeds().size(), before + 1);
        EXPECT_EQ(feeds().last(), typed);
        EXPECT_EQ(stored(), feeds());
        // The added row is selected now, and the next feed would take its place. Without this the
        // blanks would go in at row 3, push the empty address to row 4, and last() would return
        // the empty one in the second pass.
        view()->clearSelection();
    }

    SystemLog::Capture log;
    // A status of 1 marks a feed that was read and -1 one that failed. Rows 3 and 4 are the two
    // added above; row 0 shows that a good feed is still read beside them.
    h.msgList->readRSSPages();
    EXPECT_EQ(h.rssList->feedAtIndex(3)->status(), -1);
    EXPECT_EQ(h.rssList->feedAtIndex(4)->status(), -1);
    EXPECT_EQ(h.rssList->feedAtIndex(0)->status(), 1);
    EXPECT_FALSE(h.msgList->msgList()->isEmpty());
    EXPECT_EQ(stored().mid(3), (QStringList{QString(), QStringLiteral("   ")}));
}

// ---- delete ----

TEST_F(FeedListEditingTest, CancellingDeleteClosesTheAddressDialogAndDeletesNothing) {
    view()->selectRow(1);
    controller->actEditRSSURL();
    ASSERT_TRUE(panel()->isVisible());
    // The alert is answered inside the click that raises it, so the answer has to be queued first;
    // false stands for the second button, Cancel.
    dialogs.answerNextAlert(false);
    QTest::mouseClick(button("deleteButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    const Dialogs::Alert& alert = dialogs.alerts.first();
    EXPECT_EQ(alert.messageText, Localization::localizedString("DeleteRSSURL"));
    EXPECT_EQ(alert.informativeText, Localization::localizedString("DeleteRSSInfo"));
    EXPECT_EQ(alert.defaultButton, Localization::localizedString("Delete"));
    EXPECT_EQ(alert.secondButton, QStringLiteral("Cancel"));
    EXPECT_EQ(alert.kind, Dialogs::Kind::Warning);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(feeds().size(), 3);
    EXPECT_TRUE(control.events.isEmpty());
}

TEST_F(FeedListEditingTest, ConfirmedDeleteRemovesTheSelectedFeedWithTheDisplayPaused) {
    control.displaying = true;
    view()->selectRow(1);
    dialogs.answerNextAlert(true);
    controller->actDeleteRSSURL();
    EXPECT_EQ(feeds(), (QStringList{url("/a.xml"), url("/c.xml")}));
    EXPECT_EQ(stored(), feeds());
    EXPECT_EQ(control.events, (QStringList{"stop", "start"}));
    // The reset took the selection: the row buttons follow.
    EXPECT_EQ(controller->selectedRow(), -1);
    EXPECT_FALSE(button("deleteButton")->isEnabled());

    // Confirmed with nothing selected: nothing goes.
    dialogs.answerNextAlert(true);
    controller->actDeleteRSSURL();
    // The queued answer was yes, so it is the missing selection alone that keeps the count at 2.
    EXPECT_EQ(feeds().size(), 2);
}

// ---- the switches ----

TEST_F(FeedListEditingTest, HeaderClickInvertsEachSwitch) {
    QHeaderView* header = view()->horizontalHeader();
    const auto clickHeader = [&](int section) {
        // Aims at the middle of the section, because a press near its edge starts a resize instead
        // of a click.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    ASSERT_EQ(switches(), (QList<bool>{true, false, true}));
    clickHeader(RSSListModel::ValidateColumn);
    // Each switch is turned over on its own rather than all being set to one value, so a second
    // click brings the first state back.
    EXPECT_EQ(switches(), (QList<bool>{false, true, false}));
    // A second store on the same path sees only what has been written out, so the first must be
    // flushed before the other one reads.
    h.store().flush();
    DefaultsStore reread(h.home.defaultsPath());
    const QVariantList entries = reread.object(RSSList::SiteAddressesKey).toList();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(toRecord(entries[1]).value(RSSList::ValidateKey), QVariant(true));
    EXPECT_EQ(model->index(0, RSSListModel::ValidateColumn).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    clickHeader(RSSListModel::ValidateColumn);
    EXPECT_EQ(switches(), (QList<bool>{true, false, true}));
    // Another column's header is no switch; toggling never pauses the display.
    clickHeader(RSSListModel::NameColumn);
    EXPECT_EQ(switches(), (QList<bool>{true, false, true}));
    EXPECT_TRUE(control.events.isEmpty());
}

TEST_F(FeedListEditingTest, StoredRowHeightAndWidthsApplyAndADraggedEdgeIsStored) {
    h.rssList->setRowHeight(24.0);
    // Height and widths are applied when a controller is built, hence the rebuild after each
    // change.
    h.rssList->setColumnWidths({30.0, 90.0, 80.0, 150.0, 300.0});
    // The old controller goes first: assigning straight from make_unique would build the new one
    // while the old still serves the same window.
    controller.reset();
    controller = std::make_unique<FeedListController>(*window, *h.rssList, h.setup);
    QHeaderView* header = view()->horizontalHeader();
    // The row height is the larger of the stored height and the font's height plus 4. With a font
    // 17 pixels high that is 21, so stored heights of 24, 4 and 60 give 24, 21 and 60.
    const int needed = QFontMetrics(h.rssList->font()).height() + 4;
    EXPECT_EQ(view()->verticalHeader()->defaultSectionSize(), std::max(24, needed));
    // A stored height too small for the font's text gives way to it.
    h.rssList->setRowHeight(4.0);
    controller.reset();
    controller = std::make_unique<FeedListController>(*window, *h.rssList, h.setup);
    EXPECT_EQ(view()->verticalHeader()->defaultSectionSize(), needed);
    h.rssList->setRowHeight(60.0);
    controller.reset();
    controller = std::make_unique<FeedListController>(*window, *h.rssList, h.setup);
    EXPECT_EQ(view()->verticalHeader()->defaultSectionSize(), 60);
    EXPECT_EQ(header->sectionSize(1), 90);
    EXPECT_EQ(header->sectionSize(3), 150);

    // The user drags the right edge of the status column 40 pixels on.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 20, y));
    // The width follows the distance from the press, not the sum of the moves: offsets of 20 and
    // then 40 turn 90 into 130, not 150.
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    EXPECT_EQ(header->sectionSize(1), 130);
    const QList<double> stored = h.rssList->columnWidths();
    ASSERT_EQ(stored.size(), RSSListModel::ColumnCount);
    EXPECT_EQ(stored[0], 30.0);
    EXPECT_EQ(stored[1], 130.0);

    // A window that grows stretches the last column and stores nothing.
    window->resize(window->width() + 100, window->height());
    // Lets the new layout take effect before the comparison. Stretching resizes a section too, and
    // storing that would replace the width the user left.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.rssList->columnWidths(), stored);
}

// ---- export and import ----

TEST_F(FeedListEditingTest, ExportThenImportTwiceAppendsTwice) {
    QTemporaryDir dir;
    // The extension is the file type's, whatever the user typed.
    dialogs.chooseNextFile(dir.filePath(QStringLiteral("mine.txt")));
    window->menuAction(QStringLiteral("actSaveURL"))->trigger();
    ASSERT_EQ(dialogs.filePanels.size(), 1);
    EXPECT_EQ(dialogs.filePanels[0].title, Localization::localizedString("TitleSaveURL"));
    EXPECT_EQ(dialogs.filePanels[0].prompt, Localization::localizedString("Execute"));
    EXPECT_EQ(dialogs.filePanels[0].suggestedName, QStringLiteral("untitled.rssurl"));
    const QString path = dir.filePath(QStringLiteral("mine.rssurl"));
    const std::optional<QStringList> written = FeedListFile::read(path);
    ASSERT_TRUE(written);
    const QStringList three = {url("/a.xml"), url("/b.xml"), url("/c.xml")};
    EXPECT_EQ(*written, three);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The list read back above holds addresses only, so a name in the file would go unnoticed
    // there. The raw bytes are searched for the word that the fixture's stored names begin with,
    // as in "Stored /c.xml".
    EXPECT_FALSE(file.readAll().contains("Stored")) << "names stay behind";

    control.displaying = true;
    for (int round = 0; round < 2; ++round) {
        dialogs.chooseNextFile(path);
        window->menuAction(QStringLiteral("actLoadURL"))->trigger();
    }
    EXPECT_EQ(dialogs.filePanels.last().title, Localization::localizedString("TitleLoadURL"));
    EXPECT_EQ(dialogs.filePanels.last().nameFilters.size(), 1);
    EXPECT_TRUE(dialogs.filePanels.last().nameFilters.first().contains(QStringLiteral("*.rssurl")));
    // Importing appends without looking for duplicates: 3 + 3 + 3 addresses, in file order.
    EXPECT_EQ(feeds(), three + three + three);
    EXPECT_EQ(stored(), feeds());
    EXPECT_EQ(control.events, (QStringList{"stop", "start", "stop", "start"}));
    // Imported feeds start enabled and learn their names.
    EXPECT_TRUE(h.rssList->feedAtIndex(4)->validate());
    EXPECT_EQ(h.rssList->feedAtIndex(4)->name(), QStringLiteral("Site B"));
}

TEST_F(FeedListEditingTest, ImportReadsAFileWrittenByHandAndSkipsWhatIsNoAddress) {
    QTemporaryDir dir;
    // The array holds a string, an integer and a string. The integer neither fails the import nor
    // ends it, so the string after it is still read.
    const QString path =
        writeTestFile(dir, QStringLiteral("hand.rssurl"),
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n<array>\n"
                                     "  <string>%1</string>\n  <integer>7</integer>\n"
                                     "  <string>%2</string>\n</array>\n</plist>\n")
                          .arg(url("/e.xml"), url("/d.xml"))
                          .toUtf8());
    dialogs.chooseNextFile(path);
    controller->actLoadURL();
    EXPECT_EQ(feeds().mid(3), (QStringList{url("/e.xml"), url("/d.xml")}));
}

TEST_F(FeedListEditingTest, FailedExportAndImportAreLoggedAndChangeNothing) {
    QTemporaryDir dir;
    SystemLog::Capture log;
    dialogs.chooseNextFile(dir.filePath(QStringLiteral("no/such/folder/list.rssurl")));
    controller->actSaveURL();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("File save error.")));

    const QString notAList = writeTestFile(dir, QStringLiteral("feed.rssurl"), "<rss version=\"2.0\"/>");
    for (const QString& chosen : {notAList, dir.filePath(QStringLiteral("missing.rssurl"))}) {
        // Cleared in each pass, so that the second failure can't be satisfied by the line the
        // first one left.
        log.clear();
        dialogs.chooseNextFile(chosen);
        controller->actLoadURL();
        EXPECT_TRUE(log.lines().contains(QStringLiteral("File read error."))) << chosen.toStdString();
    }
    // Cancelled panels do nothing.
    controller->actSaveURL();
    controller->actLoadURL();
    EXPECT_EQ(feeds().size(), 3);
    EXPECT_TRUE(control.events.isEmpty());
}

// ---- double click and copy ----

TEST_F(FeedListEditingTest, DoubleClickOpensTheSiteAndAlertsWhenItCannot) {
    // Row 0 has a site link of its own and row 1 has none: the first opens its link, the second
    // falls back to the feed's address.
    h.storeFeeds({{"/a.xml", true, QStringLiteral("feed://127.0.0.1:9/site.xml")}, {"/b.xml"}});
    h.rssList->createReaders();
    QStringList opened;
    bool answer = true;
    // Takes the browser's place and returns whether the site could be opened. It holds references
    // to locals of this test, so it must not be called once the body has ended.
    controller->setSiteAccess([&](const QString& address) {
        opened.append(address);
        return answer;
    });
    const auto alerts = [&] { return dialogs.alerts.size(); };

    // What a user's double click sends: a click, then the second press as a double click.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowCenter(0));
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, rowCenter(0));
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, rowCenter(0));
    EXPECT_EQ(opened, QStringList{dead + QStringLiteral("/site.xml")});
    EXPECT_EQ(alerts(), 0);

    answer = false;
    view()->selectRow(1);
    QTest::mouseClick(button("accessButton"), Qt::LeftButton);
    EXPECT_EQ(opened.last(), url("/b.xml"));
    EXPECT_EQ(alerts(), 1);
    EXPECT_EQ(dialogs.alerts.last().messageText, Localization::localizedString("OpenURLError"));

    view()->clearSelection();
    SystemLog::Capture log;
    controller->actDoubleClickListView();
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList:index error2")));
    EXPECT_EQ(opened.size(), 2);
}

// Without a controller's hooks a link that is no web page never reaches a browser.
TEST_F(FeedListEditingTest, DefaultSiteAccessRefusesAFileLinkWithTheSiteAlert) {
    h.storeFeeds({{"/a.xml", true, QStringLiteral("file:///etc/hostname")}});
    h.rssList->createReaders();
    view()->selectRow(0);
    controller->actDoubleClickListView();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, Localization::localizedString("OpenURLError"));
    EXPECT_EQ(dialogs.alerts[0].informativeText, Localization::localizedString("OpenURLErrInfo"));
    EXPECT_EQ(dialogs.alerts[0].defaultButton, Localization::localizedString("Understand"));
}

// The parts are joined with spaces as date, name and address. This feed has no date yet, so 未読込
// takes its place; a missing name becomes a dash, as the last copyText call shows.
TEST_F(FeedListEditingTest, CopyPutsDateNameAndAddressOnTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    view()->selectRow(2);
    controller->actCopyRow();
    EXPECT_EQ(clipboard->text(), QStringLiteral("未読込 Stored /c.xml ") + url("/c.xml"));
    EXPECT_EQ(
        FeedListController::copyText(QStringLiteral("06/10 13:00"), QStringLiteral("Site"), "http://x/"),
        QStringLiteral("06/10 13:00 Site http://x/"));
    EXPECT_EQ(FeedListController::copyText(QString(), std::nullopt, "http://x/"),
              QStringLiteral("未読込 - http://x/"));

    // Nothing selected, or a timer's row: logged, and the clipboard holds nothing of a feed.
    SystemLog::Capture log;
    view()->clearSelection();
    controller->actCopyRow();
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList:index error3")));
    // The clipboard held row 2 from the copy above; the refused copy empties it rather than
    // leaving the old text.
    EXPECT_EQ(clipboard->text(), QString());
    h.rssList->setTempReader(url("/d.xml"));
    // This time a row is selected, yet the copy is refused just the same, so a selection alone is
    // not enough.
    view()->selectRow(0);
    log.clear();
    controller->actCopyRow();
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList:index error3")));
}

}  // namespace
