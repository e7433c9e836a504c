#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "core/Message.h"
#include "feeds/FeedItem.h"

// The steps of a read that order and mark the message list, each linear or n log n in the
// number of messages, so a read of many feeds costs what its messages cost.
class MessageListBuilder {
public:
    using List = QList<Message>;

    // The message of a feed's item as its stored record reads: without a site name the message
    // has neither a name nor a link (the record ends at its first missing value).
    static Message fromItem(const FeedItem& item, const std::optional<QString>& rssName);

    // Date texts compare as text: month, day, hour, minute; a missing date is the empty text.
    // Stable: records of one date keep their order.
    static void sortByDate(List& list, bool newestFirst);

    // Keeps the first message of each headline. Each removal writes "Remove message at %d dueto
    // duplicated" with the index the message had when a sweep that takes each kept headline in
    // turn and removes its later copies came to it.
    static void removeDuplicates(List& list);

    // The list that inserting records[i] at index positions[i] (0 <= positions[i] <= i) one
    // after the other would leave, without moving the records already in place each time.
    static List placeInOrder(List records, const std::vector<qsizetype>& positions);

    // Marks isNew (NewRSSMessage) true on every message whose headline no record of previous has.
    static void markNew(List& list, const List* previous);
};
