#include "core/Message.h"

namespace {

std::optional<QString> textOf(const MessageRecord& record, const QString& key) {
    const QVariant value = record.value(key);
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

}  // namespace

MessageRecord Message::toRecord() const {
    MessageRecord record;
    record.insert(MessageKeys::Headline, headline);
    const std::pair<const QString&, const std::optional<QString>&> texts[] = {
        {MessageKeys::Date, date},
        {MessageKeys::Description, description},
        {MessageKeys::RSSName, rssName},
        {MessageKeys::Link, link}};
    for (const auto& [key, text] : texts)
        if (text)
            record.insert(key, *text);
    if (isNew)
        record.insert(MessageKeys::New, *isNew);
    return record;
}

Message Message::fromRecord(const MessageRecord& record) {
    Message message;
    message.headline = record.value(MessageKeys::Headline).toString();
    message.date = textOf(record, MessageKeys::Date);
    message.description = textOf(record, MessageKeys::Description);
    message.rssName = textOf(record, MessageKeys::RSSName);
    message.link = textOf(record, MessageKeys::Link);
    const QVariant isNew = record.value(MessageKeys::New);
    if (isNew.isValid())
        message.isNew = isNew.toBool();
    return message;
}

QVariantList Message::toVariantList(const QList<Message>& messages) {
    QVariantList out;
    out.reserve(messages.size());
    for (const Message& message : messages)
        out.append(toVariant(message.toRecord()));
    return out;
}
