/*
 * Checks that RSSTimerModel presents the timers of an RSSTimer as table cells and passes check box
 * changes back to it. SetUp fills the schedule with three contrasting timers, and the tests read
 * cells through the model or change the schedule directly and watch the model's signals. A model
 * tester stays attached throughout, so each change is also checked against the rules Qt sets for
 * item models.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "platform/DefaultsStore.h"
#include "settings/RSSTimer.h"
#include "settings/RSSTimerModel.h"
#include "support/TempHome.h"

namespace {

TMRData timer(bool validate, int days, int time, int operation, const QString& address) {
    TMRData t;
    t.setValidate(validate);
    t.setFireDay(days);
    t.setFireTime(time);
    t.setOperation(operation);
    t.setAddress(address);
    return t;
}

class RSSTimerModelTest : public testing::Test {
protected:
    void SetUp() override {
        // Row 0 is an enabled Monday start at 450 minutes, 07:30, without an address. Row 1 is a
        // disabled start at midnight for all seven days with an address. Row 2 is a Saturday stop
        // at 1500 minutes that has an address all the same.
        schedule.insertTimer(timer(true, 2, 450, TMRData::StartDisplay, QString()), -1);
        schedule.insertTimer(timer(false, 127, 0, TMRData::StartDisplay, "http://127.0.0.1/a.rss"), -1);
        schedule.insertTimer(timer(true, 64, 1500, TMRData::StopDisplay, "http://127.0.0.1/typed.rss"), -1);
    }
    QString cell(int row, int column) const { return model.data(model.index(row, column)).toString(); }

    TempHome home;
    DefaultsStore store{home.defaultsPath()};
    RSSTimer schedule{store};
    RSSTimerModel model{schedule};
    // Must come after the model it watches. It is in place before SetUp runs, so the inserts there
    // are checked too, and a breach ends the run because reporting is Fatal.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RSSTimerModelTest, ColumnsByIdentifier) {
    const QStringList identifiers = {"TMRValidate", "TMRFireDay", "TMRFireTime", "TMROperation",
                                     "TMRAddress"};
    ASSERT_EQ(model.columnCount(), identifiers.size());
    for (int column = 0; column < model.columnCount(); ++column) {
        EXPECT_EQ(RSSTimerModel::columnIdentifier(column), identifiers[column]);
        EXPECT_EQ(RSSTimerModel::columnForIdentifier(identifiers[column]), column);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, RSSTimerModel::IdentifierRole).toString(),
                  identifiers[column]);
    }
    // An unknown identifier gives -1, which is no valid column.
    EXPECT_EQ(RSSTimerModel::columnForIdentifier("TMRName"), -1);
}

TEST_F(RSSTimerModelTest, CellsShowEachTimer) {
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, RSSTimerModel::ValidateColumn), Qt::CheckStateRole),
              QVariant(Qt::Checked));
    EXPECT_EQ(model.data(model.index(1, RSSTimerModel::ValidateColumn), Qt::EditRole), QVariant(0));
    // The text has seven places starting with Sunday, and a day that is off is a full-width space.
    // Mask 2 is the second bit, so only the second place is filled.
    EXPECT_EQ(cell(0, RSSTimerModel::FireDayColumn),
              QStringLiteral("\u3000月\u3000\u3000\u3000\u3000\u3000"));
    EXPECT_EQ(cell(0, RSSTimerModel::FireTimeColumn), QStringLiteral("07:30"));
    // 1500 / 60 is 25, and hours past 24 are shown as they are instead of wrapping to 01:00.
    EXPECT_EQ(cell(2, RSSTimerModel::FireTimeColumn), QStringLiteral("25:00"));
    EXPECT_EQ(cell(0, RSSTimerModel::OperationColumn), QStringLiteral("表示開始"));
    EXPECT_EQ(cell(2, RSSTimerModel::OperationColumn), QStringLiteral("表示停止"));
    // The address column: the one feed of a start timer, else all feeds; nothing for a stop.
    EXPECT_EQ(cell(0, RSSTimerModel::AddressColumn), QStringLiteral("RSSリストのURL"));
    EXPECT_EQ(cell(1, RSSTimerModel::AddressColumn), QStringLiteral("http://127.0.0.1/a.rss"));
    // Row 2 does hold an address, but a stop timer has no use for it and the cell stays empty.
    EXPECT_EQ(cell(2, RSSTimerModel::AddressColumn), QString());
    EXPECT_TRUE(model.flags(model.index(0, RSSTimerModel::ValidateColumn)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, RSSTimerModel::FireDayColumn)) & Qt::ItemIsUserCheckable);
}

TEST_F(RSSTimerModelTest, CheckBoxSwitchesTheTimerAndSaves) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(
        model.setData(model.index(1, RSSTimerModel::ValidateColumn), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(schedule.timerAtIndex(1)->validate());
    // A second schedule over the same store sees the switch, so setData saved the change and did
    // not just alter the model.
    RSSTimer reread(store);
    reread.awakeFromNibx();
    EXPECT_TRUE(reread.timerAtIndex(1)->validate());
    // Editing the time through the model is refused.
    EXPECT_FALSE(model.setData(model.index(1, RSSTimerModel::FireTimeColumn), "08:00", Qt::EditRole));
}

TEST_F(RSSTimerModelTest, RowsFollowTheList) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    schedule.moveTimerFromIndex(2, 0);
    // One move must give one reset; a second signal would make views reload twice.
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(cell(0, RSSTimerModel::OperationColumn), QStringLiteral("表示停止"));
    schedule.removeTimerAtIndex(0);
    EXPECT_EQ(model.rowCount(), 2);
}

}  // namespace
