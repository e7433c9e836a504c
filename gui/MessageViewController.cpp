/*
 * Connects the message tab's controls, table and submenus to the message list, which holds the
 * options and the messages. A user's action arrives as a signal, and a slot hands the new value to
 * the list; renewControls goes the other way and shows the stored values. The constructor makes
 * the connections, and awakeFromNibx, which needs the table's model, restores the saved layout.
 * Row lookups go through selectedRow and are checked against the current message list before a
 * message is read. The font and border submenus share one set of enabling rules, based on the
 * output and the bitmap font setting.
 */
#include "gui/MessageViewController.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>

#include "app/SiteAccess.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/MainWindowCommands.h"
#include "gui/RSSTextField.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

namespace {

const QString kMessageTab = MainWindow::MessageIdentifier;
constexpr char32_t kKanji = U'漢';
constexpr double kMenuFontSize = 16.0;

// Families whose own glyphs include 漢. The writing systems rule out a family that only borrows
// the glyph through fallback; inFont then asks the font itself.
bool coversKanji(const QString& family) {
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    const bool han =
        systems.contains(QFontDatabase::Japanese) || systems.contains(QFontDatabase::SimplifiedChinese) ||
        systems.contains(QFontDatabase::TraditionalChinese) || systems.contains(QFontDatabase::Korean);
    if (!han)
        return false;
    QFont font(family);
    font.setPointSizeF(kMenuFontSize);
    return QFontMetrics(font).inFontUcs4(kKanji);
}

}  // namespace

MessageViewController::MessageViewController(MainWindow& window, MessageList& list, LEDWindow* ledWindow,
                                             QObject* parent)
    : QObject(parent), m_window(window), m_list(list), m_ledWindow(ledWindow), m_view(window.msgListView()) {
    // Pairs a box's object name with its slot. A new option needs a line here, a slot, and a line
    // in renewControls to show the stored state.
    const std::pair<const char*, void (MessageViewController::*)(bool)> checks[] = {
        {"dispLineCheck", &MessageViewController::actDispLineCheck},
        {"dispDateCheck", &MessageViewController::actDispDateCheck},
        {"dispNameCheck", &MessageViewController::actDispNameCheck},
        {"dispDescCheck", &MessageViewController::actDispDescCheck},
        {"useMaxMsgCheck", &MessageViewController::actUseMaxMsgCheck},
        {"dispEachRSSCheck", &MessageViewController::actDispEachRSSCheck},
        {"showCalendarCheck", &MessageViewController::actShowCalendarCheck},
        {"dispInfoCheck", &MessageViewController::actDispInfoCheck},
    };
    // clicked, not toggled: renewControls sets the boxes and must not store them again.
    for (const auto& [name, action] : checks) {
        // A box that the tab does not have is skipped.
        if (auto* box = window.tabControl<QCheckBox>(kMessageTab, QString::fromLatin1(name)))
            connect(box, &QCheckBox::clicked, this, action);
    }
    // editingFinished comes with Return or when the field loses focus, so a number is not stored
    // digit by digit.
    if (auto* field = window.tabControl<QLineEdit>(kMessageTab, QStringLiteral("maxMessagesText")))
        connect(field, &QLineEdit::editingFinished, this, &MessageViewController::actMaxMessagesText);
    // The button's id is stored as the display order, and renewControls finds the button by that
    // same number, so the ids must equal the order values.
    connect(window.dispOrderMatrix(), &QButtonGroup::idClicked, this,
            &MessageViewController::actDispOrderMatrix);
    if (auto* access = window.tabControl<QPushButton>(kMessageTab, QStringLiteral("accessButton"))) {
        connect(access, &QPushButton::clicked, this, [this] {
            // Row and list are fetched at the click, because the messages may have changed since
            // the button was enabled. A message without a link passes an empty address on.
            const int row = selectedRow(m_view);
            const MessageList::ListPtr messages = m_list.msgList();
            if (messages && row >= 0 && row < messages->size())
                openSite(messages->at(row).link.value_or(QString()));
        });
    }

    connect(&window, &MainWindow::fontItemTriggered, this, &MessageViewController::actFontItem);
    connect(&window, &MainWindow::boarderItemTriggered, this, &MessageViewController::actBoarderItem);
    connect(&window, &MainWindow::descriptionButtonPressed, this,
            &MessageViewController::actDescriptionDrawer);
    // MainWindowCommands::renewMenu passes over these two submenus on the same signal, so they are
    // brought up to date here, just before they open.
    connect(&window, &MainWindow::menuAboutToShow, this, [this](QMenu* menu) {
        if (menu == m_window.fontSubMenu() || menu == m_window.boarderSubMenu())
            renewMenuItems();
    });

    // The modifiers of the double click itself: the application's idea of the keys held is not
    // kept up to date for every way a click arrives.
    m_view->viewport()->installEventFilter(this);
    // The event filter runs before the view handles the event, so the modifiers stored by then
    // belong to the double click being reported.
    connect(m_view, &QTableView::doubleClicked, this,
            [this] { actDoubleClickListView(m_doubleClickModifiers.testFlag(Qt::AltModifier)); });
    for (RSSTextField* field : {window.presentMsgText(), window.presentMsgMark()})
        connect(field, &RSSTextField::doubleClicked, this, &MessageViewController::actDoubleClickRSSView);
    if (m_ledWindow)
        connect(m_ledWindow, &LEDWindow::scrollViewDoubleClicked, this,
                &MessageViewController::actDoubleClickRSSView);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        // The stretched last column follows the window: storing (and syncing) the whole store at
        // every step of a window resize blocked the window for tens of milliseconds each time.
        const QHeaderView* header = m_view->horizontalHeader();
        // Widths being restored are not stored either: the first resize would otherwise overwrite
        // the saved list with one restored width and the old sizes of the other columns.
        if (!m_restoringWidths && !(header->stretchLastSection() && section == header->count() - 1))
            storeColumnWidths();
    });
}

