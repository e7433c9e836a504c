/*
 * Connects the timer table, its buttons and the timer dialog to the schedule held by RSSTimer. The
 * dialog is shown without waiting for it: timerDialog fills it and notes the row being edited, and
 * actEditExecute stores the result when executePressed arrives. Because the list can change in
 * between, inserts, deletes and moves made here go through changeList, which keeps the noted row
 * pointing at the same timer. Drops pass eventFilter first, which records the drag's source for
 * the hooks of the drag model. Column widths are restored in awakeFromNibx and written back a
 * short while after a resize.
 */
#include "gui/TimerTabController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <algorithm>

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/TimerDragModel.h"
#include "gui/TimerPanel.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/RSSTimer.h"
#include "settings/RSSTimerModel.h"

namespace {

// An operation that is neither start nor stop falls to the third button, so the result is an id
// the panel has registered and timerDialog can use the button it looks up without a null test.
int radioForOperation(int operation) {
    switch (operation) {
        case TMRData::StartDisplay:
            return TimerPanel::StartAction;
        case TMRData::StopDisplay:
            return TimerPanel::StopAction;
        default:
            return TimerPanel::NothingAction;
    }
}

// QButtonGroup reports -1 when no button is checked; that ends in the default branch as well and
// gives 0.
int operationForRadio(int id) {
    switch (id) {
        case TimerPanel::StartAction:
            return TMRData::StartDisplay;
        case TimerPanel::StopAction:
            return TMRData::StopDisplay;
        default:
            return 0;
    }
}

}  // namespace

TimerTabController::TimerTabController(MainWindow& window, RSSTimer& timer, QObject* parent)
    : QObject(parent),
      m_timer(timer),
      m_view(window.timerView()),
      m_useTimerCheck(
          window.tabControl<QCheckBox>(MainWindow::TimerIdentifier, QStringLiteral("useTimerCheck"))),
      m_createButton(
          window.tabControl<QPushButton>(MainWindow::TimerIdentifier, QStringLiteral("createButton"))),
      m_editButton(window.tabControl<QPushButton>(MainWindow::TimerIdentifier, QStringLiteral("editButton"))),
      m_deleteButton(
          window.tabControl<QPushButton>(MainWindow::TimerIdentifier, QStringLiteral("deleteButton"))),
      m_model(new RSSTimerModel(timer, this)),
      m_dragModel(new TimerDragModel(this)),
      m_panel(new TimerPanel(&window)) {
    // The model goes into the view before the connections below, because setting a model on a view
    // gives it a new selection model and a connection to the earlier one would hear nothing.
    m_dragModel->setSourceModel(m_model);
    window.setTimerModel(m_dragModel);

    // clicked comes from the user only; setChecked in renewControls does not send it, so showing
    // the value does not write it back.
    connect(m_useTimerCheck, &QCheckBox::clicked, this, &TimerTabController::actUseTimerCheck);
    connect(m_createButton, &QPushButton::clicked, this, &TimerTabController::actCreateTimer);
    connect(m_editButton, &QPushButton::clicked, this, &TimerTabController::actEditTimer);
    connect(m_deleteButton, &QPushButton::clicked, this, &TimerTabController::actDeleteTimer);
    connect(m_view, &QTableView::doubleClicked, this, &TimerTabController::actDoubleClickTimerView);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TimerTabController::renewControls);
    // A reload drops the selection without a selection signal.
    connect(m_dragModel, &QAbstractItemModel::modelReset, this, [this] {
        // The count marks a state of the list. An edit begun under one count is stored only if the
        // count still matches, or if changeList carried it over.
        ++m_listVersion;
        renewControls();
    });
    connect(m_panel, &TimerPanel::executePressed, this, &TimerTabController::actEditExecute);

    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    m_view->setDropIndicatorShown(true);
    m_view->setDragDropOverwriteMode(false);
    // Both hooks read m_dragSource when they are called, not now, so they see the source
    // eventFilter noted for the event being handled.
    m_dragModel->setDropHooks(
        [this](const QMimeData* data, int row) { return validateDrop(m_dragSource, data, row); },
        [this](const QMimeData* data, int row) { return acceptDrop(m_dragSource, data, row); });
    // Drag events of an item view arrive at its viewport. The filter installed last runs first, so
    // this one sees them before the view does.
    m_view->viewport()->installEventFilter(this);

    // Each resize restarts the 300 ms, so dragging a header edge through many widths stores them
    // once, after the movement rests.
    m_storeWidthsTimer.setSingleShot(true);
    m_storeWidthsTimer.setInterval(300);
    connect(&m_storeWidthsTimer, &QTimer::timeout, this, &TimerTabController::storeColumnWidths);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (m_awake && !m_restoringWidths)
            m_storeWidthsTimer.start();
    });
}

