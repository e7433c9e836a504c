#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

class QAction;
class QFrame;
class QTextBrowser;
class RSSView;

namespace Ui {
class LEDWindow;
}

// The virtual LED window: the LED view and, below it, the drawer with the current message's
// description. Like the main window it only shows and reports.
class LEDWindow : public QWidget {
    Q_OBJECT

public:
    explicit LEDWindow(QWidget* parent = nullptr);
    ~LEDWindow() override;

    RSSView* scrollView() const;
    QFrame* ledDrawer() const;
    QTextBrowser* ledDescView() const;
    bool isLedDrawerOpen() const;
    QAction* openMainWindowAction() const { return m_openMainWindow; }

    QByteArray windowGeometry() const;
    bool restoreWindowGeometry(const QByteArray& geometry);

public slots:
    void setImage(const QImage& image);
    void showDescription(const QString& text);
    // The text the view scrolls, as its accessible description.
    void setShownText(const QString& text);
    void setLedDrawerOpen(bool open);

signals:
    void scrollViewDoubleClicked();
    void ledDrawerToggled(bool open);
    // The window's context menu; with the main window hidden its menu bar is gone too.
    void openMainWindowRequested();
    // The title bar's close button; the window hides itself, the owner decides what else happens.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::LEDWindow> m_ui;
    QAction* m_openMainWindow = nullptr;
};
