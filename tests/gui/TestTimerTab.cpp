/*
 * Drives the timer tab from its buttons, table, dialog and drops down to the schedule and the file
 * it is kept in. Each test builds the chain of store, RSSTimer, window and controller with open();
 * calling close() and open() again on the same file plays a restart. Results are checked in the
 * live list and often in a second store that reads the file afresh. Timers are told apart by their
 * fire times, which count minutes from midnight.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "WidgetsEnvironment.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/TimerPanel.h"
#include "gui/TimerTabController.h"
#include "platform/DefaultsStore.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/RSSTimer.h"
#include "settings/RSSTimerModel.h"

namespace {

// An enabled timer for every day unless the caller changes it. The time is given in minutes, so 23
// * 60 + 7 = 1387 is 23:07, and small values such as 10 or 20 are minutes after midnight.
TMRData makeTimer(int fireTime, int operation = TMRData::StartDisplay, const QString& address = {}) {
    TMRData timer;
    timer.setValidate(true);
    timer.setFireDay(TMRData::everyDay);
    timer.setFireTime(fireTime);
    timer.setOperation(operation);
    timer.setAddress(address);
    return timer;
}

// What a drag carries is plain text holding a row number, so tests can build good and bad payloads
// alike.
std::unique_ptr<QMimeData> payload(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// The timer tab of a real main window over a schedule kept in a temporary defaults file.
class TimerTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        open();
    }
    void TearDown() override { close(); }

    // Each object takes a reference to an earlier one, so the order is fixed: the store before the
    // schedule, the window before the controller, and the model checker once the view has its
    // model.
    void open() {
        store = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        timer = std::make_unique<RSSTimer>(*store);
        timer->awakeFromNibx();
        window = std::make_unique<MainWindow>();
        window->resize(800, 500);
        tab = std::make_unique<TimerTabController>(*window, *timer);
        tab->awakeFromNibx();
        // Every reset, move and check-box change of a test goes past the model checker too.
        modelTester = std::make_unique<QAbstractItemModelTester>(
            view()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The tab must be selected and the window shown before mouse events are sent, because
        // these tests work with the positions of cells on the screen.
        window->selectTab(MainWindow::TimerIdentifier);
        window->show();
    }
    // Takes the chain down in reverse, so that nothing outlives what it refers to. The folder
    // stays, and open() finds the same file again.
    void close() {
        modelTester.reset();
        tab.reset();
        window.reset();
        timer.reset();
        store.reset();
    }
    // What a later run finds in the file.
    QList<TMRData> storedTimers() {
        // Writes pending changes out first, then reads with a separate store, so values that exist
        // only in memory cannot pass as saved.
        store->flush();
        DefaultsStore reread(dir.filePath("defaults.json"));
        QList<TMRData> timers;
        for (const QVariant& entry : reread.object(RSSTimer::TimerListKey).toList())
            timers.append(TMRData::fromRecord(toRecord(entry)));
        return timers;
    }
    // Inserting at -1 appends, so the rows stand in the order of the arguments.
    void addTimers(std::initializer_list<int> times) {
        for (int time : times)
            timer->insertTimer(makeTimer(time), -1);
    }
    QPushButton* button(const char* name) const {
        return window->tabControl<QPushButton>(MainWindow::TimerIdentifier, name);
    }
    QCheckBox* useTimerCheck() const {
        return window->tabControl<QCheckBox>(MainWindow::TimerIdentifier, "useTimerCheck");
    }
    TimerPanel* panel() const { return tab->timerPanel(); }
    // Clicks the real OK button. While the dialog holds no valid time the button is disabled and
    // the click has no effect, which the test of refused times makes use of.
    void pressOk() const { panel()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
    QTableView* view() const { return window->timerView(); }
    QList<int> fireTimes() const {
        QList<int> times;
        for (const TMRData& t : timer->timerList())
            times.append(t.fireTime());
        return times;
    }

    // The folder is declared first and so removed last, after the store that writes into it is
    // gone.
    QTemporaryDir dir;
    Dialogs::TestHook dialogs;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<RSSTimer> timer;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TimerTabController> tab;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
};

TEST_F(TimerTabTest, AddOpensANewTimerWithItsDefaultsAndStoresWhatWasTyped) {
    button("createButton")->click();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_FALSE(panel()->isModal());
    EXPECT_EQ(panel()->windowTitle(), Localization::localizedString("New Timer"));
    EXPECT_TRUE(panel()->validateCheck()->isChecked());
    for (int day = 0; day < 7; ++day)
        EXPECT_TRUE(panel()->dayCheck(day)->isChecked()) << day;
    EXPECT_EQ(panel()->fireHourText()->text().toInt(), 0);
    EXPECT_EQ(panel()->fireMinuteText()->text().toInt(), 0);
    EXPECT_EQ(panel()->actionRadio()->checkedId(), TimerPanel::StartAction);
    EXPECT_TRUE(panel()->urlText()->text().isEmpty());

    // Monday only, 23:07, stop, an address that stays unshown.
    for (int day = 0; day < 7; ++day)
        panel()->dayCheck(day)->setChecked(day == 1);
    panel()->fireHourText()->setText("23");
    panel()->fireMinuteText()->setText("7");
    panel()->actionRadio()->button(TimerPanel::StopAction)->setChecked(true);
    panel()->urlText()->setText("https://example.org/feed");
    pressOk();

    EXPECT_FALSE(panel()->isVisible());
    ASSERT_EQ(timer->count(), 1);
    TMRData expected = makeTimer(23 * 60 + 7, TMRData::StopDisplay, "https://example.org/feed");
    // Days are bits, with bit n for day n: Monday is day 1, so its value is 2.
    expected.setFireDay(2);
    EXPECT_EQ(timer->timerList().first(), expected);
    EXPECT_EQ(storedTimers(), timer->timerList());
    const QAbstractItemModel* model = view()->model();
    EXPECT_EQ(model->index(0, RSSTimerModel::FireTimeColumn).data().toString(), "23:07");
    // The address is saved with the timer, as the comparison above shows, yet its column stays
    // blank for this one.
    EXPECT_EQ(model->index(0, RSSTimerModel::AddressColumn).data().toString(), "");
}

// 25:99 would be a timer that never fires: nothing is stored and the dialog stays to be corrected.
TEST_F(TimerTabTest, ATimeThatIsNotOfADayIsRefused) {
    button("createButton")->click();
    panel()->fireHourText()->setText("25");
    panel()->fireMinuteText()->setText("99");
    // OK is disabled at 25:99, so this click does nothing. The command is then called directly,
    // which tests its own check, the one that would stop a bad time arriving by another way.
    pressOk();
    EXPECT_TRUE(panel()->isVisible());
    SystemLog::Capture log;
    tab->actEditExecute();
    EXPECT_TRUE(log.contains("actEditExecute: 25:99 is not a time of day, nothing stored"));
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(timer->count(), 0);
    EXPECT_TRUE(storedTimers().isEmpty());

    // The dialog stayed open, so correcting the two fields is enough; 23:59 is stored as 1439.
    panel()->fireHourText()->setText("23");
    panel()->fireMinuteText()->setText("59");
    pressOk();
    EXPECT_EQ(fireTimes(), QList<int>{23 * 60 + 59});
}

TEST_F(TimerTabTest, AddWithARowSelectedInsertsInFrontOfIt) {
    addTimers({10, 20, 30});
    // Row 2 holds 30, and the new timer takes its place at index 2 and pushes it down. Only the
    // minute is set; the hour stays 0, so the time is 25.
    view()->selectRow(2);
    button("createButton")->click();
    panel()->fireMinuteText()->setText("25");
    pressOk();
    EXPECT_EQ(fireTimes(), (QList<int>{10, 20, 25, 30}));
    EXPECT_EQ(tab->selectedRow(), 2) << "the new timer is selected";
}

TEST_F(TimerTabTest, EditShowsTheTimerAndReplacesIt) {
    addTimers({10});
    TMRData second = makeTimer(7 * 60 + 30, TMRData::Nothing, "https://example.org/a");
    // Switched off, two days only and with an address, so that a field the dialog fills with a
    // default instead of the timer's value is noticed.
    second.setValidate(false);
    second.setFireDay(2 | 64);
    timer->insertTimer(second, -1);

    // Both commands need a row to work on, so their buttons follow the selection.
    EXPECT_FALSE(button("editButton")->isEnabled());
    EXPECT_FALSE(button("deleteButton")->isEnabled());
    view()->selectRow(1);
    EXPECT_TRUE(button("editButton")->isEnabled());
    EXPECT_TRUE(button("deleteButton")->isEnabled());

    // The double click is the edit command.
    const QRect cell = view()->visualRect(view()->model()->index(1, RSSTimerModel::FireTimeColumn));
    // The position is relative to the viewport, which is the widget that receives a table's mouse
    // events; sent to the view itself they would miss the cell.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(tab->dialogMode(), TimerTabController::EditMode);
    EXPECT_EQ(panel()->windowTitle(), Localization::localizedString("Edit Timer"));
    EXPECT_FALSE(panel()->validateCheck()->isChecked());
    // 2 | 64 sets bits 1 and 6, Monday and Saturday, and just these two boxes may be checked.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(panel()->dayCheck(day)->isChecked(), day == 1 || day == 6) << day;
    EXPECT_EQ(panel()->fireHourText()->text(), "7");
    EXPECT_EQ(panel()->fireMinuteText()->text(), "30");
    EXPECT_EQ(panel()->actionRadio()->checkedId(), TimerPanel::NothingAction);
    EXPECT_EQ(panel()->urlText()->text(), "https://example.org/a");

    panel()->fireHourText()->setText("8");
    panel()->actionRadio()->button(TimerPanel::StartAction)->setChecked(true);
    pressOk();
    ASSERT_EQ(timer->count(), 2);
    // Only the hour was typed, so the minute 30 is kept and 7:30 becomes 8:30. Comparing whole
    // timers also proves that days, address and the off switch came through the dialog unchanged.
    second.setFireTime(8 * 60 + 30);
    second.setOperation(TMRData::StartDisplay);
    EXPECT_EQ(timer->timerList().at(1), second);
    EXPECT_EQ(storedTimers().at(1), second);
    EXPECT_EQ(tab->selectedRow(), 1);
}

TEST_F(TimerTabTest, EditWithoutASelectedRowIsLoggedAndOpensNothing) {
    addTimers({10});
    SystemLog::Capture log;
    // The button is disabled without a selection, so the command is called directly to reach its
    // own check of the row.
    tab->actEditTimer();
    EXPECT_TRUE(log.contains("timerDialog: index error"));
    EXPECT_FALSE(panel()->isVisible());
}

// The dialog is not modal: before OK the user may click another row, delete one or drag one.
TEST_F(TimerTabTest, EditReplacesTheTimerItOpenedNeverAnotherOne) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        QList<int> after;
        bool replaced;
    };
    // With 10 deleted, the edited timer moves up to row 0 and the result is 11, 30. Dragged to the
    // end it is found at row 2. An insertion that does not come through the tab cannot be
    // followed, so nothing is replaced and 20 stays.
    const Case cases[] = {
        {"another row selected", [&] { view()->selectRow(2); }, {10, 11, 30}, true},
        {"a row above deleted",
         [&] {
             view()->selectRow(0);
             dialogs.answerNextAlert(true);
             tab->actDeleteTimer();
         },
         {11, 30},
         true},
        {"the edited timer dragged to the end",
         [&] { tab->acceptDrop(view(), payload("1").get(), 3); },
         {10, 30, 11},
         true},
        {"the edited timer deleted",
         [&] {
             view()->selectRow(1);
             dialogs.answerNextAlert(true);
             tab->actDeleteTimer();
         },
         {10, 30},
         false},
        {"the list changed elsewhere", [&] { timer->insertTimer(makeTimer(5), 0); }, {5, 10, 20, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes row 0 until the list is empty, since the rows behind it move up each time.
        while (timer->count() > 0)
            timer->removeTimerAtIndex(0);
        addTimers({10, 20, 30});
        view()->selectRow(1);
        button("editButton")->click();
        ASSERT_TRUE(panel()->isVisible());
        c.meanwhile();
        panel()->fireMinuteText()->setText("11");
        // Started after the changes, so only what OK itself logs is caught. A message is expected
        // exactly when the timer was not replaced.
        SystemLog::Capture log;
        pressOk();
        EXPECT_EQ(fireTimes(), c.after);
        EXPECT_EQ(log.contains("actEditExecute: the edited timer is gone"), !c.replaced);
        EXPECT_FALSE(panel()->isVisible());
    }
}

TEST_F(TimerTabTest, DeleteAsksAndRemovesOnlyWhenConfirmed) {
    struct Case {
        bool confirm;
        QList<int> left;
    };
    for (const Case& c : {Case{false, {10, 20, 30}}, Case{true, {10, 30}}}) {
        SCOPED_TRACE(c.confirm);
        while (timer->count() > 0)
            timer->removeTimerAtIndex(0);
        addTimers({10, 20, 30});
        // The hook collects alerts over the whole test, so the list is emptied for the count of 1
        // to hold in both rounds.
        dialogs.alerts.clear();
        view()->selectRow(1);
        // The dialog is opened on the row about to be deleted, to see what the question does to
        // it: it closes when the answer is no and stays open when the answer is yes.
        button("editButton")->click();
        ASSERT_TRUE(panel()->isVisible());

        // The answer must be waiting before the click, because the alert is asked and answered
        // within it.
        dialogs.answerNextAlert(c.confirm);
        button("deleteButton")->click();
        ASSERT_EQ(dialogs.alerts.size(), 1);
        const Dialogs::Alert& alert = dialogs.alerts.first();
        EXPECT_EQ(alert.messageText, Localization::localizedString("DeleteTimer"));
        EXPECT_EQ(alert.informativeText, Localization::localizedString("DeleteTimerInfo"));
        EXPECT_EQ(alert.defaultButton, Localization::localizedString("Delete"));
        EXPECT_EQ(alert.secondButton, "Cancel");
        EXPECT_EQ(alert.kind, Dialogs::Kind::Warning);
        EXPECT_EQ(fireTimes(), c.left);
        QList<int> stored;
        for (const TMRData& t : storedTimers())
            stored.append(t.fireTime());
        EXPECT_EQ(stored, c.left);
        // Cancelling closes the dialog as its own Cancel would.
        EXPECT_EQ(panel()->isVisible(), c.confirm);
        // After a confirmed delete the dialog is still open, so it is put away here for the next
        // round.
        panel()->hide();
    }
    EXPECT_FALSE(button("deleteButton")->isEnabled()) << "no row is selected after a delete";
}

TEST_F(TimerTabTest, ClickingACheckBoxStoresTheSwitch) {
    addTimers({10, 20});
    const QModelIndex cell = view()->model()->index(1, RSSTimerModel::ValidateColumn);
    // Asks the style where it draws the check mark, as a click elsewhere in the cell would only
    // select the row. The style needs the cell's rectangle and the check indicator flag to work
    // out the place.
    QStyleOptionViewItem option;
    option.initFrom(view());
    option.rect = view()->visualRect(cell);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect check =
        view()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, check.center());
    // Only the clicked row may change. The second click below, at the same place, has to bring the
    // switch back, both times through to the file.
    EXPECT_FALSE(timer->timerList().at(1).validate());
    EXPECT_TRUE(timer->timerList().at(0).validate());
    EXPECT_FALSE(storedTimers().at(1).validate());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, check.center());
    EXPECT_TRUE(storedTimers().at(1).validate());
}

TEST_F(TimerTabTest, UseTimerBoxSwitchesTheScheduleAndIsStored) {
    EXPECT_TRUE(useTimerCheck()->isChecked());
    EXPECT_TRUE(timer->isTimerActive());
    useTimerCheck()->click();
    EXPECT_FALSE(timer->useTimer());
    EXPECT_FALSE(timer->isTimerActive());
    // A restart on the same file: the box must come up unchecked and the schedule idle, although
    // both are on by default.
    close();
    open();
    EXPECT_FALSE(useTimerCheck()->isChecked()) << "the next run shows the stored switch";
    EXPECT_FALSE(timer->isTimerActive());
    useTimerCheck()->click();
    EXPECT_TRUE(timer->isTimerActive());
    store->flush();
    EXPECT_TRUE(DefaultsStore(dir.filePath("defaults.json")).boolForKey(RSSTimer::UseRSSTimerKey));
}

TEST_F(TimerTabTest, TheDragPayloadIsTheDraggedRowIndex) {
    addTimers({10, 20, 30});
    QAbstractItemModel* model = view()->model();
    EXPECT_TRUE(model->flags(model->index(2, 1)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model->flags(model->index(2, 1)) & Qt::ItemIsDropEnabled) << "drops go between rows";
    // mimeData() hands ownership to the caller, hence the unique_ptr. Two cells of the same row
    // are passed, as a selection of whole rows does, and still give a single number.
    const std::unique_ptr<QMimeData> data(model->mimeData({model->index(2, 0), model->index(2, 3)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "2");
}

TEST_F(TimerTabTest, ADragFromTheSameTableMovesTheTimer) {
    struct Case {
        QString from;
        int row;
        QList<int> order;
        int selected;
    };
    // The row is the gap dropped into, counted while the dragged timer is still in the list.
    // Moving row 0 to gap 3 therefore ends at index 2, and to gap 2 at index 1; moving up, from
    // row 2 to gap 0, needs no such correction.
    const Case cases[] = {
        {"0", 3, {20, 30, 10}, 2},
        {"2", 0, {30, 10, 20}, 0},
        {"0", 2, {20, 10, 30}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toStdString() + " to " + std::to_string(c.row));
        while (timer->count() > 0)
            timer->removeTimerAtIndex(0);
        addTimers({10, 20, 30});
        const auto data = payload(c.from);
        // First the question asked while hovering, then the drop itself; both have to agree.
        EXPECT_TRUE(tab->validateDrop(view(), data.get(), c.row));
        EXPECT_TRUE(tab->acceptDrop(view(), data.get(), c.row));
        EXPECT_EQ(fireTimes(), c.order);
        EXPECT_EQ(tab->selectedRow(), c.selected) << "the moved timer stays selected";
        QList<int> stored;
        for (const TMRData& t : storedTimers())
            stored.append(t.fireTime());
        EXPECT_EQ(stored, c.order);
    }
}

TEST_F(TimerTabTest, AnyOtherDragIsRefusedAndChangesNothing) {
    addTimers({10, 20, 30});
    QLineEdit elsewhere;  // another control of the application, such as a dialog's field
    struct Case {
        const char* what;
        const QObject* source;
        QString text;
        int row;
    };
    // Each row has one thing wrong. Text that merely begins with digits is no row number, and gaps
    // 1 and 2 would both leave row 1 where it is. Three rows have the gaps 0 to 3, so 4 lies past
    // the end.
    const Case cases[] = {
        {"foreign source", &elsewhere, "0", 3},
        {"from outside the application", nullptr, "0", 3},
        {"year-like text", view(), "2009年のニュース", 0},
        {"index out of range", view(), "2009", 0},
        {"negative index", view(), "-1", 0},
        {"not a number", view(), "https://example.org/feed", 0},
        {"onto itself", view(), "1", 1},
        {"just below itself", view(), "1", 2},
        {"past the end", view(), "0", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = payload(c.text);
        EXPECT_FALSE(tab->validateDrop(c.source, data.get(), c.row));
        // accept must refuse on its own and not count on validate having been asked before.
        EXPECT_FALSE(tab->acceptDrop(c.source, data.get(), c.row));
        EXPECT_EQ(fireTimes(), (QList<int>{10, 20, 30}));
    }
    EXPECT_FALSE(tab->acceptDrop(view(), nullptr, 0));

    // Through the table itself: a drop that no drag of this table started.
    const auto data = payload("0");
    // A point below the last row, where a valid drag would append. Events made by hand have no
    // drag behind them and so no source, which is the reason for the refusal.
    const QPoint below = view()->visualRect(view()->model()->index(2, 1)).bottomLeft() + QPoint(5, 20);
    QDragEnterEvent enter(below, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view()->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(below, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view()->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(fireTimes(), (QList<int>{10, 20, 30}));
    EXPECT_EQ(storedTimers().size(), 3);
}

TEST_F(TimerTabTest, ColumnWidthsSurviveARestart) {
    addTimers({10});
    QHeaderView* header = view()->horizontalHeader();
    header->resizeSection(RSSTimerModel::FireDayColumn, 171);
    header->resizeSection(RSSTimerModel::OperationColumn, 93);
    // An insertion makes the table load its rows again, which must not set the columns back to
    // their default widths.
    timer->insertTimer(makeTimer(20), -1);  // a reload keeps them
    EXPECT_EQ(header->sectionSize(RSSTimerModel::FireDayColumn), 171);
    close();
    open();
    header = view()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(RSSTimerModel::FireDayColumn), 171);
    EXPECT_EQ(header->sectionSize(RSSTimerModel::OperationColumn), 93);
}

TEST_F(TimerTabTest, FewerStoredWidthsThanColumnsAreLoggedAndTheRestKept) {
    // Closed first, so the short list is written while no other store has the file open; the inner
    // block then ends that store before open() reads the file.
    close();
    {
        DefaultsStore stored(dir.filePath("defaults.json"));
        stored.setObject(RSSTimer::TimerListColumnWidthsKey, QVariantList{44.0, 155.0});
        ASSERT_TRUE(stored.flush());
    }
    // Capturing has to begin before open(), because the stored widths are applied, and the message
    // logged, while the tab wakes.
    SystemLog::Capture log;
    open();
    EXPECT_TRUE(log.contains("columnWidths: index error"));
    EXPECT_EQ(view()->horizontalHeader()->sectionSize(0), 44);
    EXPECT_EQ(view()->horizontalHeader()->sectionSize(1), 155);
    EXPECT_GT(view()->horizontalHeader()->sectionSize(2), 0);
}

}  // namespace

namespace {

// What a user sees: a few timers of every kind, each column wide enough for its texts.
TEST_F(TimerTabTest, ScreenshotShowsWholeTexts) {
    // Texts are fetched while the tab is built, so the translation is loaded first and the tab is
    // then opened again.
    Localization::loadForApplication();  // the headers as a user reads them
    close();
    open();
    TMRData weekdays = makeTimer(7 * 60 + 30);
    // 0x3e sets bits 1 to 5, Monday to Friday.
    weekdays.setFireDay(0x3e);
    timer->insertTimer(weekdays, -1);
    timer->insertTimer(makeTimer(23 * 60, TMRData::StopDisplay), -1);
    timer->insertTimer(makeTimer(12 * 60 + 5, TMRData::StartDisplay, "https://example.org/news/rss.xml"), -1);
    TMRData off = makeTimer(0, TMRData::Nothing);
    off.setValidate(false);
    timer->insertTimer(off, -1);
    view()->selectRow(2);
    QCoreApplication::processEvents();

    QHeaderView* header = view()->horizontalHeader();
    QStyleOptionViewItem option;
    option.initFrom(view());
    for (int row = 0; row < timer->count(); ++row) {
        for (int column = 0; column < RSSTimerModel::ColumnCount; ++column) {
            const QModelIndex index = view()->model()->index(row, column);
            // The size hint is the room the delegate needs to show a cell's text whole; a narrower
            // column would cut it off. Row and column are added to the message, since one bad cell
            // among many would be hard to find.
            EXPECT_GE(header->sectionSize(column), view()->itemDelegate()->sizeHint(option, index).width())
                << "row " << row << ", column " << column;
        }
    }
    const QString dir = QStringLiteral(ORVANTA_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/timer-tab-with-timers.png")));
}

}  // namespace
