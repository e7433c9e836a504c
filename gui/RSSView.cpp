#include "gui/RSSView.h"

#include <QMouseEvent>
#include <QPainter>

RSSView::RSSView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RSSView::setImage(const QImage& image) {
    m_image = image;
    update();
}

void RSSView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The picture is drawn at its own size; what it does not cover stays the dark board colour.
    painter.fillRect(rect(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    if (!m_image.isNull())
        painter.drawImage(QPoint(0, 0), m_image);
}

void RSSView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