// The current index and the selection can differ. If row 3 is deselected with Ctrl while row 5
// stays selected, row 3 can still be current; it fails the isSelected test and 5 is returned.
int MessageViewController::selectedRow(const QTableView* view) {
    // A view gets its selection model together with its model, so null here means a table that is
    // not filled yet and counts as no selection.
    const QItemSelectionModel* selection = view == nullptr ? nullptr : view->selectionModel();
    if (selection == nullptr || !selection->hasSelection())
        return -1;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current.row();
    return selection->selectedIndexes().first().row();
}

void MessageViewController::awakeFromNibx() {
    // actDescriptionDrawer toggles, so this opens the drawer on the condition that it is still
    // closed at this point of the start-up.
    if (m_list.descButtonState() == 1)
        actDescriptionDrawer();
    m_window.descriptionView()->clear();
    if (m_ledWindow)
        m_ledWindow->ledDescView()->clear();

    const QList<double> widths = m_list.columnWidths();
    QHeaderView* header = m_view->horizontalHeader();
    m_restoringWidths = true;
    // Stops at the shorter of the two lists. With three stored widths and five columns, the last
    // two columns keep the size they have.
    for (int column = 0; column < widths.size() && column < header->count(); ++column)
        header->resizeSection(column, qRound(widths[column]));
    m_restoringWidths = false;

    // Without this the header takes its minimum from the style, which can be taller than a small
    // stored row height.
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->verticalHeader()->setDefaultSectionSize(qRound(m_list.rowHeight()));
    // Needs the table's model to be set. The unique connection lets this method run twice without
    // renewControls being called twice for one change; a model set later brings a new selection
    // model that this connection does not follow.
    if (m_view->selectionModel() != nullptr)
        connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &MessageViewController::renewControls, Qt::UniqueConnection);
    renewControls();
    m_list.renewTableView();
}

