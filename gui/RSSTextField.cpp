/*
 * Reports a left double click as a signal; other buttons keep QLabel's own handling.
 */
#include "gui/RSSTextField.h"

#include <QMouseEvent>

RSSTextField::RSSTextField(QWidget* parent) : QLabel(parent) {}

void RSSTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}
