#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class StartupWindow;
}

// The small window shown while the partners start, with its busy indicator and the field that
// names each feed as its reader is made.
class StartupWindow : public QWidget {
    Q_OBJECT

public:
    explicit StartupWindow(QWidget* parent = nullptr);
    ~StartupWindow() override;

    QProgressBar* progressIndi() const;
    QLabel* accessField() const;
    bool isIndicatorRunning() const;

public slots:
    // Centred on the screen, in front.
    void showCentered();
    void startIndicator();
    void stopIndicator();
    // Start-up runs before the event loop turns, so the field is redrawn at once.
    void setAccessText(const QString& text);

private:
    std::unique_ptr<Ui::StartupWindow> m_ui;
};