// Runs at start-up and after a change of selection. Setting boxes and text from code raises
// neither clicked nor editingFinished, so nothing shown here is stored again.
void MessageViewController::renewControls() {
    const auto check = [this](const char* name, bool on) {
        if (auto* box = m_window.tabControl<QCheckBox>(kMessageTab, QString::fromLatin1(name)))
            box->setChecked(on);
    };
    check("dispLineCheck", m_list.isDispLine());
    check("dispDateCheck", m_list.isDispDate());
    check("dispNameCheck", m_list.isDispName());
    check("dispDescCheck", m_list.isDispDesc());
    // A maximum of 0 means none and is shown as an empty field.
    if (auto* field = m_window.tabControl<QLineEdit>(kMessageTab, QStringLiteral("maxMessagesText")))
        field->setText(m_list.maxMessages() > 0 ? QString::number(m_list.maxMessages()) : QString());
    check("useMaxMsgCheck", m_list.useMaxMsg());
    // button() answers null for an id that no button has; the group then keeps its present choice.
    if (QAbstractButton* order = m_window.dispOrderMatrix()->button(m_list.dispOrder()))
        order->setChecked(true);
    check("dispEachRSSCheck", m_list.dispEachRSS());
    // Random order disables grouping by feed, but the box keeps its check mark, so the choice is
    // back when another order is picked.
    if (auto* grouping = m_window.tabControl<QCheckBox>(kMessageTab, QStringLiteral("dispEachRSSCheck")))
        grouping->setEnabled(m_list.dispOrder() != MessageList::RandomOrder);
    check("showCalendarCheck", m_list.showCalendar());
    check("dispInfoCheck", m_list.dispInfo());

    const int row = selectedRow(m_view);
    const MessageList::ListPtr messages = m_list.msgList();
    const bool inList = messages && row >= 0 && row < messages->size();
    // With no usable row the description views keep their last text, while the access button below
    // is disabled.
    if (inList) {
        const QString description = messages->at(row).description.value_or(QString());
        m_window.showDescription(description);
        if (m_ledWindow)
            m_ledWindow->showDescription(description);
    }
    if (auto* access = m_window.tabControl<QPushButton>(kMessageTab, QStringLiteral("accessButton")))
        access->setEnabled(inList);
}

// This slot and the seven after it pass the box's new state straight to the message list and
// change nothing else in the window.
void MessageViewController::actDispLineCheck(bool on) {
    m_list.setIsDispLine(on);
}
void MessageViewController::actDispDateCheck(bool on) {
    m_list.setIsDispDate(on);
}
void MessageViewController::actDispNameCheck(bool on) {
    m_list.setIsDispName(on);
}
void MessageViewController::actDispDescCheck(bool on) {
    m_list.setIsDispDesc(on);
}
void MessageViewController::actUseMaxMsgCheck(bool on) {
    m_list.setUseMaxMsg(on);
}
void MessageViewController::actDispEachRSSCheck(bool on) {
    m_list.setDispEachRSS(on);
}
void MessageViewController::actShowCalendarCheck(bool on) {
    m_list.setShowCalendar(on);
}
void MessageViewController::actDispInfoCheck(bool on) {
    m_list.setDispInfo(on);
}

void MessageViewController::actMaxMessagesText() {
    auto* field = m_window.tabControl<QLineEdit>(kMessageTab, QStringLiteral("maxMessagesText"));
    if (field == nullptr)
        return;
    // toInt gives 0 for an empty field and for text that is not a number, so both remove the
    // maximum. Spaces around a number are dropped: " 50 " stores 50.
    m_list.setMaxMessages(field->text().trimmed().toInt());
    // Show what was stored: a negative maximum became none.
    field->setText(m_list.maxMessages() > 0 ? QString::number(m_list.maxMessages()) : QString());
}

void MessageViewController::actDispOrderMatrix(int row) {
    m_list.setDispOrder(row);
    // The same rule as in renewControls, applied at once because choosing an order does not call
    // that method from here.
    if (auto* grouping = m_window.tabControl<QCheckBox>(kMessageTab, QStringLiteral("dispEachRSSCheck")))
        grouping->setEnabled(row != MessageList::RandomOrder);
}

void MessageViewController::createFontMenu() {
    const QString current = m_list.fontName();
    // Puts the stored name through the setter again, so the setter's other work, if it has some,
    // is also done when the menu is built.
    m_list.setFontName(current);
    QMenu* menu = m_window.fontSubMenu();
    // Clearing the menu deletes the actions it owns, so the remembered item is let go first.
    m_lastFontItem = nullptr;
    menu->clear();
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family) || !coversKanji(family))
            continue;
        // A single & in an action's text marks a shortcut letter and is not shown. "A&B" therefore
        // becomes "A&&B" for display, while the item's data keeps the plain family name for
        // comparing and storing.
        QAction* item = menu->addAction(QString(family).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(family);
        item->setCheckable(true);
        // When the stored family is not among the listed ones, no item is checked and the
        // remembered item stays null.
        if (family == current) {
            item->setChecked(true);
            m_lastFontItem = item;
        }
    }
    // New actions start enabled, so the rules are applied to them straight away.
    renewMenuItems();
}