// Widths still waiting for the timer are stored now instead of being lost. The panel is a child of
// the window, not of this controller, so it has to be deleted here.
TimerTabController::~TimerTabController() {
    if (m_storeWidthsTimer.isActive() && m_view)
        storeColumnWidths();
    delete m_panel;
}

void TimerTabController::awakeFromNibx() {
    applyColumnWidths();
    // Only from now on: showing the window before would store its widths over the stored ones.
    m_awake = true;
    renewControls();
}

// The proxy keeps the row order, so a view row is also the timer's index in the schedule. With
// nothing selected the answer is -1, which callers pass on as "no row".
int TimerTabController::selectedRow() const {
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the list, such as the -1 given after a delete, clears the selection. The controls
// are renewed explicitly because selecting a row that is already selected sends no
// selectionChanged.
void TimerTabController::selectRow(int row) {
    if (row >= 0 && row < m_dragModel->rowCount())
        m_view->selectRow(row);
    else
        m_view->clearSelection();
    renewControls();
}

void TimerTabController::renewControls() {
    m_useTimerCheck->setChecked(m_timer.useTimer());
    m_createButton->setEnabled(true);
    const bool selected = selectedRow() >= 0;
    m_editButton->setEnabled(selected);
    m_deleteButton->setEnabled(selected);
}

void TimerTabController::actUseTimerCheck() {
    m_timer.setUseTimer(m_useTimerCheck->isChecked());
}

void TimerTabController::actCreateTimer() {
    m_dialogMode = CreateMode;
    timerDialog();
}

void TimerTabController::actEditTimer() {
    m_dialogMode = EditMode;
    timerDialog();
}

void TimerTabController::actDoubleClickTimerView() {
    actEditTimer();
}

// Opens the dialog and returns at once; m_dialogMode stays set to tell actEditExecute whether to
// replace or insert. In edit mode a row without a timer is logged and the dialog is not opened.
void TimerTabController::timerDialog() {
    TMRData shown;
    if (m_dialogMode == EditMode) {
        const int row = selectedRow();
        const std::optional<TMRData> timer = m_timer.timerAtIndex(row);
        if (!timer) {
            SystemLog::write(QStringLiteral("timerDialog: index error"));
            return;
        }
        shown = *timer;
        // Row and list version belong together: the row number means this timer only as long as
        // the list has that version.
        m_editRow = row;
        m_editListVersion = m_listVersion;
        m_panel->setWindowTitle(Localization::localizedString("Edit Timer"));
    } else {
        shown.setValidate(true);
        shown.setFireDay(TMRData::everyDay);
        shown.setOperation(TMRData::StartDisplay);
        m_panel->setWindowTitle(Localization::localizedString("New Timer"));
    }
    m_panel->validateCheck()->setChecked(shown.validate());
    // Bit 0 is Sunday and bit 6 Saturday, so a timer for Monday and Wednesday has fireDay 2 + 8 =
    // 10.
    for (int day = 0; day < 7; ++day)
        m_panel->dayCheck(day)->setChecked((shown.fireDay() & (1 << day)) != 0);
    // The fire time is held in minutes since midnight: 455 gives hour 7 and minute 455 - 420 = 35.
    const int hour = shown.fireTime() / 60;
    m_panel->fireHourText()->setText(QString::number(hour));
    m_panel->fireMinuteText()->setText(QString::number(shown.fireTime() - hour * 60));
    m_panel->actionRadio()->button(radioForOperation(shown.operation()))->setChecked(true);
    m_panel->urlText()->setText(shown.address());
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

// The time is tested again although OK is disabled without a valid one, since this slot can also
// be called directly and toInt would turn unreadable text into 0. On failure the panel stays open
// with its contents.
void TimerTabController::actEditExecute() {
    if (!m_panel->hasValidTime()) {
        SystemLog::write(QStringLiteral("actEditExecute: %1:%2 is not a time of day, nothing stored")
                             .arg(m_panel->fireHourText()->text(), m_panel->fireMinuteText()->text()));
        return;
    }
    TMRData timer;
    // Read before the list changes, because a reset of the model drops the selection.
    const int selected = selectedRow();
    timer.setValidate(m_panel->validateCheck()->isChecked());
    int fireDay = 0;
    for (int day = 0; day < 7; ++day) {
        if (m_panel->dayCheck(day)->isChecked())
            fireDay += 1 << day;
    }
    timer.setFireDay(fireDay);
    timer.setFireTime(m_panel->fireHourText()->text().toInt() * 60 +
                      m_panel->fireMinuteText()->text().toInt());
    timer.setOperation(operationForRadio(m_panel->actionRadio()->checkedId()));
    timer.setAddress(m_panel->urlText()->text());

    if (m_dialogMode == EditMode) {
        // The timer that was opened, not whatever row is selected now; when it is gone, or the
        // list changed in a way this tab did not follow, no other timer is overwritten.
        if (m_editRow < 0 || m_editListVersion != m_listVersion) {
            SystemLog::write(QStringLiteral("actEditExecute: the edited timer is gone, nothing replaced"));
        } else if (m_timer.replaceTimerAtIndex(m_editRow, timer)) {
            selectRow(m_editRow);
        }
    } else {
        // The remap takes the new timer to land at the selected row, or at the end when none is
        // selected. With three timers and row 1 selected, at is 1 and an edited row 1 becomes 2.
        const int at = selected >= 0 && selected < m_timer.count() ? selected : m_timer.count();
        changeList([&] { m_timer.insertTimer(timer, selected); },
                   [at](int row) { return row >= at ? row + 1 : row; });
        // The count already includes the new timer here: with three timers before and nothing
        // selected it is 4, and row 3 is selected.
        selectRow(selected >= 0 && selected < m_timer.count() - 1 ? selected : m_timer.count() - 1);
    }
    m_panel->hide();
}

// Runs a change of the list and moves the edited row along with it; remap turns an old row into
// the new one, or -1 if that timer is gone. Whether the edit is still in step must be settled
// before change(), since a reset during it raises m_listVersion. An edit already out of step is
// left so, and actEditExecute then refuses it.
void TimerTabController::changeList(const std::function<void()>& change,
                                    const std::function<int(int)>& remap) {
    const bool following = m_editRow >= 0 && m_editListVersion == m_listVersion;
    change();
    if (following) {
        m_editRow = remap(m_editRow);
        m_editListVersion = m_listVersion;
    }
}

void TimerTabController::actEditCancel() {
    m_panel->hide();
}

bool TimerTabController::deleteTimerAlert() {
    return Dialogs::runAlert(
        m_view->window(),
        {Localization::localizedString("DeleteTimer"), Localization::localizedString("DeleteTimerInfo"),
         Localization::localizedString("Delete"), QStringLiteral("Cancel"), Dialogs::Kind::Warning});
}

void TimerTabController::actDeleteTimer() {
    const int row = selectedRow();
    if (row < 0)
        return;
    if (deleteTimerAlert()) {
        // With row 1 deleted, an edited row 3 becomes 2. Deleting the edited row itself gives -1,
        // so a later OK in the dialog replaces nothing.
        changeList([&] { m_timer.removeTimerAtIndex(row); },
                   [row](int edited) { return edited == row  ? -1
                                              : edited > row ? edited - 1
                                                             : edited; });
        selectRow(-1);
    } else {
        actEditCancel();
    }
}

// Gives the dragged row, or -1 for anything that is not a row of this table. The source is
// compared first because plain text from another widget could also read "2"; a drag from another
// application has a null source.
int TimerTabController::dragSourceRow(const QObject* source, const QMimeData* data) const {
    if (source == nullptr || source != m_view || data == nullptr || !data->hasText())
        return -1;
    bool ok = false;
    const int row = data->text().toInt(&ok);
    return ok && row >= 0 && row < m_timer.count() ? row : -1;
}

// row names the gap in front of that row, and the row count the gap below the last. The gaps on
// both sides of the dragged row would leave it in place: for row 2 these are 2 and 3, and both are
// refused.
bool TimerTabController::validateDrop(const QObject* source, const QMimeData* data, int row) const {
    const int from = dragSourceRow(source, data);
    return from >= 0 && row >= 0 && row <= m_timer.count() && row != from && row != from + 1;
}

bool TimerTabController::acceptDrop(const QObject* source, const QMimeData* data, int row) {
    if (!validateDrop(source, data, row))
        return false;
    const int from = dragSourceRow(source, data);
    // The gap is counted with the dragged row still in the list. Moving row 1 to gap 4 takes it
    // out from above the gap, so it lands at 3; moving row 3 to gap 1 lands at 1.
    const int landed = from < row ? row - 1 : row;
    changeList([&] { m_timer.moveTimerFromIndex(from, row); },
               [from, landed](int edited) {
                   if (edited == from)
                       return landed;
                   // Other rows are followed in two steps, first closing the hole at from, then
                   // making room at landed. For the move from 1 to gap 4, an edited row 3 becomes
                   // 2 and stays there, while row 4 becomes 3 and goes back to 4.
                   const int rest = edited > from ? edited - 1 : edited;
                   return rest >= landed ? rest + 1 : rest;
               });
    selectRow(landed);
    return true;
}

// Returning true ends a foreign drag here, before the view can act on it. Returning false lets the
// view go on with a drag of its own row and call the hooks, so m_dragSource must be set by then.
bool TimerTabController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The view places the drop between rows and asks the model, which asks us; the
            // source is known only here.
            auto* drop = static_cast<QDropEvent*>(event);
            m_dragSource = drop->source();
            if (dragSourceRow(m_dragSource, drop->mimeData()) < 0) {
                drop->ignore();
                return true;
            }
            return false;
        }
        case QEvent::DragLeave:
            m_dragSource = nullptr;
            return false;
        default:
            return QObject::eventFilter(watched, event);
    }
}

