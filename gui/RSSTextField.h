#pragma once

#include <QLabel>

// A text field of the message counter that turns a double click into doubleClicked().
class RSSTextField : public QLabel {
    Q_OBJECT

public:
    explicit RSSTextField(QWidget* parent = nullptr);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
