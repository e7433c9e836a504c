#pragma once

#include <QString>
#include <optional>

class LogbookWriter;

// Turns a feed item's description (HTML markup, entities, line breaks) into one line of plain
// text. Each loop runs under a one-second watch; a broken-off loop writes a watch-break line to
// the logbook (when there is one) and answers none.
class FeedTextCleaner {
public:
    explicit FeedTextCleaner(LogbookWriter* msgList = nullptr);

    std::optional<QString> pulloutTextString(const QString& text) const;
    std::optional<QString> removeHeadSpace(const QString& text) const;
    std::optional<QString> removeTailSpace(const QString& text) const;

private:
    LogbookWriter* m_msgList;
};
