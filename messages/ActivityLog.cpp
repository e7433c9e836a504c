/*
 * Turns an event into one timestamped logbook line. The public writers only compose the event's
 * words and choose a category; write() does the rest, from the checks to the closing line break.
 * The logbook pointer is the only state and is atomic, so attach() can run while other threads
 * write; their events are dropped until it is set.
 */
#include "messages/ActivityLog.h"

#include <QDateTime>

#include "platform/Clock.h"

ActivityLog::ActivityLog(Logbook& logbook) : m_logbook(&logbook) {}

// The exchange succeeds only while the pointer is null. When it fails, none receives the pointer
// already held, so attaching the same logbook again still returns true and a different one returns
// false.
bool ActivityLog::attach(Logbook& logbook) {
    Logbook* none = nullptr;
    return m_logbook.compare_exchange_strong(none, &logbook) || none == &logbook;
}

QString ActivityLog::dateString() {
    // One reading of the clock serves both date and time, so a line written around midnight cannot
    // pair the old day with the new hour. Fields are padded to two digits: the year 2031 gives 31,
    // month 3 gives 03.
    const QDateTime now = Clock::nowLocal();
    const QDate date = now.date();
    const QTime time = now.time();
    return QString::asprintf("%02d/%02d/%02d %02d:%02d:%02d", date.year() - 2000, date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

QString ActivityLog::resultWord(ReadResult result) {
    switch (result) {
        case ReadFetchError:
            return QStringLiteral("RSS読込エラー");
        case ReadHeadlineError:
            return QStringLiteral("見出しデータ取得エラー");
        case ReadDateError:
            return QStringLiteral("日付データ取得エラー");
        case ReadDescriptionError:
            return QStringLiteral("詳細データ取得エラー");
        case ReadLinkError:
            return QStringLiteral("リンクデータ取得エラー");
        // These share the return after the switch with any value outside the enumeration.
        case ReadOK:
        case ReadDisabled:
            break;
    }
    return QStringLiteral("OK");
}

void ActivityLog::write(Logbook::Category category, const QString& event) {
    // Loaded once, so that the checks and the write below use the same logbook.
    Logbook* logbook = m_logbook.load();
    if (!logbook || !logbook->isCategoryEnabled(category) || !logbook->isOpen())
        return;
    // One event, one line: a line break inside a headline or an address would split it.
    QString text = event;
    // Replaced character by character: a CR LF pair becomes two spaces.
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    // Concatenation, not arg(): addresses and headlines may hold "%1" themselves. The time is
    // taken under the logbook's lock, so the lines of two threads land in the order of their times.
    logbook->writeLine([&text] { return dateString() + u' ' + text + u'\n'; });
}

void ActivityLog::writeReadRSSLog(const QString& address, ReadResult result) {
    write(Logbook::RSSRead,
          QStringLiteral("RSS読込:") + address + QStringLiteral(" 結果:") + resultWord(result));
}

void ActivityLog::writeReadRSSErrorLog(const QString& address, const DocumentError& error) {
    write(Logbook::RSSRead, QStringLiteral("RSS読込:") + address + QStringLiteral(" 結果エラー:") +
                                QString::number(error.code) + QStringLiteral(", 場所:") + error.domain);
}

void ActivityLog::writeReadCompleteLog(int count) {
    write(Logbook::RSSRead, QStringLiteral("RSS読込終了:") + QString::number(count));
}

void ActivityLog::writeDispStartLog() {
    write(Logbook::RSSDisp, QStringLiteral("RSS表示開始"));
}

void ActivityLog::writeDispMessageLog(const QString& text) {
    write(Logbook::RSSDisp, QStringLiteral("RSS表示:") + text);
}

void ActivityLog::writeTimerStartLog(const QString& address) {
    write(Logbook::Timer, QStringLiteral("タイマー:RSS開始 ") + address);
}

void ActivityLog::writeTimerStopLog() {
    write(Logbook::Timer, QStringLiteral("タイマー:RSS停止"));
}

void ActivityLog::writeStringLog(const QString& text) {
    write(Logbook::System, QStringLiteral("システム:") + text);
}

void ActivityLog::writeWatchTimeBreakLog(const QString& place) {
    write(Logbook::System, QStringLiteral("ループ強制ブレイク対応:") + place);
}
