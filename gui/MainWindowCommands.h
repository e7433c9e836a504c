#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class LEDWindow;
class MainWindow;
class MessageViewController;
class QAction;
class QMenu;
class QTableView;
class QWidget;
class RSSList;

// The main window's commands that act on the window and its tables: copy, the text size of the
// selected tab's table, bringing the main window forward, the description drawer following the
// tab, and the enabled states and titles of the menu items. The commands that start, stop or
// redirect the display are the controller's. Main thread only.
class MainWindowCommands : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Copies the selected feed row (the feed list's own copy).
        std::function<void()> copyFeedRow;
    };

    static constexpr double OriginalRowHeight = 17.0;

    // ledWindow may be null; it must outlive this object otherwise.
    MainWindowCommands(MainWindow& window, RSSList& rssList, MessageViewController& messageView,
                       LEDWindow* ledWindow = nullptr, QObject* parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Whether item is enabled; also gives the description item its title.
    bool validateMenuItem(QAction* item) const;
    // Validates every item of menu.
    void renewMenu(QMenu* menu);

    // The modal alert for an address that no browser opened.
    static void siteAccessErrorAlert(QWidget* parent);

public slots:
    void actCopyRow();
    void actSizeBigger();
    void actSizeSmaller();
    void actSizeOriginal();
    void actOpenMainWindow();
    // The description drawer and its button follow the tab.
    void tabViewDidSelectTabViewItem(const QString& identifier);

private:
    enum class SizeChange { Bigger, Smaller, Original };
    void changeSize(SizeChange change);
    bool isLEDWindowVisible() const;

    MainWindow& m_window;
    RSSList& m_rssList;
    MessageViewController& m_messageView;
    QPointer<LEDWindow> m_ledWindow;
    Hooks m_hooks;
};
