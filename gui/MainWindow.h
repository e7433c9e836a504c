#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

class QAbstractItemModel;
class QAction;
class QButtonGroup;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;
class RSSTextField;

namespace Ui {
class MainWindow;
class ListTab;
class MessageTab;
class TimerTab;
class SetupTab;
}  // namespace Ui

// The main window: the four tabs, the command buttons, the status line with its progress bar,
// the message counter, the description drawer and the menus. It only shows and reports: every
// press and menu choice becomes a signal, and whoever drives the window decides what happens.
// Controls without an accessor here are found by object name inside their tab (tabPage()).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Tab identifiers, which are also the object names of the tab pages.
    static inline const QString ListIdentifier = QStringLiteral("list");
    static inline const QString MessageIdentifier = QStringLiteral("message");
    static inline const QString TimerIdentifier = QStringLiteral("timer");
    static inline const QString SetupIdentifier = QStringLiteral("setup");

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* mainTab() const;
    QWidget* tabPage(const QString& identifier) const;
    QString selectedTabIdentifier() const;
    // A control of one tab by object name; null when the tab has none of that name and type.
    template <class T>
    T* tabControl(const QString& identifier, const QString& name) const {
        QWidget* page = tabPage(identifier);
        return page == nullptr ? nullptr : page->findChild<T*>(name);
    }

    QTableView* rssListView() const;
    QTableView* msgListView() const;
    QTableView* timerView() const;
    QLabel* statusText() const;
    QProgressBar* statusInd() const;
    QPushButton* startDispButton() const;
    QPushButton* stopDispButton() const;
    QPushButton* getRSSButton() const;
    QPushButton* drawerButton() const;
    QPushButton* descriptionButton() const;
    RSSTextField* presentMsgText() const;
    RSSTextField* presentMsgMark() const;
    QFrame* descriptionDrawer() const;
    QTextBrowser* descriptionView() const;
    // The order radio group of the message tab: ids 0 oldest first, 1 newest first, 2 random.
    QButtonGroup* dispOrderMatrix() const;
    QMenu* fontSubMenu() const;
    QMenu* boarderSubMenu() const;
    // A menu action by object name (actCopyRow, actSizeBigger, boarderItem9, ...).
    QAction* menuAction(const QString& name) const;

    bool isDescriptionDrawerOpen() const;

    // Sets the model and fits the columns: short columns to their contents, the last one stretches.
    void setFeedModel(QAbstractItemModel* model);
    void setMessageModel(QAbstractItemModel* model);
    void setTimerModel(QAbstractItemModel* model);

    // Where the owner keeps the window's place between runs; restoring answers false for data
    // that does not describe a geometry, and the window keeps its own.
    QByteArray windowGeometry() const;
    bool restoreWindowGeometry(const QByteArray& geometry);

public slots:
    // These run on the main thread. A read that blocks the main thread calls them directly and
    // sees the change at once; another thread posts them as queued calls.
    void setStatusText(const QString& text);
    void startReadProgress(int maximum);
    void setReadProgressValue(int value);
    void stopReadProgress();

    void setDisplayButtonsEnabled(bool startEnabled, bool stopEnabled);
    void setGetRSSButtonEnabled(bool enabled);
    void setCounterText(const QString& text);
    void showDescription(const QString& text);
    void selectTab(const QString& identifier);
    void setDescriptionDrawerOpen(bool open);
    void setDescriptionButtonState(bool on);
    void setDescriptionButtonEnabled(bool enabled);
    void setDrawerButtonState(bool on);

signals:
    void startDispPressed();
    void stopDispPressed();
    void getRSSPressed();
    void drawerButtonPressed();
    void descriptionButtonPressed();
    void tabChanged(const QString& identifier);
    void descriptionDrawerToggled(bool open);
    // The title bar's close button; the window hides itself, the owner decides what else happens.
    void closeRequested();
    // Before a menu opens, so the owner can enable its items.
    void menuAboutToShow(QMenu* menu);

    void saveURLRequested();
    void loadURLRequested();
    void quitRequested();
    void copyRowRequested();
    void preferencesRequested();
    void sizeBiggerRequested();
    void sizeSmallerRequested();
    void sizeOriginalRequested();
    void descriptionDrawerRequested();
    void openMainWindowRequested();
    void openLEDWindowRequested();
    void aboutRequested();
    // An item of the font or border submenu; a border item carries its tag as property "tag".
    void fontItemTriggered(QAction* item);
    void boarderItemTriggered(QAction* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectMenus();
    void renewDescriptionTitle();
    static void fitColumns(QTableView* view);

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<Ui::ListTab> m_listTab;
    std::unique_ptr<Ui::MessageTab> m_messageTab;
    std::unique_ptr<Ui::TimerTab> m_timerTab;
    std::unique_ptr<Ui::SetupTab> m_setupTab;
};
