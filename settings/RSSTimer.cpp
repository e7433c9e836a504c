/*
 * Keeps a list of timers in step with the defaults store and acts on those that match the current
 * local minute. awakeFromNibx loads the list and arms a single-shot timer; each timeout reaches
 * timerHandle, which re-arms it and passes the matching timers to fire. Edits to the list go
 * through index checks and are then saved whole.
 */
#include "settings/RSSTimer.h"

#include <QVariantList>

#include "core/LogbookWriter.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "settings/TimerActions.h"

namespace {
constexpr qint64 msecsPerMinute = 60 * 1000;
}

RSSTimer::RSSTimer(DefaultsStore& store, QObject* parent) : QObject(parent), m_store(store) {
    registerDefaults(m_store);
    m_rssTimer.setSingleShot(true);
    m_rssTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_rssTimer, &QTimer::timeout, this, &RSSTimer::timerHandle);
}

RSSTimer::~RSSTimer() = default;

void RSSTimer::registerDefaults(DefaultsStore& store) {
    store.registerDefaults(DefaultsRecord{{UseRSSTimerKey, true}});
}

void RSSTimer::awakeFromNibx() {
    // Set directly rather than through setUseTimer, so loading writes nothing back. Entries
    // skipped below stay in the store until the next saveTimerList replaces the stored list.
    m_useTimer = m_store.boolForKey(UseRSSTimerKey);
    QList<TMRData> timers;
    const QVariant stored = m_store.object(TimerListKey);
    for (const QVariant& entry : stored.toList()) {
        if (isRecord(entry)) {
            const TMRData timer = TMRData::fromRecord(toRecord(entry));
            // Kept, it would sit in the table and never fire; the line tells the user which one.
            if (timer.fireTime() < 0 || timer.fireTime() >= 24 * 60) {
                SystemLog::write(
                    QStringLiteral("RSSTimer::awakeFromNibx: a stored timer at minute %1 is not a "
                                   "time of day, ignored")
                        .arg(timer.fireTime()));
                continue;
            }
            timers.append(timer);
        } else
            SystemLog::write(
                QStringLiteral("RSSTimer::awakeFromNibx: a stored timer is not a record, skipped"));
    }
    m_timerList = timers;
    renewTableView();
    if (m_useTimer)
        startRSSTimer();
}

void RSSTimer::setUseTimer(bool useTimer) {
    m_useTimer = useTimer;
    if (useTimer)
        startRSSTimer();
    else
        stopRSSTimer();
    m_store.setBool(UseRSSTimerKey, useTimer);
}

void RSSTimer::startRSSTimer() {
    setNextMinuteFire();
}

void RSSTimer::stopRSSTimer() {
    m_rssTimer.stop();
}

// Rounds down for times before 1970 too: -1 gives -1, where plain division would give 0, and
// -60000 also gives -1.
qint64 RSSTimer::minuteOf(qint64 msecs) {
    return msecs >= 0 ? msecs / msecsPerMinute : (msecs - msecsPerMinute + 1) / msecsPerMinute;
}

int RSSTimer::msecsToNextMinute() const {
    // Time zones are whole minutes away from UTC, so local minutes turn with UTC ones.
    const qint64 msecs = Clock::nowUtc().toMSecsSinceEpoch();
    // At 125000 ms the minute is 2 and 5000 ms of it are gone, leaving 55000. Exactly on a minute
    // the result is 60000, not 0, so the timer does not fire again at once.
    return static_cast<int>(msecsPerMinute - (msecs - minuteOf(msecs) * msecsPerMinute));
}

void RSSTimer::setNextMinuteFire() {
    m_rssTimer.start(msecsToNextMinute());
}

void RSSTimer::timerHandle() {
    // Armed before any action runs, so the chain of ticks goes on whichever return is taken below.
    setNextMinuteFire();
    if (!m_useTimer)
        return;
    const QDateTime now = Clock::nowUtc();
    const qint64 minute = minuteOf(now.toMSecsSinceEpoch());
    if (minute == m_lastMinute)
        return;
    // Set before the timers act, so a tick that arrives while an action is processing events does
    // not fire the same minute again. Minutes that passed without a tick are not made up.
    m_lastMinute = minute;

    const QDateTime local = now.toLocalTime();
    // A copy: a read run from here may let the user edit the list before the tick goes on.
    const QList<TMRData> timers = m_timerList;
    for (const TMRData& timer : timers) {
        if (timer.isFireAt(local))
            fire(timer);
    }
}