void MessageViewController::actFontItem(QAction* item) {
    if (item == nullptr)
        return;
    // The check mark is moved by hand from the previous item to the new one.
    if (m_lastFontItem && m_lastFontItem != item)
        m_lastFontItem->setChecked(false);
    // Clicking a checkable item flips it, so choosing the family already in use would uncheck it.
    // Setting the mark again keeps the choice visible.
    item->setChecked(true);
    m_lastFontItem = item;
    QFont font(item->data().toString());
    font.setPointSizeF(kMenuFontSize);
    // Of this font just the family name is handed on; the size given above does not reach the
    // list.
    m_list.setFontName(font.family());
}

void MessageViewController::createBoarderMenu() {
    m_list.setFontBoarder(m_list.fontBoarder());
    const QList<QAction*> items = m_window.boarderSubMenu()->actions();
    for (QAction* item : items)
        item->setChecked(false);
    // Turns a border value into a menu position, the reverse of actBoarderItem: 8 gives 0 and 24
    // gives 2. The division drops the remainder, so 20 gives 1. A value of 0 gives -1, which
    // checks nothing.
    const int index = m_list.fontBoarder() / 8 - 1;
    m_lastBoarderItem = index >= 0 && index < items.size() ? items[index] : nullptr;
    if (m_lastBoarderItem)
        m_lastBoarderItem->setChecked(true);
    renewMenuItems();
}

void MessageViewController::actBoarderItem(QAction* item) {
    if (item == nullptr)
        return;
    // The item's tag counts in steps of 8, so tag 3 stores 24. createBoarderMenu finds that value
    // again at index 2, which holds as long as the submenu lists the tags 1, 2, 3 and so on in
    // order. An item without a tag stores 0.
    m_list.setFontBoarder(item->property("tag").toInt() * 8);
    if (m_lastBoarderItem && m_lastBoarderItem != item)
        m_lastBoarderItem->setChecked(false);
    item->setChecked(true);
    m_lastBoarderItem = item;
}

// The two submenus follow different rules. On the virtual output, fonts can be chosen and borders
// cannot. On the LED output with the bitmap font neither can, and on the LED output without it
// both can.
bool MessageViewController::validateMenuItem(QAction* item) const {
    if (item == nullptr)
        return false;
    if (m_window.fontSubMenu()->actions().contains(item))
        return !(isOutputLED() && useBitmapFont());
    if (m_window.boarderSubMenu()->actions().contains(item))
        return isOutputLED() && !useBitmapFont();
    return true;
}

// The answers depend on the output and on the preferences, which can change at other times, so
// this is repeated whenever one of the submenus is about to open.
void MessageViewController::renewMenuItems() {
    for (QMenu* menu : {m_window.fontSubMenu(), m_window.boarderSubMenu()}) {
        for (QAction* item : menu->actions())
            item->setEnabled(validateMenuItem(item));
    }
}

void MessageViewController::setRowHeight(double height) {
    m_list.setRowHeight(height);
    // Reads the height back from the list, so the table shows the value that was kept.
    m_view->verticalHeader()->setDefaultSectionSize(qRound(m_list.rowHeight()));
}

void MessageViewController::setFontSize(double pointSize) {
    // The model draws every cell at the stored size.
    m_list.setFontSize(pointSize);
    m_view->viewport()->update();
}

double MessageViewController::rowHeight() const {
    // Taken from the table and not from the store, so it is a whole number of pixels: a stored
    // 17.4 reads as 17, and one step up from there asks for 21.
    return m_view->verticalHeader()->defaultSectionSize();
}

// A hook, when set, replaces the normal way of opening completely. Otherwise the browser of the
// preferences is used, with an empty name when there is no Setup. The address is not checked here,
// so an empty one takes the same path.
void MessageViewController::openSite(const QString& address) {
    bool opened = false;
    if (m_hooks.siteAccess) {
        opened = m_hooks.siteAccess(address);
    } else {
        const Setup* setup = m_list.setup();
        opened =
            SiteAccess::siteAccessWithAddress(address, setup == nullptr ? QString() : setup->desigBrowser());
    }
    // The alert is modal and holds the caller until it is dismissed.
    if (!opened)
        MainWindowCommands::siteAccessErrorAlert(&m_window);
}

