#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <optional>

#include "platform/DefaultsStore.h"
#include "settings/TMRData.h"

class LogbookWriter;
class TimerActions;

// The weekly schedule: the list of timers, kept in the defaults store, and the minute timer that
// fires the timers matching the current minute, in list order.
//
// The minute timer is a precise single-shot timer armed for the next whole minute at every tick.
// A tick that comes a little early still falls in the minute handled last and is skipped, so a
// timer acts once in its minute. Everything runs on the main thread; the store, the actions and
// the logbook writer must outlive the object (the last two may be null: nothing is done).
class RSSTimer : public QObject {
    Q_OBJECT

public:
    static inline const QString TimerListKey = QStringLiteral("TimerList");
    static inline const QString UseRSSTimerKey = QStringLiteral("UseRSSTimer");
    static inline const QString TimerListColumnWidthsKey = QStringLiteral("TimerListColumnWidths");

    explicit RSSTimer(DefaultsStore& store = DefaultsStore::standard(), QObject* parent = nullptr);
    ~RSSTimer() override;

    // UseRSSTimer defaults to true; TimerList and the column widths have no default.
    static void registerDefaults(DefaultsStore& store);

    void setControl(TimerActions* control) { m_control = control; }
    void setMsgList(LogbookWriter* msgList) { m_msgList = msgList; }

    // Start-up: the schedule switch and the timers from the store; the minute timer when on.
    void awakeFromNibx();

    bool useTimer() const { return m_useTimer; }
    // Starts or stops the minute timer, stores UseRSSTimer and flushes.
    void setUseTimer(bool useTimer);

    void startRSSTimer();
    void stopRSSTimer();
    bool isTimerActive() const { return m_rssTimer.isActive(); }
    // Arms the minute timer for the next whole minute of the clock.
    void setNextMinuteFire();
    // Milliseconds from the clock's now to the next whole minute (1 to 60000).
    int msecsToNextMinute() const;

    // The minute tick.
    void timerHandle();

    // ---- the list ----
    int count() const { return static_cast<int>(m_timerList.size()); }
    const QList<TMRData>& timerList() const { return m_timerList; }
    std::optional<TMRData> timerAtIndex(int index) const;
    // Appends when row is outside the list (no selection), else inserts in front of row.
    void insertTimer(const TMRData& timer, int row);
    // False (nothing changed) when the row is outside the list.
    bool replaceTimerAtIndex(int row, const TMRData& timer);
    bool removeTimerAtIndex(int row);
    // The check box of a row: inverts its switch and saves; logs an index error outside the list.
    bool toggleValidateAtIndex(int row);
    // Moves one timer as the feed list moves a reader: dropped above row `to` of the list as it
    // was. Saves the list; the display is not stopped.
    void moveTimerFromIndex(int from, int to);

    void saveTimerList();
    void renewTableView();  // tells the table to reload
    void renewTimerList();  // renewTableView, then saveTimerList

    // The stored widths of the timer table's columns; empty when none are stored.
    QList<double> columnWidths() const;
    void setColumnWidths(const QList<double>& widths);

signals:
    // The list changed (rows added, removed, replaced or moved) or the table is to be reloaded.
    void timerListChanged();

private:
    void fire(const TMRData& timer);
    static qint64 minuteOf(qint64 msecsSinceEpoch);

    DefaultsStore& m_store;
    TimerActions* m_control = nullptr;
    LogbookWriter* m_msgList = nullptr;
    QList<TMRData> m_timerList;
    QTimer m_rssTimer;
    bool m_useTimer = true;
    qint64 m_lastMinute = -1;  // the minute the last acting tick handled
};
