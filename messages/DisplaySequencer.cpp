/*
 * Shows messages one at a time, on the LED board when there is a driver for it and otherwise on
 * the virtual LED. dispRSSDataWithIndex() composes a list entry's text, publishes its counter and
 * description, and then sends it to one of the two outputs; dispPushedMessages() sends queued
 * messages down the same paths. The show and wait methods block until the output is idle or the
 * display is stopped, and their false means stopped, on which the callers end their work.
 */
#include "messages/DisplaySequencer.h"

#include <stop_token>

#include "board/MarquoSystem.h"
#include "messages/MessageList.h"
#include "messages/TitleDisplay.h"
#include "platform/SystemLog.h"
#include "settings/Setup.h"

QString DisplaySequencer::dispTextWithIndex(int index) {
    // Held for the whole method, so the bounds check, the entry and the total in the line number
    // refer to the same list.
    const MessageList::ListPtr list = m_list.msgList();
    if (index < 0 || index >= list->size())
        return QString();
    const Message& message = list->at(index);
    // The parts follow in a fixed order: headline, description, number, date, site name. With all
    // but the description on, the first of 3 messages reads: headline, " #1/3", a space and the
    // date, then the name in brackets.
    QString text = message.headline;
    const QString description = message.description.value_or(QString());
    if (m_list.isDispDesc() && !description.isEmpty())
        text += QStringLiteral("＊＊＊") + description;
    if (m_list.isDispLine())
        text += QStringLiteral(" #%1/%2").arg(index + 1).arg(list->size());
    if (m_list.isDispDate()) {
        // Only a message without a date has one derived from its headline; a date that is present
        // but empty adds nothing.
        const QString date = message.date ? *message.date : m_list.dateStringWithMessage(message.headline);
        if (!date.isEmpty())
            text += QLatin1Char(' ') + date;
    }
    const QString name = message.rssName.value_or(QString());
    if (m_list.isDispName() && !name.isEmpty())
        text += QStringLiteral("【") + name + QStringLiteral("】");
    return text;
}

bool DisplaySequencer::isDispBreak() const {
    const MessageList::Control* control = m_list.control();
    return control && control->isDispBreak();
}

std::stop_token DisplaySequencer::dispStop() const {
    const MessageList::Control* control = m_list.control();
    // Without a control the token has no stop state: it never signals, and the waits end only when
    // the output falls idle.
    return control ? control->dispStop() : std::stop_token();
}

std::shared_ptr<MarquoSystem> DisplaySequencer::outputDriver() const {
    const MessageList::Control* control = m_list.control();
    return (control && control->isOutputLED()) ? m_list.ledSystem() : nullptr;
}

// Returns true once the status is 0, even if a stop has been requested by then, because the stop
// is checked only while the board is busy. Callers with more to show must ask isDispBreak() again.
bool DisplaySequencer::waitForBoard(MarquoSystem& driver) {
    // A paused transfer holds the board as a running one does: the driver would wait for it.
    // The transfer's end wakes this wait, and so does the display's stop.
    for (int status = driver.status(); status != 0; status = driver.status()) {
        if (isDispBreak()) {
            driver.clear();
            return false;
        }
        driver.waitForStatusChange(status, dispStop());
    }
    return true;
}

bool DisplaySequencer::waitForVirtualLED() {
    // The scroll's end wakes this wait, and so does the display's stop: no poll, so the next
    // message follows at once.
    while (m_list.execShowString() == 1) {
        if (isDispBreak()) {
            m_list.stopShowString();
            return false;
        }
        m_list.m_virtualLED.waitUntilIdle(dispStop());
    }
    return true;
}

bool DisplaySequencer::showOnBoard(MarquoSystem& driver, const QString& text) {
    // The first wait lets an earlier transfer finish before this text is announced and sent; the
    // second lasts until this text's own transfer has ended.
    if (!waitForBoard(driver))
        return false;
    emit m_list.showTextStarted(text);
    driver.showString(text);
    return waitForBoard(driver);
}

bool DisplaySequencer::showOnVirtualLED(const QString& text) {
    if (!m_list.showString(
            text, [this] { return isDispBreak(); }, dispStop())) {
        m_list.stopShowString();  // whatever was scrolling, the stop asked for the empty board
        return false;
    }
    return waitForVirtualLED();
}

