/*
 * Checks the file that carries a list of feed addresses: reading XML and binary property lists,
 * writing XML, and choosing the file name. Lists are written and read back to show that nothing is
 * lost, the written bytes are compared exactly, and damaged or unrelated files must give no list
 * and an error text. Files made here live in temporary directories, while the two ready-made lists
 * come from the test data.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "feeds/FeedListFile.h"
#include "support/TestFiles.h"

namespace {

// A file that cannot be opened reads as empty, which then fails the comparison in the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same list, written by hand as XML and exported elsewhere in the binary form.
TEST(FeedListFile, ReadsTheListFromAnXmlAndABinaryFile) {
    for (const char* name : {"handwritten.rssurl", "binary.rssurl"}) {
        QString error;
        const std::optional<QStringList> addresses = FeedListFile::read(
            QStringLiteral(ORVANTA_TEST_DATA_DIR "/feedlist/") + QLatin1String(name), &error);
        ASSERT_TRUE(addresses) << name << ": " << qPrintable(error);
        // Addresses come back as text and are not normalized: the Japanese host and path are
        // neither punycoded nor percent-encoded, and the feed scheme stays.
        EXPECT_EQ(*addresses, (QStringList{
                                  QStringLiteral("http://news.example.org/index.rdf"),
                                  QStringLiteral("http://example.com/feed?lang=ja&kind=all"),
                                  QStringLiteral("http://日本語.example.jp/フィード.xml"),
                                  QStringLiteral("feed://podcast.example.net/rss"),
                                  QStringLiteral("https://secure.example.org/atom.xml"),
                              }))
            << name;
    }
}

TEST(FeedListFile, ExportThenImportGivesTheSameAddressesInOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feeds.rssurl"));
    // The first list has characters that XML must escape, a duplicate, and spaces at both ends,
    // all of which must survive. The second is empty and must read back as an empty list, not as a
    // failure.
    const QStringList lists[] = {
        {QStringLiteral("http://example.com/a?x=1&y=2"),
         QStringLiteral("http://ニュース.example.jp/<rss>\"'"), QStringLiteral("feed://example.net/feed"),
         QStringLiteral("http://example.com/a?x=1&y=2"), QStringLiteral(" spaces kept ")},
        {},
    };
    // Both lists go to the same path, so the shorter second file must fully replace the first.
    for (const QStringList& addresses : lists) {
        QString error;
        ASSERT_TRUE(FeedListFile::write(path, addresses, &error)) << qPrintable(error);
        const std::optional<QStringList> read = FeedListFile::read(path, &error);
        ASSERT_TRUE(read) << qPrintable(error);
        EXPECT_EQ(*read, addresses);
    }
}

TEST(FeedListFile, WritesOnlyAddressesAsAnArrayOfStrings) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feeds.rssurl"));
    ASSERT_TRUE(FeedListFile::write(
        path, {QStringLiteral("http://a.example/&"), QStringLiteral("http://b.example/")}));
    // Compares exact bytes, so a change in indentation, header or final newline fails even if the
    // file could still be read.
    EXPECT_EQ(readAll(path).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<array>\n"
              "\t<string>http://a.example/&amp;</string>\n"
              "\t<string>http://b.example/</string>\n"
              "</array>\n"
              "</plist>\n");
}

TEST(FeedListFile, DamagedOrForeignFilesGiveAnErrorAndNoAddresses) {
    QTemporaryDir dir;
    QString written = dir.filePath(QStringLiteral("whole.rssurl"));
    ASSERT_TRUE(FeedListFile::write(
        written, {QStringLiteral("http://a.example/"), QStringLiteral("http://b.example/")}));
    const QByteArray whole = readAll(written);
    // The dict and string roots are well-formed property lists, refused because the root is not an
    // array. The last case states its length of 11 because its zero bytes would otherwise end the
    // string early.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 30)},
        {"a feed", "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>x</title></channel></rss>"},
        {"a dict root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key>"
         "<string>http://a.example/</string></dict></plist>"},
        {"a string root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>http://a.example/</string></plist>"},
        {"plain text", "http://a.example/\nhttp://b.example/\n"},
        {"binary noise", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)},
    };
    for (const Case& c : cases) {
        const QString path = writeTestFile(dir, QStringLiteral("case.rssurl"), c.bytes);
        ASSERT_FALSE(path.isEmpty());
        // Declared anew for each case, so a message left by the previous one cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(FeedListFile::read(path, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // A path that was never created must fail in the same way as bad contents: no list, and a
    // message.
    QString error;
    EXPECT_FALSE(FeedListFile::read(dir.filePath(QStringLiteral("missing.rssurl")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FeedListFile, TheChosenNameGetsTheExtension) {
    // The last suffix of the file name is replaced, so my.feeds.plist becomes my.feeds.rssurl. A
    // dot in a directory name does not count, and a leading dot starts a hidden name, not a
    // suffix: .hidden becomes .hidden.rssurl.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/untitled.rssurl", "/home/u/untitled.rssurl"},
        {"/home/u/feeds.xml", "/home/u/feeds.rssurl"},
        {"/home/u/feeds", "/home/u/feeds.rssurl"},
        {"/home/u/my.feeds.plist", "/home/u/my.feeds.rssurl"},
        {"/home/u.d/feeds", "/home/u.d/feeds.rssurl"},
        {"/home/u/.hidden", "/home/u/.hidden.rssurl"},
        {"feeds.txt", "feeds.rssurl"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(FeedListFile::withExtension(QString::fromUtf8(given)).toStdString(), expected) << given;
}

}  // namespace
