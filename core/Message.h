#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/MessageRecord.h"

// One message as it travels from the reader through the builder, the sequencer and the table.
// A value that the record it came from lacks stays absent, so the record it turns back into is
// the one it was read from (keys in the order of MessageKeys).
struct Message {
    QString headline;
    // Absent: the record had no date at all (its first-seen time stands in); empty: undated.
    std::optional<QString> date;
    std::optional<QString> description;
    std::optional<QString> rssName;
    std::optional<QString> link;
    std::optional<bool> isNew;

    bool operator==(const Message&) const = default;

    bool marked() const { return isNew.value_or(false); }

    // The record to store.
    MessageRecord toRecord() const;
    // A record read back; a key it lacks stays absent.
    static Message fromRecord(const MessageRecord& record);

    static QVariantList toVariantList(const QList<Message>& messages);
};
