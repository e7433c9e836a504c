#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "messages/MessageList.h"

class LEDWindow;
class MainWindow;
class QAction;
class QMenu;
class QTableView;

// The message tab over the message list: the display-option controls and what they store, the
// font and border menus of the LED text, the description drawer, copying a message, the double
// clicks, and the table's row height, font size and column widths. Main thread only.
//
// What the display itself does belongs to the controller: it fills the hooks. The display state
// and the output are read from the message list's Control; without one the display counts as
// stopped and the output as the virtual LED.
class MessageViewController : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Alt + double click on a table row: stop a running display, make row (-1: none selected)
        // the next message and start the display again.
        std::function<void(int row)> restartDisplayAt;
        // Opens an address in the browser; answers whether it was opened. Unset: the chosen
        // browser of the preferences, else the desktop's default one.
        std::function<bool(const QString& address)> siteAccess;
    };

    // ledWindow may be null (no virtual LED window yet); it must outlive this object otherwise.
    MessageViewController(MainWindow& window, MessageList& list, LEDWindow* ledWindow = nullptr,
                          QObject* parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // The window side of the message list's start-up, after MessageList::awakeFromNibx and once the
    // table has its model: reopens the drawer, restores the table's widths, row height and font
    // size, and shows the stored options.
    void awakeFromNibx();

    // The row selected in view, or -1.
    static int selectedRow(const QTableView* view);

    // The controls follow the stored options; the access button and the description views follow
    // the selected row.
    void renewControls();

    // Fills the font submenu with the families that draw 漢 and checks the stored one.
    void createFontMenu();
    // Hands the stored border value on and checks the item at its position.
    void createBoarderMenu();
    bool validateMenuItem(QAction* item) const;
    // Enables the items of the font and border submenus.
    void renewMenuItems();
    QAction* lastFontItem() const { return m_lastFontItem; }
    QAction* lastBoarderItem() const { return m_lastBoarderItem; }

    // Applies a row height or font size to the table and stores it (the text size commands).
    void setRowHeight(double height);
    void setFontSize(double pointSize);
    double rowHeight() const;
    double fontSize() const { return m_list.fontSize(); }

    // Opens address, and tells the user when it could not be opened.
    void openSite(const QString& address);

public slots:
    void actDispLineCheck(bool on);
    void actDispDateCheck(bool on);
    void actDispNameCheck(bool on);
    void actDispDescCheck(bool on);
    void actUseMaxMsgCheck(bool on);
    void actDispEachRSSCheck(bool on);
    void actShowCalendarCheck(bool on);
    void actDispInfoCheck(bool on);
    void actMaxMessagesText();
    void actDispOrderMatrix(int row);

    void actFontItem(QAction* item);
    void actBoarderItem(QAction* item);

    void actCopyRow();
    void actDoubleClickListView(bool altHeld);
    void actDoubleClickRSSView();
    void actDescriptionDrawer();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void storeColumnWidths();
    bool isLEDWindowVisible() const;
    bool isOutputLED() const;
    bool useBitmapFont() const;

    MainWindow& m_window;
    MessageList& m_list;
    QPointer<LEDWindow> m_ledWindow;
    QTableView* m_view;
    Hooks m_hooks;
    QPointer<QAction> m_lastFontItem;
    QPointer<QAction> m_lastBoarderItem;
    bool m_restoringWidths = false;
    Qt::KeyboardModifiers m_doubleClickModifiers;
};