void MessageViewController::actCopyRow() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared before the row is checked, so a copy that fails leaves an empty clipboard and not
    // older text that could be pasted by mistake.
    clipboard->clear();
    const int row = selectedRow(m_view);
    const MessageList::ListPtr messages = m_list.msgList();
    if (!messages || row < 0 || row >= messages->size()) {
        SystemLog::write(QStringLiteral("actCopyRow: index error"));
        return;
    }
    const Message& message = messages->at(row);
    QString date = message.date.value_or(QString());
    // The placeholder says that the date and time are unknown, so the line still begins with a
    // date part.
    if (date.isEmpty())
        date = QStringLiteral("日時不明");
    // A message dated 10:15 with the headline Rain gives "10:15 Rain"; with the description Heavy
    // it gives "10:15 Rain＊＊＊Heavy".
    QString text = date + QLatin1Char(' ') + message.headline;
    const QString description = message.description.value_or(QString());
    if (!description.isEmpty())
        text += QStringLiteral("＊＊＊") + description;
    clipboard->setText(text);
}

void MessageViewController::actDoubleClickListView(bool altHeld) {
    const int row = selectedRow(m_view);
    // With Alt the row goes to the hook even when it is -1, which the hook has to accept. Without
    // a hook nothing happens; the site is not opened instead.
    if (altHeld) {
        if (m_hooks.restartDisplayAt)
            m_hooks.restartDisplayAt(row);
        return;
    }
    const MessageList::ListPtr messages = m_list.msgList();
    if (messages && row >= 0 && row < messages->size())
        openSite(messages->at(row).link.value_or(QString()));
}

// Opens the message on display, found by the list's message index, and not the row selected in the
// table. Both the preview fields and the LED window lead here.
void MessageViewController::actDoubleClickRSSView() {
    const MessageList::Control* control = m_list.control();
    // Any display state other than 1 ignores the double click, as does a missing Control.
    if (control == nullptr || control->dispRSSState() != 1)
        return;
    const int index = m_list.messageIndex();
    const MessageList::ListPtr messages = m_list.msgList();
    // The index and the list are read separately, so the index is checked against this list before
    // it is used.
    if (!messages || index < 0 || index >= messages->size()) {
        SystemLog::write(QStringLiteral("actDoubleClickRSSView: index error"));
        return;
    }
    openSite(messages->at(index).link.value_or(QString()));
}

void MessageViewController::actDescriptionDrawer() {
    bool open = false;
    // One command serves two drawers. A visible LED window gets the toggle; otherwise the main
    // window's own drawer does.
    if (isLEDWindowVisible()) {
        open = !m_ledWindow->isLedDrawerOpen();
        m_ledWindow->setLedDrawerOpen(open);
    } else {
        open = !m_window.isDescriptionDrawerOpen();
        m_window.setDescriptionDrawerOpen(open);
    }
    // Whichever drawer moved, its new state goes to the button and into the store, where
    // awakeFromNibx looks for 1 at the next start.
    m_window.setDescriptionButtonState(open);
    m_list.setDescButtonState(open ? 1 : 0);
}

bool MessageViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick)
        m_doubleClickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    // The event is passed on and not consumed, since the view needs it to report the double click.
    return QObject::eventFilter(watched, event);
}

// Sizes are listed by logical column, the same numbering awakeFromNibx restores them with, so
// moving columns on screen would not mix them up.
void MessageViewController::storeColumnWidths() {
    const QHeaderView* header = m_view->horizontalHeader();
    QList<double> widths;
    for (int column = 0; column < header->count(); ++column)
        widths.append(header->sectionSize(column));
    // Layout passes resize the stretched last column again and again to the same width.
    if (widths != m_list.columnWidths())
        m_list.setColumnWidths(widths);
}

bool MessageViewController::isLEDWindowVisible() const {
    return m_ledWindow && m_ledWindow->isVisible();
}

bool MessageViewController::isOutputLED() const {
    const MessageList::Control* control = m_list.control();
    return control != nullptr && control->isOutputLED();
}

bool MessageViewController::useBitmapFont() const {
    const Setup* setup = m_list.setup();
    // Without a Setup the bitmap font counts as off, which leaves the font items enabled.
    return setup != nullptr && setup->useBitmapFont();
}