void TimerTabController::fitColumnsToTexts() {
    // The list may be empty now: fit the widest texts a timer can show, not today's rows.
    TMRData sample;
    sample.setFireDay(TMRData::everyDay);
    QStringList operations;
    for (int operation : {TMRData::Nothing, TMRData::StartDisplay, TMRData::StopDisplay}) {
        sample.setOperation(operation);
        operations.append(sample.operationString());
    }
    // Columns not listed here keep the width they have.
    const std::pair<int, QStringList> widest[] = {
        {RSSTimerModel::FireDayColumn, {sample.fireDayString()}},
        {RSSTimerModel::FireTimeColumn, {sample.fireTimeString()}},
        {RSSTimerModel::OperationColumn, operations},
    };
    const QFontMetrics metrics(m_view->font());
    const int padding = (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) * 2;
    QHeaderView* header = m_view->horizontalHeader();
    for (const auto& [column, texts] : widest) {
        // Starting from the header's own hint keeps the column title readable when it is wider
        // than the texts. The padding counts once for each side: a margin of 2 gives 6, so 12 is
        // added.
        int width = header->sectionSizeHint(column);
        for (const QString& text : texts)
            width = std::max(width, metrics.horizontalAdvance(text) + 2 * padding);
        header->resizeSection(column, width);
    }
}

void TimerTabController::applyColumnWidths() {
    const QList<double> widths = m_timer.columnWidths();
    if (widths.isEmpty()) {
        fitColumnsToTexts();
        return;
    }
    // resizeSection sends sectionResized before it returns, so the flag held around the loop is
    // enough to keep restored widths from starting the store timer.
    m_restoringWidths = true;
    QHeaderView* header = m_view->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        // When fewer widths are stored than there are columns, the remaining columns keep their
        // size and each is logged; surplus widths are ignored.
        if (column < widths.size())
            header->resizeSection(column, qRound(widths.at(column)));
        else
            SystemLog::write(QStringLiteral("columnWidths: index error"));
    }
    m_restoringWidths = false;
}

// Stopping the timer first matters when the destructor calls this with a store still pending. The
// widths are listed by logical column, the same order applyColumnWidths reads them in.
void TimerTabController::storeColumnWidths() {
    m_storeWidthsTimer.stop();
    QHeaderView* header = m_view->horizontalHeader();
    QList<double> widths;
    for (int column = 0; column < header->count(); ++column)
        widths.append(header->sectionSize(column));
    m_timer.setColumnWidths(widths);
}
