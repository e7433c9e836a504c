#pragma once

#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class LogbookWriter;

// Turns a feed item's description (HTML markup, entities, line breaks) into one line of plain
// text. Each loop runs under a one-second watch; a broken-off loop writes a watch-break line to
// the logbook (when there is one) and answers none.
//
// The markup rules are applied pass by pass: every "<a" before any "<span", every "<span" before
// any other tag, and a removal may join its neighbours into a new mark. The work is done in a few
// left-to-right sweeps that give the same text as those passes, so a long description costs
// linear time.
class FeedTextCleaner {
public:
    // The watch reads this (Clock::steadyNow unless given); tests hand in a clock that jumps to
    // force a watch break, or one that stands still and counts its readings.
    using WatchClock = std::function<std::chrono::steady_clock::time_point()>;

    explicit FeedTextCleaner(LogbookWriter* msgList = nullptr);
    FeedTextCleaner(LogbookWriter* msgList, WatchClock watchClock);

    std::optional<QString> pulloutTextString(const QString& text) const;
    // The same clean-up on UTF-8 text (a document's bytes); only the result is converted.
    std::optional<QString> pulloutTextString(QByteArrayView utf8) const;
    std::optional<QString> removeHeadSpace(const QString& text) const;
    std::optional<QString> removeTailSpace(const QString& text) const;

private:
    LogbookWriter* m_msgList;
    WatchClock m_watchClock;
};
