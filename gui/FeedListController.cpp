/*
 * Connects the feed table, its buttons, the address dialog and the file commands of the main
 * window to the feed list. User actions end in a call on m_list followed by renewRSSList, and the
 * selected row of the view decides which feed is meant. Drags over the table are read once into a
 * DragContent, checked against a gap between rows by actionFor and carried out by dropContent. The
 * view's model has to be set before the controller is made, because its signals are connected in
 * the constructor.
 */
#include "gui/FeedListController.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/SiteAccess.h"
#include "feeds/FeedListFile.h"
#include "feeds/RSSList.h"
#include "feeds/RSSListModel.h"
#include "feeds/RSSReader.h"
#include "feeds/WebAddress.h"
#include "feeds/WebLocationFile.h"
#include "gui/AddressPanel.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/MainWindowCommands.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

// Both file panels share this filter, and its extension is the one the suggested save name uses.
QString fileFilter() {
    return Localization::localizedString("FilterFeedList").arg(FeedListFile::kExtension);
}

QPushButton* listButton(const MainWindow& window, const char* name) {
    QPushButton* button =
        window.tabControl<QPushButton>(MainWindow::ListIdentifier, QString::fromLatin1(name));
    // The constructor connects the result and renewControls uses it without a null check, so each
    // name has to exist on the list tab.
    Q_ASSERT(button != nullptr);
    return button;
}

}  // namespace

FeedListController::FeedListController(MainWindow& window, RSSList& list, const Setup* setup, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_list(list),
      m_view(window.rssListView()),
      m_createButton(listButton(window, "createButton")),
      m_editButton(listButton(window, "editButton")),
      m_deleteButton(listButton(window, "deleteButton")),
      m_accessButton(listButton(window, "accessButton")),
      m_addressPanel(new AddressPanel(&window)),
      m_dropIndicator(new QFrame(window.rssListView()->viewport())),
      m_edgeScroll(new QTimer(this)),
      m_setup(setup) {
    connect(m_createButton, &QPushButton::clicked, this, &FeedListController::actCreateRSSURL);
    connect(m_editButton, &QPushButton::clicked, this, &FeedListController::actEditRSSURL);
    connect(m_deleteButton, &QPushButton::clicked, this, &FeedListController::actDeleteRSSURL);
    connect(m_accessButton, &QPushButton::clicked, this, &FeedListController::actDoubleClickListView);
    connect(m_view, &QTableView::doubleClicked, this, &FeedListController::actDoubleClickListView);
    connect(&m_window, &MainWindow::saveURLRequested, this, &FeedListController::actSaveURL);
    connect(&m_window, &MainWindow::loadURLRequested, this, &FeedListController::actLoadURL);

    m_view->horizontalHeader()->setSectionsClickable(true);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &FeedListController::headerClicked);
    // The view makes a new selection model when it gets a new model, so this connection holds only
    // for the model it has now.
    if (QItemSelectionModel* selection = m_view->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, &FeedListController::renewControls);
    // A model reset clears the selection without a selectionChanged signal; without this
    // connection the buttons would stay enabled with no row selected.
    if (QAbstractItemModel* model = m_view->model())
        connect(model, &QAbstractItemModel::modelReset, this, &FeedListController::renewControls);

    // The dialog is not waited for: its answer arrives later through this signal.
    connect(m_addressPanel, &AddressPanel::executePressed, this, &FeedListController::actAddressExec);

    // The table's own drop handling is not used: every drag event is answered here.
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    // A move must never make the view clear the cells of the dragged row.
    m_view->setDragDropOverwriteMode(false);
    // A scroll area gets its drag and drop events on the viewport, so the filter has to sit there
    // and not on the view.
    m_view->viewport()->installEventFilter(this);
    m_dropIndicator->setObjectName(QStringLiteral("dropIndicator"));
    m_dropIndicator->setFrameShape(QFrame::NoFrame);
    m_dropIndicator->setAutoFillBackground(true);
    m_dropIndicator->setBackgroundRole(QPalette::Highlight);
    // The line lies over the rows and must not take mouse events meant for them.
    m_dropIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropIndicator->hide();
    m_edgeScroll->setObjectName(QStringLiteral("edgeScroll"));
    // While the pointer rests near an edge, the table scrolls one step every 50 ms, at most 20
    // steps a second.
    m_edgeScroll->setInterval(50);
    connect(m_edgeScroll, &QTimer::timeout, this, &FeedListController::scrollDragEdge);

    applyTableSettings();
    // Mouse events of the header arrive at its own viewport; eventFilter tells the two watched
    // viewports apart.
    m_view->horizontalHeader()->viewport()->installEventFilter(this);
    renewControls();
}

