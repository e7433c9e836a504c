/*
 * Carries out the main window's requests on the selected tab's table, on the window itself and on
 * the description drawer, and keeps the menu items enabled to match. The constructor wires the
 * window's signals to the slots, and control arrives through them. Copying and resizing first ask
 * which tab is selected: the feed tab is served by the feed list and a hook, the message tab by
 * the message view controller. The enabling rules sit in validateMenuItem, which menu refreshing
 * and the copy command share, so a shortcut and a menu click obey the same conditions.
 */
#include "gui/MainWindowCommands.h"

#include <QAction>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "feeds/RSSList.h"
#include "gui/Dialogs.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/MessageViewController.h"
#include "platform/Localization.h"

MainWindowCommands::MainWindowCommands(MainWindow& window, RSSList& rssList,
                                       MessageViewController& messageView, LEDWindow* ledWindow,
                                       QObject* parent)
    : QObject(parent),
      m_window(window),
      m_rssList(rssList),
      m_messageView(messageView),
      m_ledWindow(ledWindow) {
    connect(&window, &MainWindow::copyRowRequested, this, &MainWindowCommands::actCopyRow);
    connect(&window, &MainWindow::sizeBiggerRequested, this, &MainWindowCommands::actSizeBigger);
    connect(&window, &MainWindow::sizeSmallerRequested, this, &MainWindowCommands::actSizeSmaller);
    connect(&window, &MainWindow::sizeOriginalRequested, this, &MainWindowCommands::actSizeOriginal);
    connect(&window, &MainWindow::descriptionDrawerRequested, &messageView,
            &MessageViewController::actDescriptionDrawer);
    connect(&window, &MainWindow::openMainWindowRequested, this, &MainWindowCommands::actOpenMainWindow);
    connect(&window, &MainWindow::tabChanged, this, &MainWindowCommands::tabViewDidSelectTabViewItem);
    connect(&window, &MainWindow::menuAboutToShow, this, &MainWindowCommands::renewMenu);
    if (m_ledWindow)
        connect(m_ledWindow, &LEDWindow::openMainWindowRequested, this,
                &MainWindowCommands::actOpenMainWindow);
}

void MainWindowCommands::siteAccessErrorAlert(QWidget* parent) {
    Dialogs::runAlert(parent, {Localization::localizedString("OpenURLError"),
                               Localization::localizedString("OpenURLErrInfo"),
                               Localization::localizedString("Understand"),
                               {},
                               Dialogs::Kind::Warning});
}

// Rules are chosen by the action's object name, so renaming an action without changing the literal
// here drops its rule and leaves it enabled.
bool MainWindowCommands::validateMenuItem(QAction* item) const {
    if (item == nullptr)
        return false;
    const QString name = item->objectName();
    if (name == QStringLiteral("actCopyRow")) {
        const QString tab = m_window.selectedTabIdentifier();
        if (tab == MainWindow::ListIdentifier)
            return m_rssList.readerCount() > 0 &&
                   MessageViewController::selectedRow(m_window.rssListView()) >= 0;
        if (tab == MainWindow::MessageIdentifier) {
            // A table view has no model until one is set, so the pointer is tested before the row
            // count is asked for.
            const QAbstractItemModel* model = m_window.msgListView()->model();
            return model != nullptr && model->rowCount() > 0 &&
                   MessageViewController::selectedRow(m_window.msgListView()) >= 0;
        }
        return false;
    }
    if (name == QStringLiteral("actOpenMainWindow"))
        return !m_window.isVisible();
    if (name == QStringLiteral("actOpenLEDWindow"))
        return !isLEDWindowVisible();
    // The title names what the next click will do: a checked button offers closing, an unchecked
    // one opening. The item then falls through to enabled.
    if (name == QStringLiteral("actDescriptionDrawer")) {
        item->setText(m_window.descriptionButton()->isChecked()
                          ? Localization::localizedString("CloseDescriptionDrawer")
                          : Localization::localizedString("OpenDescriptionDrawer"));
    }
    return true;
}

