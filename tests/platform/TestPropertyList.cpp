/*
 * Checks PropertyList, which turns QVariant values into XML property lists and back. The tests
 * cover a round trip through both directions, the exact text written, the forms accepted on
 * reading, and the inputs that read, write and the file functions refuse. A refusal is an empty
 * result together with a text in the caller's error string. The tests compare only a telling part
 * of that text, so messages may be reworded as long as the part stays.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointF>
#include <QStringConverter>
#include <QTemporaryDir>
#include <cmath>

#include "platform/PropertyList.h"
#include "support/TestFiles.h"

namespace {

// Wraps a fragment in a complete UTF-8 document without a DOCTYPE, so that a case needs to spell
// out only the part it is about.
QByteArray document(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

TEST(PropertyList, EveryValueTypeSurvivesWriteThenRead) {
    QVariantMap inner;
    // Holds characters with a meaning in XML, which must be escaped on writing and restored on
    // reading.
    inner.insert(QStringLiteral("名前"), QStringLiteral("<タグ> & \"引用\""));
    inner.insert(QStringLiteral("empty"), QVariantList());
    // The values sit where a careless conversion would lose something. The large integer is one
    // past 2^53 in magnitude, so a detour through a double would end in 992 instead of 993. The
    // bytes are given with their length because they begin with a zero. The date has whole
    // seconds, as the format stores no fractions.
    const QVariantList root{
        QStringLiteral("plain"),
        QString(),
        QStringLiteral("  kept spaces\tand\nlines  "),
        QStringLiteral("𠀋 outside the basic plane"),
        QVariant(true),
        QVariant(false),
        QVariant(qlonglong(-9007199254740993LL)),
        QVariant(0.1),
        QVariant(-2.5e300),
        QVariant(QDateTime(QDate(2009, 3, 4), QTime(5, 6, 7), Qt::UTC)),
        QVariant(QByteArray("\x00\x01\xfe\xff", 4)),
        QVariant(inner),
    };
    QString error;
    const std::optional<QByteArray> written = PropertyList::write(root, &error);
    ASSERT_TRUE(written) << qPrintable(error);
    const std::optional<QVariant> read = PropertyList::read(*written, &error);
    ASSERT_TRUE(read) << qPrintable(error) << written->constData();
    // Compares the whole tree at once, including the order of the array and the nested dictionary.
    EXPECT_EQ(*read, QVariant(root)) << written->constData();
}

TEST(PropertyList, WritesTheDeclarationDocTypeAndVersion) {
    const std::optional<QByteArray> written = PropertyList::write(QVariantList{QStringLiteral("a")});
    ASSERT_TRUE(written);
    // Compared byte for byte, with the DOCTYPE and the tab indentation. Any change in the layout
    // of the output shows up here even if it would still read back equal.
    EXPECT_EQ(written->toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "\t<array>\n"
              "\t\t<string>a</string>\n"
              "\t</array>\n"
              "</plist>\n");
}

TEST(PropertyList, ReadsRealsIntegersAndDatesAsTheyAreUsuallyWritten) {
    const std::optional<QVariant> read = PropertyList::read(
        document("<array><integer> 0x1F </integer><real>nan</real><real>-infinity</real><real>1e3</real>"
                 "<date>2024-12-31T23:59:59Z</date><data>AAEC\n  /w==</data><true/></array>"));
    ASSERT_TRUE(read);
    const QVariantList list = read->toList();
    // ASSERT, because the checks below index the list directly.
    ASSERT_EQ(list.size(), 7);
    // 0x1F is 31. The blanks around the number are ignored.
    EXPECT_EQ(list[0], QVariant(qlonglong(31)));
    // NaN is unequal even to itself, so it cannot be compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(list[1].toDouble()));
    EXPECT_EQ(list[2].toDouble(), -INFINITY);
    EXPECT_EQ(list[3].toDouble(), 1000.0);
    EXPECT_EQ(list[4].toDateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC));
    // The base64 text is broken by a newline and blanks, which must be skipped: AAEC gives 00 01
    // 02 and /w== gives ff.
    EXPECT_EQ(list[5].toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(list[6], QVariant(true));
}

TEST(PropertyList, ReadsADocumentInUtf16) {
    const QString text = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><array><string>ニュース</string>"
        "</array></plist>");
    // The declaration says only UTF-16 and leaves the byte order open. The mark written at the
    // start tells the reader that it is little-endian.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // The type is spelled out because the encoder returns an object that converts only when it is
    // turned into a byte array.
    const QByteArray utf16 = encoder(text);
    const std::optional<QVariant> read = PropertyList::read(utf16);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toList(), QVariantList{QStringLiteral("ニュース")});
}

// One input that must be refused. The first text labels the case in a failure message; the last is
// a part the error must contain, so a refusal for the wrong reason fails as well.
struct Refused {
    const char* what;
    QByteArray data;
    const char* reasonHas;
};

TEST(PropertyList, RefusesWhatIsNotAPropertyListItCanRead) {
    // Every array is closed again, so the document is well-formed and only its depth of 1000 can
    // be the reason to refuse it.
    const QByteArray deep = QByteArray("<array>").repeated(1000) + QByteArray("</array>").repeated(1000);
    // Cases that expect "line" are those where the message has to give a position in the input.
    // The entities in the first entity case would expand to just 40 characters, so it is the
    // declaration that is refused, not the size of the result.
    const Refused cases[] = {
        {"empty input", "", "line"},
        {"not XML", "http://example.org/feed\n", "line"},
        {"a feed", "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel/></rss>", "<rss>"},
        {"binary form", "bplist00\xd1\x01\x02", "binary"},
        {"other version", "<plist version=\"2.0\"><array/></plist>", "version 2.0"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>http://a", "line 1"},
        {"entity declared",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<plist version=\"1.0\"><array><string>&b;</string></array></plist>",
         "entities"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<plist version=\"1.0\"><string>&x;</string></plist>",
         "entities"},
        {"parameter entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY % p \"<!ENTITY q 'x'>\"> %p;]>"
         "<plist version=\"1.0\"><string>&q;</string></plist>",
         "entities"},
        {"undeclared entity", document("<string>&nbsp;</string>"), "line"},
        {"two values", document("<array/><array/>"), "one value"},
        {"no value", document(""), "empty"},
        {"unknown element", document("<array><url>http://a</url></array>"), "<url>"},
        {"text between values", document("<array>http://a</array>"), "text outside"},
        {"element inside a string", document("<string>a<b/></string>"), "line"},
        {"bad integer", document("<integer>12a</integer>"), "not an integer"},
        {"bad base64", document("<data>!!!!</data>"), "base64"},
        {"bad date", document("<date>yesterday</date>"), "not a date"},
        {"value without key", document("<dict><string>x</string></dict>"), "<key>"},
        {"key without value", document("<dict><key>URL</key></dict>"), "no value"},
        {"deep nesting", document(deep), "too deeply"},
    };
    for (const Refused& c : cases) {
        // A new string for each case, so that an earlier message cannot pass for this one.
        QString error;
        EXPECT_FALSE(PropertyList::read(c.data, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonHas))) << c.what << ": " << qPrintable(error);
    }
}

TEST(PropertyList, RefusesToWriteWhatItCouldNotReadBack) {
    QString error;
    // XML 1.0 has no way to hold this control character, not even as a numeric reference, so a
    // document with it could not be read again.
    EXPECT_FALSE(PropertyList::write(QVariantList{QStringLiteral("a\x01b")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("character"))) << qPrintable(error);
    // Half of a surrogate pair is no character and has no form in UTF-8.
    EXPECT_FALSE(PropertyList::write(QVariantList{QString(QChar(0xD800))}, &error));
    // A point has no counterpart among the property list types. The message names the type, so
    // that the offending value can be found.
    EXPECT_FALSE(PropertyList::write(QVariantList{QVariant(QPointF(1, 2))}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("QPointF"))) << qPrintable(error);
}

TEST(PropertyList, FileErrorsNameTheirCause) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("missing.plist")), &error));
    EXPECT_FALSE(error.isEmpty());
    // The folders on the way to the file are missing, and writeFile does not create them.
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath(QStringLiteral("no/such/folder/x.plist")),
                                         QVariantList(), &error));
    EXPECT_FALSE(error.isEmpty());
    // One byte over the limit. A file of blanks would fail as XML too, so the check for "larger"
    // shows that the size was the reason given.
    const QString big =
        writeTestFile(dir, QStringLiteral("big.plist"), QByteArray(PropertyList::kMaxFileSize + 1, ' '));
    ASSERT_FALSE(big.isEmpty());
    EXPECT_FALSE(PropertyList::readFile(big, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("larger"))) << qPrintable(error);
}

}  // namespace