// The dialog and the drop line belong to the window's widgets but serve only this.
FeedListController::~FeedListController() {
    // Deleting a child widget also takes it off its parent, so the window does not delete it a
    // second time.
    delete m_addressPanel;
    delete m_dropIndicator;
}

void FeedListController::applyTableSettings() {
    // In pixels, as the text size commands set it, but never lower than the list's font needs:
    // the stored default was made for a screen where 12 points are 12 pixels.
    const double height = m_list.rowHeight();
    if (height > 0.0) {
        // With a stored height of 16 and a font 17 pixels high, needed is 21 and the rows become
        // 21 pixels high. A stored height of zero or less leaves the view's own height.
        const int needed = QFontMetrics(m_list.font()).height() + 4;
        m_view->verticalHeader()->setDefaultSectionSize(std::max(qRound(height), needed));
    }
    const QList<double> widths = m_list.columnWidths();
    QHeaderView* header = m_view->horizontalHeader();
    // The stored list may be shorter or longer than the header; surplus widths are ignored, and
    // columns without a positive width keep their size.
    for (int column = 0; column < widths.size() && column < header->count(); ++column) {
        if (widths[column] > 0.0)
            header->resizeSection(column, qRound(widths[column]));
    }
}

// The widths are listed by logical column, in the order applyTableSettings reads them, so what
// eventFilter stores can be applied again unchanged.
QList<double> FeedListController::columnWidths() const {
    QList<double> widths;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int column = 0; column < header->count(); ++column)
        widths.append(header->sectionSize(column));
    return widths;
}