void MainWindowCommands::renewMenu(QMenu* menu) {
    // MessageViewController enables the items of these two submenus itself. The rules here do not
    // know those items and would enable them all.
    if (menu == nullptr || menu == m_window.fontSubMenu() || menu == m_window.boarderSubMenu())
        return;
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator() && item->menu() == nullptr)
            item->setEnabled(validateMenuItem(item));
    }
}

void MainWindowCommands::actCopyRow() {
    // A shortcut can arrive while the menu's last validation is out of date.
    if (!validateMenuItem(m_window.menuAction(QStringLiteral("actCopyRow"))))
        return;
    const QString tab = m_window.selectedTabIdentifier();
    if (tab == MainWindow::ListIdentifier) {
        // Without the hook, copying a feed row does nothing.
        if (m_hooks.copyFeedRow)
            m_hooks.copyFeedRow();
    } else if (tab == MainWindow::MessageIdentifier) {
        m_messageView.actCopyRow();
    }
}

void MainWindowCommands::actSizeBigger() {
    changeSize(SizeChange::Bigger);
}
void MainWindowCommands::actSizeSmaller() {
    changeSize(SizeChange::Smaller);
}
void MainWindowCommands::actSizeOriginal() {
    changeSize(SizeChange::Original);
}

void MainWindowCommands::changeSize(SizeChange change) {
    // Original gets -1.0 as well, but both branches leave step unused in that case.
    const double step = change == SizeChange::Bigger ? 1.0 : -1.0;
    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString tab = m_window.selectedTabIdentifier();
    if (tab == MainWindow::ListIdentifier) {
        QTableView* view = m_window.rssListView();
        // One step is 4 pixels of row height and 2 points of text. From the original 17, Bigger
        // gives 21 and Smaller 13.
        const double height = change == SizeChange::Original
                                  ? OriginalRowHeight
                                  : view->verticalHeader()->defaultSectionSize() + 4.0 * step;
        QFont font = systemFont;
        if (change != SizeChange::Original) {
            // Starting from the list's own font keeps its family and style; Original replaces the
            // whole font with the system's.
            font = m_rssList.font();
            font.setPointSizeF(m_rssList.font().pointSizeF() + 2.0 * step);
        }
        m_rssList.setRowHeight(height);
        m_rssList.setFont(font);
        view->verticalHeader()->setDefaultSectionSize(qRound(height));
        view->viewport()->update();
    } else if (tab == MainWindow::MessageIdentifier) {
        const double height =
            change == SizeChange::Original ? OriginalRowHeight : m_messageView.rowHeight() + 4.0 * step;
        // The height is set before the font size, and both go through the controller, which stores
        // them and updates its table.
        m_messageView.setRowHeight(height);
        m_messageView.setFontSize(change == SizeChange::Original ? systemFont.pointSizeF()
                                                                 : m_messageView.fontSize() + 2.0 * step);
    }
}

void MainWindowCommands::actOpenMainWindow() {
    // Showing alone does not bring a window that is already visible to the front, so it is raised
    // and activated too.
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void MainWindowCommands::tabViewDidSelectTabViewItem(const QString& identifier) {
    if (identifier == MainWindow::MessageIdentifier) {
        // The button's checked state remembers the user's wish across tabs. Leaving the message
        // tab closes the drawer without touching the button here, and coming back reopens the
        // drawer if it is still checked.
        if (m_window.descriptionButton()->isChecked())
            m_window.setDescriptionDrawerOpen(true);
        m_window.setDescriptionButtonEnabled(true);
    } else {
        m_window.setDescriptionDrawerOpen(false);
        m_window.setDescriptionButtonEnabled(false);
    }
}

bool MainWindowCommands::isLEDWindowVisible() const {
    // The guarded pointer turns null when the LED window is destroyed, so the test covers that as
    // well as a window never given.
    return m_ledWindow && m_ledWindow->isVisible();
}