void RSSTimer::fire(const TMRData& timer) {
    switch (timer.operation()) {
        case TMRData::StartDisplay:
            if (m_control) {
                if (m_control->isDisplayThreadRunning())
                    m_control->actStopDisp();
                // Called for a timer without an address too, so that the reader set for an earlier
                // timer is not carried into this display.
                m_control->delTempReader();
                if (!timer.address().isEmpty())
                    m_control->setTempReader(timer.address());
                m_control->actGetRSS();
                m_control->actStartDisp();
            }
            // The log line does not depend on m_control: it is written even when no control is set
            // and nothing was started.
            if (m_msgList)
                m_msgList->writeTimerStartLog(timer.address());
            break;
        case TMRData::StopDisplay:
            if (m_control)
                m_control->actStopDisp();
            if (m_msgList)
                m_msgList->writeTimerStopLog();
            break;
        default:
            break;
    }
}

std::optional<TMRData> RSSTimer::timerAtIndex(int index) const {
    if (index < 0 || index >= count())
        return std::nullopt;
    return m_timerList.at(index);
}

void RSSTimer::insertTimer(const TMRData& timer, int row) {
    if (row < 0 || row >= count())
        m_timerList.append(timer);
    else
        m_timerList.insert(row, timer);
    renewTimerList();
}

bool RSSTimer::replaceTimerAtIndex(int row, const TMRData& timer) {
    if (row < 0 || row >= count())
        return false;
    m_timerList[row] = timer;
    renewTimerList();
    return true;
}

bool RSSTimer::removeTimerAtIndex(int row) {
    if (row < 0 || row >= count())
        return false;
    m_timerList.removeAt(row);
    renewTimerList();
    return true;
}

bool RSSTimer::toggleValidateAtIndex(int row) {
    if (row < 0 || row >= count()) {
        SystemLog::write(QStringLiteral("shouldEditTableColumn: index error"));
        return false;
    }
    m_timerList[row].setValidate(!m_timerList[row].validate());
    // Saves without emitting timerListChanged, unlike the other edits of the list.
    saveTimerList();
    return true;
}

void RSSTimer::moveTimerFromIndex(int from, int to) {
    const int size = count();
    if (from < 0 || from >= size || to < 0 || to > size) {
        SystemLog::write(QStringLiteral("RSSTimer::moveTimerFromIndex: index error (%1 to %2 of %3)")
                             .arg(from)
                             .arg(to)
                             .arg(size));
        return;
    }
    // Dropping a row just above or just below itself leaves it where it is, so nothing is saved or
    // signalled.
    if (to == from || to == from + 1)
        return;
    const TMRData timer = m_timerList.takeAt(from);
    // Row "to" of the list as it was is one higher once "from" above it is gone.
    m_timerList.insert(from < to ? to - 1 : to, timer);
    renewTimerList();
}

void RSSTimer::saveTimerList() {
    QVariantList entries;
    for (const TMRData& timer : m_timerList)
        entries.append(toVariant(timer.record()));
    m_store.setObject(TimerListKey, entries);
}

void RSSTimer::renewTableView() {
    emit timerListChanged();
}

void RSSTimer::renewTimerList() {
    // The signal goes out before the store is written, so a directly connected slot must read
    // timerList(), not the stored list.
    renewTableView();
    saveTimerList();
}

QList<double> RSSTimer::columnWidths() const {
    QList<double> widths;
    // A missing key gives an invalid QVariant, whose toList is empty; an entry that is not a
    // number becomes 0.
    for (const QVariant& width : m_store.object(TimerListColumnWidthsKey).toList())
        widths.append(width.toDouble());
    return widths;
}

void RSSTimer::setColumnWidths(const QList<double>& widths) {
    QVariantList stored;
    for (double width : widths)
        stored.append(width);
    m_store.setObject(TimerListColumnWidthsKey, stored);
}