// Answers -1 when nothing is selected, and the first of the selected rows otherwise. Callers take
// the row afresh for each action, as it may change between two of them.
int FeedListController::selectedRow() const {
    QItemSelectionModel* selection = m_view->selectionModel();
    if (selection == nullptr)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the model is ignored and the present selection stays.
void FeedListController::selectRow(int row) {
    if (m_view->model() != nullptr && row >= 0 && row < m_view->model()->rowCount())
        m_view->selectRow(row);
}

// Runs after each change of the selection and each model reset. Creating a feed needs no selected
// row, so that button stays enabled.
void FeedListController::renewControls() {
    const bool selected = selectedRow() >= 0;
    m_createButton->setEnabled(true);
    m_editButton->setEnabled(selected);
    m_deleteButton->setEnabled(selected);
    m_accessButton->setEnabled(selected);
}

// ---- the address dialog ----

void FeedListController::actCreateRSSURL() {
    // The mode is set before the dialog opens, since addressDialog picks the title by it, and it
    // is kept until actAddressExec reads it.
    m_addressMode = RSSList::AddMode;
    addressDialog(QString());
}

void FeedListController::actEditRSSURL() {
    const std::shared_ptr<RSSReader> reader = m_list.readerAtIndex(selectedRow());
    // Without a reader the dialog is not opened, and the mode of an earlier call stays as it was.
    if (!reader) {
        SystemLog::write(QStringLiteral("RSSList:index error1"));
        return;
    }
    m_addressMode = RSSList::EditMode;
    addressDialog(reader->address());
}

void FeedListController::addressDialog(const QString& address) {
    m_addressPanel->setWindowTitle(m_addressMode == RSSList::AddMode
                                       ? Localization::localizedString("Add URL")
                                       : Localization::localizedString("Edit URL"));
    m_addressPanel->addressText()->setText(address);
    QPushButton* ok = m_addressPanel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // show() returns at once; what is typed is handled in actAddressExec when OK is pressed.
    m_addressPanel->show();
    m_addressPanel->raise();
    m_addressPanel->activateWindow();
    // Return means OK, also after Cancel was the last button pressed.
    ok->setDefault(true);
    m_addressPanel->addressText()->setFocus();
}

void FeedListController::actAddressExec() {
    // Taken as typed: a "feed://" address stays as it is, and an empty one makes a feed whose
    // read fails and says so in its status.
    const QString address = m_addressPanel->addressText()->text();
    // The row is the one selected when OK is pressed. It is taken before the list changes, because
    // renewing the list may alter the selection.
    const int row = selectedRow();
    // Closed first: the new reader reads its feed's title before it returns.
    m_addressPanel->hide();
    m_list.createReaderWithAddress(address, row, m_addressMode);
    m_list.renewRSSList();
    // The selection follows the feed the dialog made; one added behind a timer's list stays unseen.
    if (m_addressMode == RSSList::EditMode || (row >= 0 && !m_list.hasTempReader()))
        selectRow(row);
    else if (!m_list.hasTempReader())
        selectRow(m_list.count() - 1);
}

void FeedListController::actAddressCancel() {
    m_addressPanel->hide();
}

// ---- delete ----

bool FeedListController::deleteRSSURLAlert() {
    // Delete is the default button, so only pressing it gives true; Cancel and Escape give false.
    return Dialogs::runAlert(
        &m_window,
        {Localization::localizedString("DeleteRSSURL"), Localization::localizedString("DeleteRSSInfo"),
         Localization::localizedString("Delete"), QStringLiteral("Cancel"), Dialogs::Kind::Warning});
}

void FeedListController::actDeleteRSSURL() {
    if (!deleteRSSURLAlert()) {
        actAddressCancel();
        return;
    }
    // The row is read after the alert has closed, because events are still handled while it is
    // open and the selection may have changed.
    const int row = selectedRow();
    if (row < 0)
        return;
    // The table is renewed only when the list reports that a feed was removed.
    if (m_list.removeRSSReaderAtIndex(row))
        m_list.renewRSSList();
}

// ---- the switches ----

void FeedListController::headerClicked(int section) {
    if (m_view->model() == nullptr)
        return;
    // The column is recognised by its identifier and not by its number, so the click still finds
    // the right one when columns are added or reordered.
    if (m_view->model()->headerData(section, Qt::Horizontal, RSSListModel::IdentifierRole).toString() ==
        RSSList::ValidateKey)
        toggleAllValidate();
}

void FeedListController::toggleAllValidate() {
    // Each switch is turned over by itself: on, off, on becomes off, on, off. The table is renewed
    // once, after the last one.
    for (const std::shared_ptr<RSSReader>& reader : m_list.shownReaders())
        reader->setValidate(!reader->validate());
    m_list.renewRSSList();
}

// ---- drag and drop ----

FeedListController::DragContent FeedListController::readDrag(const QMimeData* data,
                                                             const QObject* source) const {
    // The result names either a row to move or an address to add. When it holds neither, actionFor
    // refuses the drop at every place.
    DragContent content;
    if (data == nullptr)
        return content;
    // A plain number counts as a row only when the drag began in this table; the source is null
    // for a drag from another application. In a list of 4, "2" means row 2, while "4" is out of
    // range and is treated as text below.
    if (source != nullptr && (source == m_view || source == m_view->viewport()) && data->hasText()) {
        bool isNumber = false;
        const int row = data->text().toInt(&isNumber);
        if (isNumber && row >= 0 && row < m_list.count()) {
            content.moveFrom = row;
            return content;
        }
    }
    // A file manager drops the file's URL; a browser drops the link's.
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    // A local file comes first, so that the address is taken from inside it and not from its path.
    // For other drags the text is preferred to the URL.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        content.address = WebLocationFile::urlInWeblocFile(urls.first().toLocalFile());
    else if (data->hasText())
        content.address = data->text().trimmed();
    else if (!urls.isEmpty())
        content.address = urls.first().toString();
    // Text that is not a web address is dropped here, so ordinary text dragged over the table is
    // refused.
    if (!WebAddress::isWebAddressString(content.address))
        content.address.clear();
    return content;
}

Qt::DropAction FeedListController::actionFor(const DragContent& content, DropTarget target) const {
    // The target row is a gap: 0 lies above the first row and count() below the last one. A drop
    // onto a row itself has no meaning here.
    if (target.onRow || target.row < 0 || target.row > m_list.count())
        return Qt::IgnoreAction;
    // A row already lies between the gap above and the gap below it, so moving row 2 to gap 2 or 3
    // would change nothing and is refused.
    if (content.moveFrom >= 0)
        return target.row == content.moveFrom || target.row == content.moveFrom + 1 ? Qt::IgnoreAction
                                                                                    : Qt::MoveAction;
    return content.address.isEmpty() ? Qt::IgnoreAction : Qt::CopyAction;
}

// Gives the same verdict as the event filter, but without an event, and changes nothing.
Qt::DropAction FeedListController::validateDrop(const QMimeData* data, const QObject* source,
                                                DropTarget target) const {
    return actionFor(readDrag(data, source), target);
}

bool FeedListController::acceptDrop(const QMimeData* data, const QObject* source, DropTarget target) {
    return dropContent(readDrag(data, source), target);
}

bool FeedListController::dropContent(const DragContent& content, DropTarget target) {
    // The target is checked again here, so acceptDrop can call this without asking validateDrop
    // first.
    const Qt::DropAction action = actionFor(content, target);
    if (action == Qt::MoveAction) {
        m_list.moveRSSReaderFromIndex(content.moveFrom, target.row);
        m_list.renewRSSList();
        // Taking the row out shifts the later ones up by one: row 1 moved to gap 4 ends at row 3,
        // while row 4 moved to gap 1 ends at row 1.
        selectRow(content.moveFrom < target.row ? target.row - 1 : target.row);
        return true;
    }
    if (action == Qt::CopyAction) {
        // A dropped address goes through feedToHttpString, unlike one typed in the dialog. The gap
        // is passed as the row for the new feed, and the selection is not set here.
        m_list.createReaderWithAddress(WebAddress::feedToHttpString(content.address), target.row,
                                       RSSList::AddMode);
        m_list.renewRSSList();
        return true;
    }
    return false;
}

FeedListController::DropTarget FeedListController::dropTargetAt(const QPoint& pos) const {
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid()) {
        // Below the last row, or an empty table.
        const int rows = m_view->model() == nullptr ? 0 : m_view->model()->rowCount();
        return {rows, false};
    }
    const QRect rect = m_view->visualRect(index);
    // The top and bottom quarters of a row mean the gaps beside it, the middle means the row. In a
    // row 20 pixels high the margin is 5: offsets 0 to 4 give the gap above, 5 to 14 the row, 15
    // to 19 the gap below.
    const int margin = std::max(2, rect.height() / 4);
    if (pos.y() - rect.top() < margin)
        return {index.row(), false};
    if (rect.bottom() - pos.y() < margin)
        return {index.row() + 1, false};
    return {index.row(), true};
}

