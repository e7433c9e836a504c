/*
 * Checks drops onto the feed table at two levels. The parameterised test hands data, source widget
 * and target straight to the controller's validateDrop() and acceptDrop(), and compares the shown
 * and the stored list with the expected one. The other tests send Qt drag events to the table's
 * viewport, so the way from a pixel position to a target, the indicator line and the scrolling at
 * the edge are covered as well. An accepted drop changes the list and the store together; a
 * refused one leaves both as they were.
 */
#include <QTimer>

#include "FeedListEditingFixture.h"

// Dragging and dropping onto the feed table: what is taken, where it goes, and what the table shows.

namespace {

// ---- drag and drop ----

struct DropCase {
    // Also becomes the end of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* label;
    // A function and not finished data, because the table of cases is set up before the test has
    // created the directory with the link files.
    std::function<std::unique_ptr<QMimeData>(const QString& linkDir)> data;
    const char* source;  // "" none (another program), "table", "field" (the dialog's), "messages"
    // A row and whether the drop is on it: {1, false} is the gap above row 1, {3, false} with
    // three feeds is the end of the list, and {2, true} is row 2 itself.
    Target target;
    Qt::DropAction action;
    // What the list must look like for both outcomes; a refused case spells out the unchanged a,
    // b, c.
    QStringList expected;  // the feed list afterwards; "a", "b", "c" the stored feeds, else an address
};

// GoogleTest finds this function by its name and argument type, and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.label;
}

class FeedListDropTest : public FeedListEditingTest, public ::testing::WithParamInterface<DropCase> {};

