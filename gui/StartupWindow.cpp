/*
 * Shows start-up progress through the form's bar and text field. The bar's range is the only
 * record of the busy state: 0 to 0 runs, 0 to 1 at value 0 rests, so isIndicatorRunning() needs no
 * flag of its own.
 */
#include "gui/StartupWindow.h"

#include <QScreen>
#include <QStyle>

#include "ui_StartupWindow.h"

StartupWindow::StartupWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::StartupWindow>()) {
    m_ui->setupUi(this);
    // Puts the bar at rest whatever range the form gave it.
    stopIndicator();
}

StartupWindow::~StartupWindow() = default;

QProgressBar* StartupWindow::progressIndi() const {
    return m_ui->progressIndi;
}

QLabel* StartupWindow::accessField() const {
    return m_ui->accessField;
}

bool StartupWindow::isIndicatorRunning() const {
    // A bar with an empty range is Qt's busy indicator.
    return m_ui->progressIndi->maximum() == 0 && m_ui->progressIndi->minimum() == 0;
}

void StartupWindow::showCentered() {
    // Must come first: the centring below works from size().
    adjustSize();
    if (QScreen* screen = this->screen())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void StartupWindow::startIndicator() {
    m_ui->progressIndi->setRange(0, 0);
}

void StartupWindow::stopIndicator() {
    m_ui->progressIndi->setRange(0, 1);
    m_ui->progressIndi->setValue(0);
}

void StartupWindow::setAccessText(const QString& text) {
    m_ui->accessField->setText(text);
    m_ui->accessField->repaint();
}
