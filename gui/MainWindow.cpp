/*
 * Builds the main window from one outer form plus one form per tab and turns presses, menu choices
 * and tab changes into signals. State comes back through the setters, which write straight to the
 * widgets, and the accessors hand out those same widgets, which the window keeps owning. Button
 * state and drawer state are separate: opening the drawer does not check its button, so the owner
 * sets both. The set...Model calls put a model on a table and then fit its columns.
 */
#include "gui/MainWindow.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIntValidator>

#include "platform/Localization.h"
#include "ui_ListTab.h"
#include "ui_MainWindow.h"
#include "ui_MessageTab.h"
#include "ui_SetupTab.h"
#include "ui_TimerTab.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui::MainWindow>()),
      m_listTab(std::make_unique<Ui::ListTab>()),
      m_messageTab(std::make_unique<Ui::MessageTab>()),
      m_timerTab(std::make_unique<Ui::TimerTab>()),
      m_setupTab(std::make_unique<Ui::SetupTab>()) {
    // The outer form comes first: it creates the four pages that the tab forms below are laid
    // into.
    m_ui->setupUi(this);
    // Each tab is a form of its own, so the feed list's and the timer list's buttons keep the
    // names their owners give them without clashing.
    m_listTab->setupUi(m_ui->list);
    m_messageTab->setupUi(m_ui->message);
    m_timerTab->setupUi(m_ui->timer);
    m_setupTab->setupUi(m_ui->setup);

    QButtonGroup* order = m_messageTab->dispOrderMatrix;
    // Without explicit ids QButtonGroup hands out negative ones of its own, and the order could
    // not be read as 0, 1 or 2.
    order->setId(m_messageTab->dispOrderOldRadio, 0);
    order->setId(m_messageTab->dispOrderNewRadio, 1);
    order->setId(m_messageTab->dispOrderRandomRadio, 2);
    // A negative maximum can be typed: the owner stores it as 0.
    m_messageTab->maxMessagesText->setValidator(new QIntValidator(-99999, 99999, this));
    m_setupTab->olderHours->setValidator(new QIntValidator(0, 99999, this));

    m_ui->descriptionDrawer->hide();
    m_ui->descriptionButton->setEnabled(false);

    connect(m_ui->startDispButton, &QPushButton::clicked, this, &MainWindow::startDispPressed);
    connect(m_ui->stopDispButton, &QPushButton::clicked, this, &MainWindow::stopDispPressed);
    connect(m_ui->getRSSButton, &QPushButton::clicked, this, &MainWindow::getRSSPressed);
    connect(m_ui->drawerButton, &QPushButton::clicked, this, &MainWindow::drawerButtonPressed);
    // clicked comes only from a press, while toggled also follows setChecked(). So the menu title
    // keeps up when the owner sets the button, and descriptionButtonPressed still means that the
    // user pressed it.
    connect(m_ui->descriptionButton, &QPushButton::clicked, this, &MainWindow::descriptionButtonPressed);
    connect(m_ui->descriptionButton, &QPushButton::toggled, this, &MainWindow::renewDescriptionTitle);
    // Connected after setupUi, so the tab selected while the form is built is not reported;
    // selectedTabIdentifier() answers for the initial one.
    connect(m_ui->mainTab, &QTabWidget::currentChanged, this,
            [this](int index) { emit tabChanged(m_ui->mainTab->widget(index)->objectName()); });
    connectMenus();
    // No toggle has happened yet, so the first title has to be set by hand.
    renewDescriptionTitle();
}

MainWindow::~MainWindow() = default;

