/*
 * Drives a table model over a feed list and checks what a view would see: cell texts, check
 * states, the font, drag data and, above all, which signal follows which change. The fixture
 * stores three named feeds, builds their readers and keeps a model tester attached throughout.
 * Tests then change the list and read the result back through the model, or edit through the model
 * and look at the list and its saved form. Changes to the set or order of rows must arrive as a
 * reset, changes within rows as dataChanged.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <memory>

#include "feeds/FeedListFixture.h"
#include "feeds/RSSListModel.h"
#include "platform/SystemLog.h"

namespace {

// Asks for no role, so this yields the display text; check states, edit values and fonts have to
// be asked for by role.
QString cell(const RSSListModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

}  // namespace

// Member order matters: the model is built on the list and the tester on the model, so each is
// destroyed before the object it uses. SetUp() runs after all three exist, which means the readers
// are created while model and tester are already attached.
class RSSListModelTest : public FeedListFixture {
protected:
    void SetUp() override {
        FeedListFixture::SetUp();
        // Must come before createReaders(), which takes no argument and builds the three readers
        // from what is stored.
        storeList(namedEntries());
        list.createReaders();
    }

    RSSList list{DefaultsStore::standard()};
    RSSListModel model{list};
    // Fatal mode ends the test program at the first breach of the item model contract, so every
    // test here also covers the signal order and the indexes.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RSSListModelTest, ColumnsByIdentifier) {
    const QStringList identifiers = {"RSSValidate", "RSSStatus", "RSSDate", "RSSName", "RSSAddress"};
    // An assertion, since the loop indexes the identifiers by column.
    ASSERT_EQ(model.columnCount(), identifiers.size());
    for (int column = 0; column < model.columnCount(); ++column) {
        EXPECT_EQ(RSSListModel::columnIdentifier(column), identifiers[column]);
        EXPECT_EQ(RSSListModel::columnForIdentifier(identifiers[column]), column);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, RSSListModel::IdentifierRole).toString(),
                  identifiers[column]);
    }
    EXPECT_EQ(RSSListModel::columnForIdentifier(QStringLiteral("RSSFormat")), -1);
    EXPECT_EQ(RSSListModel::columnIdentifier(RSSListModel::ColumnCount), QString());
}

TEST_F(RSSListModelTest, ShowsEachReaderBeforeAndAfterARead) {
    ASSERT_EQ(model.rowCount(), 3);
    // Row 1 is the disabled RDF feed; nothing was read yet.
    EXPECT_EQ(model.data(model.index(0, RSSListModel::ValidateColumn), Qt::CheckStateRole),
              QVariant(Qt::Checked));
    EXPECT_EQ(model.data(model.index(1, RSSListModel::ValidateColumn), Qt::CheckStateRole),
              QVariant(Qt::Unchecked));
    // The same cell answers by role: unchecked for the check state, the number 0 for editing.
    EXPECT_EQ(model.data(model.index(1, RSSListModel::ValidateColumn), Qt::EditRole), QVariant(0));
    EXPECT_EQ(cell(model, 0, RSSListModel::StatusColumn), QStringLiteral("未読込"));
    EXPECT_EQ(cell(model, 0, RSSListModel::DateColumn), QStringLiteral("-"));
    EXPECT_EQ(cell(model, 1, RSSListModel::NameColumn), QStringLiteral("Site B"));
    EXPECT_EQ(cell(model, 2, RSSListModel::AddressColumn), url("/c.atom"));
    EXPECT_TRUE(model.flags(model.index(0, RSSListModel::ValidateColumn)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, RSSListModel::NameColumn)) & Qt::ItemIsUserCheckable);

    // Two reads follow before the redraw, yet one signal is expected in all. Reading alone
    // therefore announces nothing; renewTableView() announces rows 0 to 2 across all columns at
    // once.
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    ASSERT_EQ(list.readerAtIndex(0)->readHeadlines(), ReadOK);
    server.removeRoute(QStringLiteral("/c.atom"));
    EXPECT_EQ(list.readerAtIndex(2)->readHeadlines(), ReadFetchError);
    list.renewTableView();
    ASSERT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(dataChanged.at(0).at(0).toModelIndex(), model.index(0, 0));
    EXPECT_EQ(dataChanged.at(0).at(1).toModelIndex(), model.index(2, RSSListModel::ColumnCount - 1));

    EXPECT_EQ(cell(model, 0, RSSListModel::StatusColumn), QStringLiteral("読込済み"));
    // The stamp depends on when the read ran, so its shape is matched, not its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d$"))
                    .match(cell(model, 0, RSSListModel::DateColumn))
                    .hasMatch());
    EXPECT_EQ(cell(model, 2, RSSListModel::StatusColumn), QStringLiteral("読込エラー"));
    EXPECT_EQ(cell(model, 2, RSSListModel::DateColumn), QStringLiteral("-"));
}

TEST_F(RSSListModelTest, NamelessFeedShowsADash) {
    // Position -1 appends, giving row 3. The dead address supplies no name at creation, and the
    // empty name and date are both shown as a dash.
    list.createReaderWithAddress(deadUrl(), -1, RSSList::AddMode);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 3, RSSListModel::NameColumn), QStringLiteral("-"));
    EXPECT_EQ(cell(model, 3, RSSListModel::DateColumn), QStringLiteral("-"));
}

TEST_F(RSSListModelTest, ListChangesResetTheModel) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    list.moveRSSReaderFromIndex(2, 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(cell(model, 0, RSSListModel::AddressColumn), url("/c.atom"));

    // AddMode inserts at position 1 and the count grows to 4; EditMode below replaces the reader
    // at that same position. Both cost exactly one reset.
    list.createReaderWithAddress(url("/d.xml"), 1, RSSList::AddMode);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 1, RSSListModel::NameColumn), QStringLiteral("Site D"));

    list.createReaderWithAddress(url("/a.xml"), 1, RSSList::EditMode);
    EXPECT_EQ(reset.count(), 3);
    EXPECT_EQ(cell(model, 1, RSSListModel::NameColumn), QStringLiteral("Site A"));
}

// Until a change is signalled the model answers the rows it showed: a view that asks between
// the begin and end of a reset, or before a queued signal arrives, never sees a row it was not told of.
TEST_F(RSSListModelTest, RowsChangeOnlyInsideTheReset) {
    QStringList duringReset;
    // Runs directly inside the emit, so it sees the model midway through a change. The first call
    // must still report 3 rows led by a.xml, although d.xml is already being added; the second, 4
    // rows led by d.xml.
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] {
        duringReset.append(QString::number(model.rowCount()) + u' ' +
                           cell(model, 0, RSSListModel::AddressColumn));
    });
    list.createReaderWithAddress(url("/d.xml"), 0, RSSList::AddMode);
    list.moveRSSReaderFromIndex(3, 0);
    EXPECT_EQ(duringReset,
              (QStringList{QStringLiteral("3 ") + url("/a.xml"), QStringLiteral("4 ") + url("/d.xml")}));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 0, RSSListModel::AddressColumn), url("/c.atom"));

    // A change whose signal has not arrived yet leaves the rows as they were.
    {
        // Dropping the list's signals for this scope stands in for a signal that is still on its
        // way.
        const QSignalBlocker blocker(list);
        list.setTempReader(url("/a.xml"));
    }
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 0, RSSListModel::AddressColumn), url("/c.atom"));
    // A redraw request notices the change and resets instead of announcing stale rows.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    list.renewTableView();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(RSSListModelTest, TemporaryListShowsOneRow) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    list.setTempReader(url("/d.xml"));
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(cell(model, 0, RSSListModel::AddressColumn), url("/d.xml"));
    EXPECT_EQ(cell(model, 0, RSSListModel::NameColumn), QStringLiteral("Site D"));
    EXPECT_FALSE(model.index(1, 0).isValid());

    list.delTempReader();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(RSSListModelTest, CheckBoxSwitchesTheFeedAndSaves) {
    // A plain index that is used again further down, so no reset may come between.
    const QModelIndex box = model.index(1, RSSListModel::ValidateColumn);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(box, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.readerAtIndex(1)->validate());
    EXPECT_EQ(dataChanged.count(), 1);
    // Read back from storage straight after setData(): the edit is saved without a separate call.
    EXPECT_EQ(toRecord(savedList().at(1)).value(RSSList::ValidateKey), QVariant(true));

    ASSERT_TRUE(
        model.setData(model.index(0, RSSListModel::ValidateColumn), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(toRecord(savedList().at(0)).value(RSSList::ValidateKey), QVariant(false));

    // Only the check box is editable.
    EXPECT_FALSE(model.setData(model.index(0, RSSListModel::NameColumn), QStringLiteral("x"), Qt::EditRole));
    EXPECT_FALSE(model.setData(box, Qt::Unchecked, Qt::EditRole));
    EXPECT_TRUE(list.readerAtIndex(1)->validate());

    // A box of a row that is gone (an index kept across a reset) says so and changes nothing.
    const QPersistentModelIndex kept(model.index(2, RSSListModel::ValidateColumn));
    // Rebuilding the readers resets the model, which makes the kept index invalid. Row 2 exists
    // again afterwards and must stay enabled, so the old row number is not reused.
    list.createReaders();
    SystemLog::Capture log;
    EXPECT_FALSE(model.setData(kept, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(log.contains(QStringLiteral("RSSList:index error4")));
    EXPECT_TRUE(list.readerAtIndex(2)->validate());
}

TEST_F(RSSListModelTest, CellsUseTheListFont) {
    QFont font = list.font();
    font.setPointSizeF(18.0);
    list.setFont(font);
    EXPECT_DOUBLE_EQ(
        model.data(model.index(0, RSSListModel::NameColumn), Qt::FontRole).value<QFont>().pointSizeF(), 18.0);
}

TEST_F(RSSListModelTest, DragCarriesTheFirstDraggedRowAsText) {
    EXPECT_EQ(model.mimeTypes(), QStringList{QStringLiteral("text/plain")});
    EXPECT_TRUE(model.flags(model.index(1, RSSListModel::NameColumn)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model.supportedDragActions() & Qt::MoveAction);
    // The view hands over every cell of the selected row, in no particular order.
    const QModelIndexList cells = {model.index(2, RSSListModel::AddressColumn),
                                   model.index(1, RSSListModel::NameColumn),
                                   model.index(1, RSSListModel::ValidateColumn)};
    // The caller owns the returned object. The cells name row 2 first, yet the text is "1": the
    // topmost row counts, not the first in the list. No cells give no object at all.
    std::unique_ptr<QMimeData> data(model.mimeData(cells));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("1"));
    EXPECT_EQ(model.mimeData({}), nullptr);
}