void FeedListController::showDropIndicator(std::optional<DropTarget> target) {
    if (!target || m_view->model() == nullptr) {
        m_dropIndicator->hide();
        return;
    }
    const int rows = m_view->model()->rowCount();
    int y = 0;
    // The gap below the last row has no row of its own, so the lower edge of the last one is used.
    // QRect::bottom() is the last pixel inside, hence the added 1. An empty table shows the line
    // at the top.
    if (rows > 0) {
        const QRect rect = target->row < rows ? m_view->visualRect(m_view->model()->index(target->row, 0))
                                              : m_view->visualRect(m_view->model()->index(rows - 1, 0));
        y = target->row < rows ? rect.top() : rect.bottom() + 1;
    }
    // The line is two pixels high and straddles the border: for a row starting at 40 it covers 39
    // and 40. At the very top it is held at 0 so that it is not cut off.
    m_dropIndicator->setGeometry(0, std::max(0, y - 1), m_view->viewport()->width(), 2);
    m_dropIndicator->show();
    m_dropIndicator->raise();
}

void FeedListController::followDragEdge(const QPoint& pos) {
    // The zone is half a row but at least 8 pixels. With rows of 20 and a viewport of 200, a
    // pointer above 10 scrolls up and one from 190 on scrolls down.
    const int edge = std::max(8, m_view->verticalHeader()->defaultSectionSize() / 2);
    m_edgeDirection = pos.y() < edge ? -1 : pos.y() >= m_view->viewport()->height() - edge ? 1 : 0;
    // A running timer is left alone; starting it again on every move would keep putting off its
    // timeout while the pointer moves.
    if (m_edgeDirection == 0)
        m_edgeScroll->stop();
    else if (!m_edgeScroll->isActive())
        m_edgeScroll->start();
}