// Runs once, from the constructor; a second run would double the connections and send every menu
// signal twice.
void MainWindow::connectMenus() {
    // Menu items that need no argument: each action is paired with the signal that passes it on,
    // so a new plain item takes one more row here.
    const std::pair<QAction*, void (MainWindow::*)()> plain[] = {
        {m_ui->actSaveURL, &MainWindow::saveURLRequested},
        {m_ui->actLoadURL, &MainWindow::loadURLRequested},
        {m_ui->actQuit, &MainWindow::quitRequested},
        {m_ui->actCopyRow, &MainWindow::copyRowRequested},
        {m_ui->actPreferences, &MainWindow::preferencesRequested},
        {m_ui->actSizeBigger, &MainWindow::sizeBiggerRequested},
        {m_ui->actSizeSmaller, &MainWindow::sizeSmallerRequested},
        {m_ui->actSizeOriginal, &MainWindow::sizeOriginalRequested},
        {m_ui->actDescriptionDrawer, &MainWindow::descriptionDrawerRequested},
        {m_ui->actOpenMainWindow, &MainWindow::openMainWindowRequested},
        {m_ui->actOpenLEDWindow, &MainWindow::openLEDWindowRequested},
        {m_ui->actAbout, &MainWindow::aboutRequested},
    };
    for (const auto& [action, signal] : plain)
        connect(action, &QAction::triggered, this, signal);
    // These two menus are connected as a whole, so items added to them later are reported too, and
    // the signal carries the chosen action.
    connect(m_ui->fontSubMenu, &QMenu::triggered, this, &MainWindow::fontItemTriggered);
    connect(m_ui->boarderSubMenu, &QMenu::triggered, this, &MainWindow::boarderItemTriggered);
    for (QMenu* menu : {m_ui->fileMenu, m_ui->editMenu, m_ui->viewMenu, m_ui->ledMenu, m_ui->helpMenu,
                        m_ui->textSizeMenu, m_ui->fontSubMenu, m_ui->boarderSubMenu})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { emit menuAboutToShow(menu); });
}

// The title follows the button's checked state, not the drawer: checked offers to close, unchecked
// offers to open.
void MainWindow::renewDescriptionTitle() {
    m_ui->actDescriptionDrawer->setText(m_ui->descriptionButton->isChecked()
                                            ? Localization::localizedString("CloseDescriptionDrawer")
                                            : Localization::localizedString("OpenDescriptionDrawer"));
}

QTabWidget* MainWindow::mainTab() const {
    return m_ui->mainTab;
}

// Compares object names page by page, so moving a tab does not matter. An unknown identifier gives
// null, which selectTab() and tabControl() both check for.
QWidget* MainWindow::tabPage(const QString& identifier) const {
    for (int i = 0; i < m_ui->mainTab->count(); ++i) {
        if (m_ui->mainTab->widget(i)->objectName() == identifier)
            return m_ui->mainTab->widget(i);
    }
    return nullptr;
}

QString MainWindow::selectedTabIdentifier() const {
    QWidget* page = m_ui->mainTab->currentWidget();
    return page == nullptr ? QString() : page->objectName();
}

QTableView* MainWindow::rssListView() const {
    return m_listTab->rssListView;
}
QTableView* MainWindow::msgListView() const {
    return m_messageTab->msgListView;
}
QTableView* MainWindow::timerView() const {
    return m_timerTab->timerView;
}
QLabel* MainWindow::statusText() const {
    return m_ui->statusText;
}
QProgressBar* MainWindow::statusInd() const {
    return m_ui->statusInd;
}
QPushButton* MainWindow::startDispButton() const {
    return m_ui->startDispButton;
}
QPushButton* MainWindow::stopDispButton() const {
    return m_ui->stopDispButton;
}
QPushButton* MainWindow::getRSSButton() const {
    return m_ui->getRSSButton;
}
QPushButton* MainWindow::drawerButton() const {
    return m_ui->drawerButton;
}
QPushButton* MainWindow::descriptionButton() const {
    return m_ui->descriptionButton;
}
RSSTextField* MainWindow::presentMsgText() const {
    return m_ui->presentMsgText;
}
RSSTextField* MainWindow::presentMsgMark() const {
    return m_ui->presentMsgMark;
}
QFrame* MainWindow::descriptionDrawer() const {
    return m_ui->descriptionDrawer;
}
QTextBrowser* MainWindow::descriptionView() const {
    return m_ui->descriptionView;
}
QButtonGroup* MainWindow::dispOrderMatrix() const {
    return m_messageTab->dispOrderMatrix;
}
QMenu* MainWindow::fontSubMenu() const {
    return m_ui->fontSubMenu;
}
QMenu* MainWindow::boarderSubMenu() const {
    return m_ui->boarderSubMenu;
}

// Searches all descendants of the window, by exact name and type; null when there is no such
// action.
QAction* MainWindow::menuAction(const QString& name) const {
    return findChild<QAction*>(name);
}

// isVisible() would also be false for an open drawer while the whole window is hidden, and
// setDescriptionDrawerOpen() would then misjudge the current state.
bool MainWindow::isDescriptionDrawerOpen() const {
    return !m_ui->descriptionDrawer->isHidden();
}

