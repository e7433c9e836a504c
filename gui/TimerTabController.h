#pragma once

#include <QObject>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <functional>

class MainWindow;
class QCheckBox;
class QMimeData;
class QPushButton;
class RSSTimer;
class RSSTimerModel;
class TimerDragModel;
class TimerPanel;

// The timer tab of the main window over the schedule: the table with its check boxes, the
// schedule switch, add, edit and delete, the timer dialog, reordering by drag and the stored
// column widths. The schedule must outlive it; so should the window, else nothing more is shown.
class TimerTabController : public QObject {
    Q_OBJECT

public:
    enum DialogMode : int { CreateMode = 0, EditMode = 1 };

    TimerTabController(MainWindow& window, RSSTimer& timer, QObject* parent = nullptr);
    ~TimerTabController() override;

    // The table's start-up, after the schedule's own: stored column widths, then the controls.
    void awakeFromNibx();

    TimerPanel* timerPanel() const { return m_panel; }
    int dialogMode() const { return m_dialogMode; }
    int selectedRow() const;  // -1 when no row is selected

    void renewControls();
    void timerDialog();
    bool deleteTimerAlert();

    // Drags. A drag is a move only when it comes from this table and its payload is a row index
    // in range; anything else comes from outside and is refused.
    int dragSourceRow(const QObject* source, const QMimeData* data) const;  // -1: not a move
    bool validateDrop(const QObject* source, const QMimeData* data, int row) const;
    // Moves the dragged timer in front of `row` (the row count: to the end).
    bool acceptDrop(const QObject* source, const QMimeData* data, int row);

public slots:
    void actUseTimerCheck();
    void actCreateTimer();
    void actEditTimer();
    void actDoubleClickTimerView();
    void actEditExecute();
    void actEditCancel();
    void actDeleteTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumnWidths();  // the stored ones, else widths that fit any timer's texts
    void fitColumnsToTexts();
    void storeColumnWidths();
    void selectRow(int row);
    // A change of the list by this tab; `remap` follows the edited timer to its new row (-1: gone).
    void changeList(const std::function<void()>& change, const std::function<int(int)>& remap);

    RSSTimer& m_timer;
    QPointer<QTableView> m_view;
    QCheckBox* m_useTimerCheck;
    QPushButton* m_createButton;
    QPushButton* m_editButton;
    QPushButton* m_deleteButton;
    RSSTimerModel* m_model;
    TimerDragModel* m_dragModel;
    QPointer<TimerPanel> m_panel;  // a window of its own, but a child of the main window
    int m_dialogMode = CreateMode;
    // The row of the timer the dialog edits: the dialog is not modal, so the selection may have
    // moved on and the list changed meanwhile. Valid while m_editListVersion is current.
    int m_editRow = -1;
    quint64 m_editListVersion = 0;
    quint64 m_listVersion = 0;
    bool m_awake = false;
    bool m_restoringWidths = false;
    // A drag of a column edge resizes it pixel by pixel; the store is written once it rests.
    QTimer m_storeWidthsTimer;
    const QObject* m_dragSource = nullptr;  // of the drag over the table now
};
