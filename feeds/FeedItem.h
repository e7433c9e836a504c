#pragma once

#include <QString>

// One item of a feed as the reader took it: the cleaned title, the date text ("MM/dd HH:mm" in
// UTC+9, or empty), the cleaned description and the link (each empty when the item has none).
struct FeedItem {
    QString title;
    QString date;
    QString description;
    QString link;

    bool operator==(const FeedItem&) const = default;
};