// Header sections exist only once the model is set, so the callers set it first. With 4 columns
// last is 3: columns 0 to 2 can be dragged and column 3 takes the remaining width. Without a
// model, or with a single column, the loop does nothing. Widths are fitted to the contents present
// at this moment; rows that arrive later do not refit them.
void MainWindow::fitColumns(QTableView* view) {
    QHeaderView* header = view->horizontalHeader();
    const int last = view->model() == nullptr ? 0 : view->model()->columnCount() - 1;
    for (int column = 0; column < last; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    header->setStretchLastSection(true);
    view->resizeColumnsToContents();
    view->verticalHeader()->hide();
}

// The view does not take ownership, so the caller keeps the model alive. Setting a model also
// gives the view a new selection model, so connections to the selection have to be made
// afterwards. The same holds for the two setters below.
void MainWindow::setFeedModel(QAbstractItemModel* model) {
    m_listTab->rssListView->setModel(model);
    fitColumns(m_listTab->rssListView);
}

void MainWindow::setMessageModel(QAbstractItemModel* model) {
    m_messageTab->msgListView->setModel(model);
    fitColumns(m_messageTab->msgListView);
}

void MainWindow::setTimerModel(QAbstractItemModel* model) {
    m_timerTab->timerView->setModel(model);
    fitColumns(m_timerTab->timerView);
}

QByteArray MainWindow::windowGeometry() const {
    return saveGeometry();
}

bool MainWindow::restoreWindowGeometry(const QByteArray& geometry) {
    return restoreGeometry(geometry);
}

void MainWindow::setStatusText(const QString& text) {
    m_ui->statusText->setText(text);
    // repaint() draws at once; update() would wait for the event loop, which does not run while a
    // read blocks the main thread. The progress calls below repaint for the same reason.
    m_ui->statusText->repaint();
}

// A maximum of 0 makes the range 0 to 0, which QProgressBar shows as a busy indicator instead of a
// share done.
void MainWindow::startReadProgress(int maximum) {
    m_ui->statusInd->setRange(0, maximum);
    m_ui->statusInd->setValue(0);
    m_ui->statusInd->repaint();
}

// QProgressBar ignores a value outside the range: after startReadProgress(5), a 6 leaves the bar
// as it was.
void MainWindow::setReadProgressValue(int value) {
    m_ui->statusInd->setValue(value);
    m_ui->statusInd->repaint();
}

// reset() clears the shown progress but keeps the range, which stays until the next
// startReadProgress().
void MainWindow::stopReadProgress() {
    m_ui->statusInd->reset();
    m_ui->statusInd->repaint();
}

void MainWindow::setDisplayButtonsEnabled(bool startEnabled, bool stopEnabled) {
    m_ui->startDispButton->setEnabled(startEnabled);
    m_ui->stopDispButton->setEnabled(stopEnabled);
}

void MainWindow::setGetRSSButtonEnabled(bool enabled) {
    m_ui->getRSSButton->setEnabled(enabled);
}

void MainWindow::setCounterText(const QString& text) {
    m_ui->presentMsgText->setText(text);
}

void MainWindow::showDescription(const QString& text) {
    m_ui->descriptionView->setPlainText(text);
}

void MainWindow::selectTab(const QString& identifier) {
    if (QWidget* page = tabPage(identifier))
        m_ui->mainTab->setCurrentWidget(page);
}

// Calling it with the current state does nothing, so descriptionDrawerToggled reports real changes
// only and a slot may safely call back in here.
void MainWindow::setDescriptionDrawerOpen(bool open) {
    if (open == isDescriptionDrawerOpen())
        return;
    m_ui->descriptionDrawer->setVisible(open);
    emit descriptionDrawerToggled(open);
}

// setChecked() emits toggled but not clicked: the menu title is renewed, yet no
// descriptionButtonPressed goes out to the owner.
void MainWindow::setDescriptionButtonState(bool on) {
    m_ui->descriptionButton->setChecked(on);
}

void MainWindow::setDescriptionButtonEnabled(bool enabled) {
    m_ui->descriptionButton->setEnabled(enabled);
}

// Likewise sends no drawerButtonPressed, so the owner can mirror the drawer's state without
// triggering its own handler.
void MainWindow::setDrawerButtonState(bool on) {
    m_ui->drawerButton->setChecked(on);
}

// The window is hidden only after this handler returns, so a directly connected slot still finds
// it visible.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closeRequested();
}
