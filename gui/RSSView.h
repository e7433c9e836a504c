#pragma once

#include <QImage>
#include <QWidget>

// The virtual LED view: shows the LED picture aligned to its left edge and turns a double click
// into doubleClicked(). Any other click is left to the plain widget.
class RSSView : public QWidget {
    Q_OBJECT

public:
    explicit RSSView(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }

public slots:
    // Main thread only; a worker hands its picture over with a queued call.
    void setImage(const QImage& image);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_image;
};