void FeedListController::scrollDragEdge() {
    QScrollBar* bar = m_view->verticalScrollBar();
    // The scroll bar keeps its value within its range, so further steps at either end do nothing.
    bar->setValue(bar->value() + m_edgeDirection * bar->singleStep());
    // The line would stay where the rows were.
    m_dropIndicator->hide();
}

// Header events are only watched and still reach the header. Drag events on the table are answered
// completely and return true, so the view never handles them itself.
bool FeedListController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->horizontalHeader()->viewport()) {
        // Only a drag of a column's edge is stored, not the stretch of a resized window.
        if (event->type() == QEvent::MouseButtonPress) {
            // The widths at the press are kept to compare with those at the release; an empty list
            // means that no press is pending.
            m_widthsAtPress = columnWidths();
        } else if (event->type() == QEvent::MouseButtonRelease && !m_widthsAtPress.isEmpty()) {
            const QList<double> widths = columnWidths();
            // A click on the header changes no width, so nothing is stored for it.
            if (widths != m_widthsAtPress)
                m_list.setColumnWidths(widths);
            m_widthsAtPress.clear();
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // A drag enter event is also a drag move event in Qt, so one cast serves both.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Moves arrive in quick succession and reading may involve a file, so the content is
            // read once per drag. An enter always reads again, because new data may lie at an old
            // address. The kept pointer is only compared, never followed.
            if (event->type() == QEvent::DragEnter || drag->mimeData() != m_dragData) {
                m_dragData = drag->mimeData();
                m_dragContent = readDrag(drag->mimeData(), drag->source());
            }
            followDragEdge(drag->position().toPoint());
            const DropTarget target = dropTargetAt(drag->position().toPoint());
            const Qt::DropAction action = actionFor(m_dragContent, target);
            // The source must offer the action as well: a drag that allows only moving cannot be
            // taken as a copy.
            if (action != Qt::IgnoreAction && (drag->possibleActions() & action)) {
                drag->setDropAction(action);
                drag->accept();
                showDropIndicator(target);
            } else if (event->type() == QEvent::DragEnter &&
                       (m_dragContent.moveFrom >= 0 || !m_dragContent.address.isEmpty())) {
                // Usable, only not here: keep hearing the moves.
                drag->setDropAction(m_dragContent.moveFrom >= 0 ? Qt::MoveAction : Qt::CopyAction);
                drag->accept();
                showDropIndicator(std::nullopt);
            } else {
                drag->ignore();
                showDropIndicator(std::nullopt);
            }
            return true;
        }
        case QEvent::DragLeave:
            // Forgetting the data makes the next drag read its content anew.
            m_dragData = nullptr;
            m_edgeScroll->stop();
            showDropIndicator(std::nullopt);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The kept content is chosen before m_dragData is cleared below; if the drop carries
            // other data, it is read from the event.
            const DragContent content =
                drop->mimeData() == m_dragData ? m_dragContent : readDrag(drop->mimeData(), drop->source());
            m_dragData = nullptr;
            // A drop ends the drag without a leave event, so the timer and the line have to be
            // stopped here too.
            m_edgeScroll->stop();
            showDropIndicator(std::nullopt);
            // The target is worked out again, since the table may have scrolled since the last
            // move.
            const DropTarget target = dropTargetAt(drop->position().toPoint());
            const Qt::DropAction action = actionFor(content, target);
            // dropContent comes last because it changes the list: it runs only when the target is
            // valid and the source offers the action.
            if (action != Qt::IgnoreAction && (drop->possibleActions() & action) &&
                dropContent(content, target)) {
                drop->setDropAction(action);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

// ---- site, copy, export and import ----

void FeedListController::actDoubleClickListView() {
    // Serves both the double click and the access button, and goes by the selected row, not by the
    // cell that was clicked.
    const std::shared_ptr<RSSReader> reader = m_list.readerAtIndex(selectedRow());
    if (!reader) {
        SystemLog::write(QStringLiteral("RSSList:index error2"));
        return;
    }
    // The browser is asked for the web page, not for the feed reader a "feed://" would call.
    const QString address = WebAddress::feedToHttpString(reader->address());
    // When m_siteAccess is set it replaces the call to SiteAccess; either way, false leads to the
    // alert.
    const bool opened = m_siteAccess ? m_siteAccess(address)
                                     : SiteAccess::siteAccessWithAddress(
                                           address, m_setup == nullptr ? QString() : m_setup->desigBrowser());
    if (!opened)
        MainWindowCommands::siteAccessErrorAlert(&m_window);
}

QString FeedListController::copyText(const std::optional<QString>& date, const std::optional<QString>& name,
                                     const QString& address) {
    // A missing date and an empty one both show the placeholder. A missing name becomes "-", but
    // an empty name stays empty.
    const QString shownDate = date && !date->isEmpty() ? *date : QStringLiteral("未読込");
    // Each arg call fills both places at once, so a "%1" inside a name or an address is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2").arg(
        QStringLiteral("%1 %2").arg(shownDate, name.value_or(QStringLiteral("-"))), address);
}

void FeedListController::actCopyRow() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is emptied before the row is looked up, so a copy without a feed leaves it
    // empty instead of keeping the older text.
    clipboard->clear();
    // Rows of a timer's temporary list are not feeds of the list.
    const std::shared_ptr<RSSReader> reader =
        m_list.hasTempReader() ? nullptr : m_list.feedAtIndex(selectedRow());
    if (!reader) {
        SystemLog::write(QStringLiteral("RSSList:index error3"));
        return;
    }
    clipboard->setText(copyText(reader->date(), reader->name(), reader->address()));
}