void DisplaySequencer::dispRSSDataWithIndex(int index) {
    const MessageList::ListPtr list = m_list.msgList();
    const int count = int(list->size());
    if (index < 0 || index >= count) {
        SystemLog::write(QStringLiteral("dispRSSDataWithIndex: index error1"));
        return;
    }
    const Message& message = list->at(index);
    const Setup* setup = m_list.setup();

    if (message.marked())
        m_list.m_sound.ring(setup);
    m_messageIndex = index;
    const QString text = dispTextWithIndex(index);

    const QString counter = QStringLiteral("%1/%2").arg(index + 1).arg(count);
    const QString description = message.description.value_or(QString());
    {
        // The lock covers only the two assignments. The signals follow after its release, so a
        // slot called directly can read presentMsgText() or descriptionText() without blocking on
        // a lock its own thread holds.
        std::lock_guard lock(m_textMutex);
        m_presentMsgText = counter;
        m_descriptionText = description;
    }
    emit m_list.presentMsgTextChanged(counter);
    if (setup && setup->isScroll())
        emit m_list.scrollToRowRequested(index);
    emit m_list.descriptionChanged(description);
    m_list.renewTableView();
    m_list.activityLog().writeDispMessageLog(text);
    if (text.isEmpty())
        return;

    // Without a driver (none answered, or it was dropped) the board output falls back to the
    // virtual LED rather than running through the list without showing anything.
    const std::shared_ptr<MarquoSystem> driver = outputDriver();
    // The driver is chosen once and its shared pointer held, so the information line and the
    // message go to the same output, and the driver stays alive until both are done.
    const auto show = [&](const QString& shown) {
        return driver ? showOnBoard(*driver, shown) : showOnVirtualLED(shown);
    };

    const QStringList info = m_list.infoMessages();
    if (m_list.dispInfo() && info.size() > 1) {
        // Entry 0 is not shown here; the position runs from 1 to the last entry and back to 1.
        // With 3 entries it goes 1, 2, 1.
        const int present = m_list.presentInfo();
        if (present < 1 || present >= info.size()) {
            SystemLog::write(driver ? QStringLiteral("dispRSSDataWithIndex: index error2")
                                    : QStringLiteral("dispRSSDataWithIndex: index error3"));
            return;
        }
        const QString& line = info.at(present);
        if (!line.isEmpty() && !show(QStringLiteral("【お知らせ】") + line))
            return;
        // Reached only when the line was shown or is empty. A stop returns earlier, so the
        // interrupted line comes up again with the next message.
        m_list.setPresentInfo(present + 1 >= info.size() ? 1 : present + 1);
    }
    if (!show(text))
        return;
    // The stop is checked again because showOnBoard() can return true although one was requested
    // just as the board fell idle.
    if (driver && m_list.showCalendar() && !isDispBreak())
        driver->showPresentDate(m_calendarSeconds);
}

// The title goes to the first output present: title display, board, virtual LED. Unlike
// showOnBoard(), it does not call waitForBoard() before or after sending. An exception ends in a
// log line and does not reach the caller.
void DisplaySequencer::showTitle(const QString& text) {
    try {
        if (TitleDisplay* display = m_list.m_titleDisplay) {
            display->showTitle(text);
        } else if (const std::shared_ptr<MarquoSystem> driver = outputDriver()) {
            emit m_list.showTextStarted(text);
            driver->showString(text);
        } else {
            m_list.showString(
                text, [this] { return isDispBreak(); }, dispStop());
        }
    } catch (...) {
        SystemLog::write(QStringLiteral("MessageList::dispTitleThread: the title could not be shown"));
    }
}

QString DisplaySequencer::presentMsgText() const {
    std::lock_guard lock(m_textMutex);
    return m_presentMsgText;
}

QString DisplaySequencer::descriptionText() const {
    std::lock_guard lock(m_textMutex);
    return m_descriptionText;
}

void DisplaySequencer::eraseDispNumber() {
    {
        std::lock_guard lock(m_textMutex);
        m_presentMsgText.clear();
    }
    emit m_list.presentMsgTextChanged(QString());
}

// True means the queue ran empty, false that the display was stopped, before an entry was taken or
// while it was showing.
bool DisplaySequencer::dispPushedMessages() {
    while (!isDispBreak()) {
        const std::optional<PushedMessages::Entry> entry = m_pushed.takeNext();
        if (!entry)
            return true;
        m_list.activityLog().writeDispMessageLog(entry->text);
        const std::shared_ptr<MarquoSystem> driver = outputDriver();
        const bool shown = driver ? showOnBoard(*driver, entry->text) : showOnVirtualLED(entry->text);
        // Reported for an interrupted entry too, with shown false, before the loop is left.
        m_pushed.finishShowing(entry->id, shown);
        if (!shown)
            return false;
    }
    return false;
}
