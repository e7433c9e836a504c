#pragma once

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class AddressPanel;
class MainWindow;
class QMimeData;
class QPoint;
class QPushButton;
class QTimer;
class QTableView;
class RSSList;
class Setup;

// The "list" tab: the address dialog, delete, the check-box header, drag and drop, export and
// import of the feed list, double click and copy, all over the window's feed table and the
// RSSList. The table's model must be set before this is built. Export and import answer the
// window's File menu; copy is left to whoever forwards the Edit menu by tab.
class FeedListController : public QObject {
    Q_OBJECT

public:
    // Opens an address in a browser and answers whether it did.
    using SiteAccessHook = std::function<bool(const QString& address)>;

    // Where a drop lands: above row `row` (row == count: below the last one), or onto it.
    struct DropTarget {
        int row = -1;
        bool onRow = false;
    };

    // setup, when given, names the browser the preferences chose; it must outlive this object.
    FeedListController(MainWindow& window, RSSList& list, const Setup* setup = nullptr,
                       QObject* parent = nullptr);
    ~FeedListController() override;

    // Until set: the preferences' browser, else the desktop's default one. When it answers
    // false the site error alert shows.
    void setSiteAccess(SiteAccessHook open) { m_siteAccess = std::move(open); }

    AddressPanel* addressPanel() const { return m_addressPanel; }
    int addressMode() const { return m_addressMode; }
    // The selected row of the feed table, -1 when none.
    int selectedRow() const;

    // The drop as the table sees it. The source is the drag's source widget: only a drag from
    // this very table whose text is one of its row numbers is a move; anything else is a drop
    // from outside, which must carry a web address or a link file that holds one.
    Qt::DropAction validateDrop(const QMimeData* data, const QObject* source, DropTarget target) const;
    bool acceptDrop(const QMimeData* data, const QObject* source, DropTarget target);
    // Where a drop at pos (viewport coordinates) lands.
    DropTarget dropTargetAt(const QPoint& pos) const;

    // "date name address" of a feed, "未読込" standing for a date never read.
    static QString copyText(const std::optional<QString>& date, const std::optional<QString>& name,
                            const QString& address);

public slots:
    void actCreateRSSURL();
    void actEditRSSURL();
    void addressDialog(const QString& address);
    void actAddressExec();
    void actAddressCancel();
    void actDeleteRSSURL();
    bool deleteRSSURLAlert();
    void actDoubleClickListView();
    void actCopyRow();
    void actSaveURL();
    void actLoadURL();
    // Inverts every feed's switch, each on its own.
    void toggleAllValidate();
    void renewControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a drag offers: a row to move, or an address from outside (empty: nothing usable).
    struct DragContent {
        int moveFrom = -1;
        QString address;
    };
    DragContent readDrag(const QMimeData* data, const QObject* source) const;
    Qt::DropAction actionFor(const DragContent& content, DropTarget target) const;
    bool dropContent(const DragContent& content, DropTarget target);
    void showDropIndicator(std::optional<DropTarget> target);
    // Scrolls while a drag waits near the top or bottom edge, so rows out of sight can be reached.
    void followDragEdge(const QPoint& pos);
    void scrollDragEdge();
    void headerClicked(int section);
    // RSSRowHeight and RSSListColumnWidths onto the table; widths the user drags are stored.
    void applyTableSettings();
    QList<double> columnWidths() const;
    void selectRow(int row);

    MainWindow& m_window;
    RSSList& m_list;
    QTableView* m_view;
    QPushButton* m_createButton;
    QPushButton* m_editButton;
    QPushButton* m_deleteButton;
    QPushButton* m_accessButton;
    QPointer<AddressPanel> m_addressPanel;
    QPointer<QFrame> m_dropIndicator;
    QTimer* m_edgeScroll;
    int m_edgeDirection = 0;  // -1 up, 1 down, 0 not at an edge
    QList<double> m_widthsAtPress;
    int m_addressMode = 1;
    const Setup* m_setup;
    SiteAccessHook m_siteAccess;
    // Read once when a drag enters: a link file is not read again on every mouse move.
    const QMimeData* m_dragData = nullptr;
    DragContent m_dragContent;
};
