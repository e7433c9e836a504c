#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Message.h"
#include "platform/DefaultsStore.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored messages of an earlier version, read into messages and stored again, leave the file
// byte for byte as it was: one with every value, one undated that ends after its date.
TEST(MessageTest, StoredMessagesReadAndStoredAgainLeaveTheFileAsItWas) {
    const QByteArray before =
        readAll(QStringLiteral(ORVANTA_TEST_DATA_DIR "/defaults/written-before-the-library.json"));
    ASSERT_FALSE(before.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(before);
    }
    DefaultsStore store(path);
    QList<Message> messages;
    for (const QVariant& item : store.object(QStringLiteral("LastRSSMessages")).toList()) {
        ASSERT_TRUE(isRecord(item));
        messages.append(Message::fromRecord(toRecord(item)));
    }
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(0).marked());
    EXPECT_EQ(messages.at(1).date, QString());
    EXPECT_FALSE(messages.at(1).description) << "a value the record lacks stays absent";

    store.setObject(QStringLiteral("LastRSSMessages"), Message::toVariantList(messages));
    ASSERT_TRUE(store.flush());
    // The list now lives in a file of its own, spelled as the old store spelled it.
    const QVariant old = DefaultsStore::parse(before)->value(QStringLiteral("LastRSSMessages"));
    EXPECT_EQ(readAll(store.messagesFilePath()),
              DefaultsStore::serialize({{QStringLiteral("LastRSSMessages"), old}}));
}

// The shapes a reader gives (with and without the site's name, dated and not) and a record
// without a date at all come back as they went in.
TEST(MessageTest, EveryShapeOfRecordComesBackAsItWent) {
    using K = std::pair<QString, QVariant>;
    const K headline{MessageKeys::Headline, QStringLiteral("見出し")};
    const K date{MessageKeys::Date, QStringLiteral("03/01 08:15")};
    const K undated{MessageKeys::Date, QString()};
    const K description{MessageKeys::Description, QStringLiteral("説明")};
    const K name{MessageKeys::RSSName, QStringLiteral("Site")};
    const K link{MessageKeys::Link, QStringLiteral("http://127.0.0.1/1")};
    const K old{MessageKeys::New, false};
    const MessageRecord records[] = {
        {headline, date, description, name, link, old},
        {headline, undated, description, old},
        {headline, date, description},
        {headline, description, old},
        {headline},
    };
    for (const MessageRecord& record : records) {
        const MessageRecord back = Message::fromRecord(record).toRecord();
        EXPECT_EQ(DefaultsStore::serializeLine(back), DefaultsStore::serializeLine(record));
    }
}

}  // namespace