void FeedListController::actSaveURL() {
    const QString chosen =
        Dialogs::saveFile(&m_window, {Localization::localizedString("TitleSaveURL"),
                                      Localization::localizedString("Execute"),
                                      {},
                                      {fileFilter()},
                                      QStringLiteral("untitled.%1").arg(FeedListFile::kExtension)});
    if (chosen.isEmpty())
        return;
    // The stored feeds, also while a timer shows its own one.
    QStringList addresses;
    // Runs over feedCount() and feedAtIndex, not the shown rows, so what the table displays at the
    // moment does not affect the file.
    for (int i = 0; i < m_list.feedCount(); ++i)
        addresses.append(m_list.feedAtIndex(i)->address());
    const QString path = FeedListFile::withExtension(chosen);
    QString error;
    // A failed write is only logged, first in general and then with the path and the reason; no
    // alert is shown.
    if (!FeedListFile::write(path, addresses, &error)) {
        SystemLog::write(QStringLiteral("File save error."));
        SystemLog::write(QStringLiteral("actSaveURL: %1: %2").arg(path, error));
    }
}

void FeedListController::actLoadURL() {
    const QString chosen = Dialogs::openFile(&m_window, {Localization::localizedString("TitleLoadURL"),
                                                         Localization::localizedString("Execute"),
                                                         {},
                                                         {fileFilter()},
                                                         {}});
    if (chosen.isEmpty())
        return;
    const QString path = FeedListFile::withExtension(chosen);
    QString error;
    const std::optional<QStringList> addresses = FeedListFile::read(path, &error);
    // A file that cannot be read ends the command before the list is touched, so the feeds stay as
    // they were. A file that was read but holds no address is not an error.
    if (!addresses) {
        SystemLog::write(QStringLiteral("File read error."));
        SystemLog::write(QStringLiteral("actLoadURL: %1: %2").arg(path, error));
        return;
    }
    m_list.appendReadersWithAddresses(*addresses);
    m_list.renewRSSList();
}
