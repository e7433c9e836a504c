/*
 * Shows a picture in the LED view and a description text in a drawer below it. Picture, texts and
 * drawer state are pushed in through setters; double clicks, the context menu item, drawer changes
 * and closing go out as signals. setImage and setShownText are separate calls, so the caller keeps
 * picture and text in step.
 */
#include "gui/LEDWindow.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>

#include "gui/RSSView.h"
#include "platform/Localization.h"
#include "ui_LEDWindow.h"

LEDWindow::LEDWindow(QWidget* parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::LEDWindow>()) {
    m_ui->setupUi(this);
    m_ui->ledDrawer->hide();
    // The window is as tall as what it shows: it shrinks again when the drawer closes.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ui->scrollView, &RSSView::doubleClicked, this, &LEDWindow::scrollViewDoubleClicked);
    m_openMainWindow = new QAction(Localization::localizedString("ShowMainWindow"), this);
    m_openMainWindow->setObjectName(QStringLiteral("actOpenMainWindow"));
    addAction(m_openMainWindow);
    // This policy builds the context menu from the widget's own action list, which is why the
    // action is added to the window above.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_openMainWindow, &QAction::triggered, this, &LEDWindow::openMainWindowRequested);
}

LEDWindow::~LEDWindow() = default;

RSSView* LEDWindow::scrollView() const {
    return m_ui->scrollView;
}

QFrame* LEDWindow::ledDrawer() const {
    return m_ui->ledDrawer;
}

QTextBrowser* LEDWindow::ledDescView() const {
    return m_ui->ledDescView;
}

// Asks isHidden() because isVisible() is also false for an open drawer while the window itself is
// hidden.
bool LEDWindow::isLedDrawerOpen() const {
    return !m_ui->ledDrawer->isHidden();
}

QByteArray LEDWindow::windowGeometry() const {
    return saveGeometry();
}

bool LEDWindow::restoreWindowGeometry(const QByteArray& geometry) {
    return restoreGeometry(geometry);
}

void LEDWindow::setImage(const QImage& image) {
    m_ui->scrollView->setImage(image);
}

void LEDWindow::setShownText(const QString& text) {
    // The picture is dots; a screen reader reads the text behind them.
    RSSView* view = m_ui->scrollView;
    view->setAccessibleDescription(text);
    QAccessibleEvent event(view, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void LEDWindow::showDescription(const QString& text) {
    m_ui->ledDescView->setPlainText(text);
}

// The signal goes out only on a real change, so a control wired both ways to the drawer cannot
// loop.
void LEDWindow::setLedDrawerOpen(bool open) {
    if (open == isLedDrawerOpen())
        return;
    m_ui->ledDrawer->setVisible(open);
    emit ledDrawerToggled(open);
}

void LEDWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closeRequested();
}