// Runs one row of the table below. The link files are written for every case, though few of them
// use one, so that the rows need no preparation of their own.
TEST_P(FeedListDropTest, DropIsRefusedOrDoneAsTheTableShows) {
    const DropCase& c = GetParam();
    QTemporaryDir links;
    writeTestFile(links, "news.desktop",
                  "[Desktop Entry]\nType=Link\nName=News\nURL=https://127.0.0.1:9/desktop.xml\n");
    writeTestFile(links, "news.url", "[InternetShortcut]\r\nURL=http://127.0.0.1:9/shortcut.xml\r\n");
    writeTestFile(links, "news.webloc",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>URL</key>"
                  "<string>feed://127.0.0.1:9/webloc.xml</string></dict></plist>\n");
    writeTestFile(links, "program.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    writeTestFile(links, "note.txt", "http://127.0.0.1:9/not-a-link.xml\n");
    const std::unique_ptr<QMimeData> data = c.data(links.path());
    const std::string source = c.source;
    // The casts give the branches of the conditional one common pointer type. An unknown or empty
    // source ends as nullptr, which stands for a drag from another program.
    const QObject* from = source == "table"      ? static_cast<QObject*>(view())
                          : source == "field"    ? static_cast<QObject*>(panel()->addressText())
                          : source == "messages" ? static_cast<QObject*>(window->msgListView())
                                                 : nullptr;
    // Read before the drop, both to translate the letters and to compare the store after a
    // refusal.
    const QStringList before = feeds();
    QStringList expected;
    // A one-character entry is a letter for a stored feed: "c" minus 'a' gives 2, so it becomes
    // before.at(2). Anything longer is taken as an address as it stands.
    for (const QString& row : c.expected)
        expected.append(row.size() == 1 ? before.at(row.at(0).unicode() - u'a') : row);

    // Asked first, as in a real drag, where the table has to say what it would do before the
    // button is released.
    EXPECT_EQ(controller->validateDrop(data.get(), from, c.target), c.action);
    // Called even when the drop was refused above: acceptDrop() has to refuse by itself and not
    // rely on the caller having asked.
    EXPECT_EQ(controller->acceptDrop(data.get(), from, c.target), c.action != Qt::IgnoreAction);
    EXPECT_EQ(feeds(), expected);
    // The store has to follow an accepted drop at once, and must not have been written with
    // something else after a refused one.
    EXPECT_EQ(stored(), c.action == Qt::IgnoreAction ? before : expected);
}

// Row numbers count before the move. Row 2 dropped at gap 1 turns a, b, c into a, c, b, and row 0
// at gap 3 gives b, c, a. Gaps 2 and 3 both touch row 2 itself, so dropping it there changes
// nothing and is refused. Moves need the table as source; the same kind of text from another
// widget is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedListDropTest,
    ::testing::Values(
        // Moves within the table.
        DropCase{"rowTwoAboveRowOne",
                 [](const QString&) { return textData("2"); },
                 "table",
                 {1, false},
                 Qt::MoveAction,
                 {"a", "c", "b"}},
        DropCase{"rowZeroToTheEnd",
                 [](const QString&) { return textData("0"); },
                 "table",
                 {3, false},
                 Qt::MoveAction,
                 {"b", "c", "a"}},
        DropCase{"rowTwoAboveItself",
                 [](const QString&) { return textData("2"); },
                 "table",
                 {2, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"rowTwoBelowItself",
                 [](const QString&) { return textData("2"); },
                 "table",
                 {3, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"ontoARow",
                 [](const QString&) { return textData("0"); },
                 "table",
                 {2, true},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        // Text that is not a row of this table is no move.
        DropCase{"rowOutOfRange",
                 [](const QString&) { return textData("3"); },
                 "table",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"dateFromTheMessageTable",
                 [](const QString&) { return textData("2009/05/01 12:00 見出し"); },
                 "messages",
                 {1, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"rowNumberFromAnotherWidget",
                 [](const QString&) { return textData("1"); },
                 "messages",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"addressFromTheDialogIsAdded",
                 [](const QString&) { return textData(dead + QStringLiteral("/field.xml")); },
                 "field",
                 {0, false},
                 Qt::CopyAction,
                 {dead + QStringLiteral("/field.xml"), "a", "b", "c"}},
        // From outside.
        DropCase{"https",
                 [](const QString&) { return textData("https://127.0.0.1:9/secure.xml"); },
                 "",
                 {1, false},
                 Qt::CopyAction,
                 {"a", "https://127.0.0.1:9/secure.xml", "b", "c"}},
        DropCase{"feedSchemeBecomesHttp",
                 [](const QString&) { return textData("feed://127.0.0.1:9/f.xml"); },
                 "",
                 {3, false},
                 Qt::CopyAction,
                 {"a", "b", "c", dead + QStringLiteral("/f.xml")}},
        DropCase{"shortText",
                 [](const QString&) { return textData("http:/"); },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"otherScheme",
                 [](const QString&) { return textData("ftp://127.0.0.1/feed.xml"); },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"upperCaseScheme",
                 [](const QString&) { return textData("HTTP://127.0.0.1/feed.xml"); },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"addressOntoARow",
                 [](const QString&) { return textData("http://127.0.0.1:9/x.xml"); },
                 "",
                 {1, true},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"desktopLink",
                 [](const QString& dir) { return fileData(dir + "/news.desktop"); },
                 "",
                 {0, false},
                 Qt::CopyAction,
                 {"https://127.0.0.1:9/desktop.xml", "a", "b", "c"}},
        DropCase{"internetShortcut",
                 [](const QString& dir) { return fileData(dir + "/news.url"); },
                 "",
                 {3, false},
                 Qt::CopyAction,
                 {"a", "b", "c", "http://127.0.0.1:9/shortcut.xml"}},
        DropCase{"weblocFeedScheme",
                 [](const QString& dir) { return fileData(dir + "/news.webloc"); },
                 "",
                 {3, false},
                 Qt::CopyAction,
                 {"a", "b", "c", dead + QStringLiteral("/webloc.xml")}},
        DropCase{"programEntry",
                 [](const QString& dir) { return fileData(dir + "/program.desktop"); },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        // A file is read as a link file or not at all, never its path taken for an address.
        DropCase{"plainTextFile",
                 [](const QString& dir) { return fileData(dir + "/note.txt"); },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"missingFile",
                 [](const QString& dir) { return fileData(dir + "/gone.desktop"); },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}},
        DropCase{"nothingUsable",
                 [](const QString&) {
                     // Carries a format that is neither text nor a file, so there is nothing to
                     // read an address from.
                     auto data = std::make_unique<QMimeData>();
                     data->setData("image/png", "png");
                     return data;
                 },
                 "",
                 {0, false},
                 Qt::IgnoreAction,
                 {"a", "b", "c"}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.label); });

// The same through the events a drag from another program sends to the table.
TEST_F(FeedListEditingTest, DragEventsFromOutsideAddBetweenRowsOnly) {
    // An item view receives its drag events through its viewport, so they are sent there; the
    // positions are in viewport coordinates too.
    QWidget* viewport = view()->viewport();
    const QString address = dead + QStringLiteral("/dragged.xml");
    const std::unique_ptr<QMimeData> data = textData(address);
    // Sends one event synchronously and returns whether it was accepted. The events do not own the
    // data, so one object serves all the calls.
    const auto send = [&](QEvent::Type type, QPoint at) {
        // Both actions are offered, as many programs do, so the table itself has to settle on a
        // copy.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        if (type == QEvent::DragEnter) {
            QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(viewport, &enter);
            return enter.isAccepted();
        }
        if (type == QEvent::Drop) {
            QDropEvent drop(at, offered, data.get(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(viewport, &drop);
            return drop.isAccepted();
        }
        QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        // Being accepted is not enough for a move event: the action must be Copy, since the
        // address comes from outside and is no row to be moved.
        return move.isAccepted() && move.dropAction() == Qt::CopyAction;
    };
    const QPoint middleOfRowOne = rowCenter(1);
    // One pixel below the upper edge of row 1 is still inside the row, but near enough to the edge
    // to count as the gap above it. The middle of the same row counts as the row itself.
    const QPoint topOfRowOne(middleOfRowOne.x(), view()->visualRect(model->index(1, 1)).top() + 1);
    // Entering is accepted over the middle of a row although a drop there is refused. Qt sends no
    // move events to a widget that refused the enter, so a refusal here would shut out the gaps as
    // well.
    EXPECT_TRUE(send(QEvent::DragEnter, middleOfRowOne));
    EXPECT_FALSE(send(QEvent::DragMove, middleOfRowOne));
    EXPECT_FALSE(send(QEvent::Drop, middleOfRowOne));
    // The refused drop must not have added anything to the three stored feeds.
    EXPECT_EQ(feeds().size(), 3);

    EXPECT_TRUE(send(QEvent::DragEnter, topOfRowOne));
    EXPECT_TRUE(send(QEvent::DragMove, topOfRowOne));
    EXPECT_TRUE(send(QEvent::Drop, topOfRowOne));
    // The gap above row 1 puts the new address between the first and the second feed.
    EXPECT_EQ(feeds(), (QStringList{url("/a.xml"), address, url("/b.xml"), url("/c.xml")}));

    // Below the last row: the end of the list.
    const QPoint below(middleOfRowOne.x(), viewport->height() - 2);
    // Makes sure that the point really lies under the last row; in a lower window it could hit one
    // and the test would check something else.
    ASSERT_FALSE(view()->indexAt(below).isValid());
    EXPECT_TRUE(send(QEvent::DragEnter, below));
    EXPECT_TRUE(send(QEvent::Drop, below));
    // Three stored feeds and two drops make five: the same address was dropped twice and both were
    // taken.
    EXPECT_EQ(feeds().size(), 5);
    EXPECT_EQ(feeds().last(), address);

    const std::unique_ptr<QMimeData> refused = textData(QStringLiteral("2009年の記事"));
    // Text that is no address is turned away at the enter already, even over a place where a drop
    // would be possible.
    QDragEnterEvent enter(below, Qt::CopyAction, refused.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// The line that shows where a drop lands; the picture is kept with the other screenshots.
TEST_F(FeedListEditingTest, DropIndicatorMarksTheGapBetweenRows) {
    QWidget* viewport = view()->viewport();
    // Found by its object name as a child of the viewport; renaming it in the controller would
    // make this pointer null.
    auto* indicator = viewport->findChild<QFrame*>(QStringLiteral("dropIndicator"));
    ASSERT_NE(indicator, nullptr);
    const std::unique_ptr<QMimeData> data = textData(dead + QStringLiteral("/dragged.xml"));
    const QRect rowOne = view()->visualRect(model->index(1, 1));
    const auto move = [&](QPoint at) {
        QDragMoveEvent event(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &event);
    };
    QDragEnterEvent enter(rowOne.center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    // The pointer is over the middle of a row, where no drop is possible, so there is no gap to
    // mark.
    EXPECT_FALSE(indicator->isVisible());
    move(QPoint(rowOne.center().x(), rowOne.top() + 1));
    ASSERT_TRUE(indicator->isVisible());
    // The line may lie up to 2 pixels off the row's edge, which leaves room for its own thickness.
    EXPECT_LE(std::abs(indicator->geometry().center().y() - rowOne.top()), 2);
    EXPECT_EQ(indicator->width(), viewport->width());

    const QString dir = QStringLiteral(ORVANTA_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Taken at this point because the indicator is visible now; the next move hides it.
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/main-list-drop.png")));

    // Back to the middle: the line has to go as soon as the target is a row and not a gap.
    move(rowOne.center());
    EXPECT_FALSE(indicator->isVisible());
    // One pixel above the lower edge of row 1 is the gap below it, so the line shows again.
    move(QPoint(rowOne.center().x(), rowOne.bottom() - 1));
    EXPECT_TRUE(indicator->isVisible());
    QDragLeaveEvent leave;
    // Leaving has to hide the line by itself, because no further move event will come to do it.
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(indicator->isVisible());
    // Entering, moving and leaving without a drop must not change the list.
    EXPECT_EQ(feeds().size(), 3);
}

// A drag held at the bottom edge brings the rows below into sight; leaving stops it.
TEST_F(FeedListEditingTest, DragAtTheBottomEdgeScrollsTheTable) {
    QList<MessageListHarness::Feed> many;
    // 60 rows are far more than the table can show at once. The check of the scroll bar's maximum
    // below makes sure of it, since a table without hidden rows could not scroll.
    for (int i = 0; i < 60; ++i)
        many.append({QStringLiteral("/feed%1.xml").arg(i)});
    h.storeFeeds(many);
    h.rssList->createReaders();
    // Lets the table take in the new rows, so that the scroll bar's range is up to date when it is
    // read.
    QCoreApplication::processEvents();
    QScrollBar* bar = view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);

    QWidget* viewport = view()->viewport();
    const std::unique_ptr<QMimeData> data = textData(dead + QStringLiteral("/dragged.xml"));
    // Two pixels above the lower edge of the viewport, inside the zone that starts the scrolling.
    const QPoint bottom(viewport->width() / 2, viewport->height() - 2);
    QDragEnterEvent enter(bottom, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(bottom, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    // No further move is sent, so a pointer that rests at the edge must be enough. qWaitFor() runs
    // the event loop, which the scrolling needs to go on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));

    // The scroll is the controller's timer: once it stands, nothing moves the table any more.
    const auto* edgeScroll = controller->findChild<QTimer*>(QStringLiteral("edgeScroll"));
    ASSERT_NE(edgeScroll, nullptr);
    EXPECT_TRUE(edgeScroll->isActive());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    // Read directly after the leave, with no events handled in between, so it is the position at
    // which the table stopped.
    const int stoppedAt = bar->value();
    EXPECT_FALSE(edgeScroll->isActive());
    // A timer event still waiting would be delivered here and would move the bar away from
    // stoppedAt.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), stoppedAt);
}

}  // namespace
