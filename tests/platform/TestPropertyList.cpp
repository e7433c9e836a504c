/*
 * Checks PropertyList in both directions: values that must survive writing and reading, the exact
 * text written, and input or values that must be refused. Helpers build the input, document() by
 * wrapping an XML body and binaryList() with binaryArray() by laying out the binary form byte by
 * byte, which allows structures with bad or circular references. A refusal counts only if the
 * error text also holds the expected words, so a case turned down for another reason fails.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointF>
#include <QStringConverter>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "platform/PropertyList.h"
#include "support/TestFiles.h"

namespace {

// Leaves out the DOCTYPE line that write produces, so the tests that read such a document also
// show that the line is optional.
QByteArray document(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

TEST(PropertyList, EveryValueTypeSurvivesWriteThenRead) {
    // The key is not ASCII and the value holds the characters XML reserves, so both encoding and
    // escaping are tried; the empty list checks that a container without children keeps its type.
    QVariantMap inner;
    inner.insert(QStringLiteral("名前"), QStringLiteral("<タグ> & \"引用\""));
    inner.insert(QStringLiteral("empty"), QVariantList());
    // The integer is -(2^53 + 1), which a double cannot hold: a detour through floating point
    // would return it ending in 992. 0.1 needs enough digits to come back as the same double. The
    // byte array states its length because it starts with a zero byte.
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
    EXPECT_EQ(*read, QVariant(root)) << written->constData();
}

TEST(PropertyList, WritesTheDeclarationDocTypeAndVersion) {
    const std::optional<QByteArray> written = PropertyList::write(QVariantList{QStringLiteral("a")});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<array>\n"
              "\t<string>a</string>\n"
              "</array>\n"
              "</plist>\n");
}

TEST(PropertyList, ReadsRealsIntegersAndDatesAsTheyAreUsuallyWritten) {
    // The integer is hexadecimal with blanks around it, and the base64 is broken across lines:
    // AAEC gives 00 01 02 and /w== gives FF.
    const std::optional<QVariant> read = PropertyList::read(
        document("<array><integer> 0x1F </integer><real>nan</real><real>-infinity</real><real>1e3</real>"
                 "<date>2024-12-31T23:59:59Z</date><data>AAEC\n  /w==</data><true/></array>"));
    ASSERT_TRUE(read);
    const QVariantList list = read->toList();
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list[0], QVariant(qlonglong(31)));
    // NaN equals nothing, itself included, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(list[1].toDouble()));
    EXPECT_EQ(list[2].toDouble(), -INFINITY);
    EXPECT_EQ(list[3].toDouble(), 1000.0);
    EXPECT_EQ(list[4].toDateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(list[5].toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(list[6], QVariant(true));
}

TEST(PropertyList, ReadsADocumentInUtf16) {
    const QString text = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><array><string>ニュース</string>"
        "</array></plist>");
    // The declaration says only UTF-16, not the byte order; the mark written in front tells the
    // reader that it is little-endian.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray utf16 = encoder(text);
    const std::optional<QVariant> read = PropertyList::read(utf16);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toList(), QVariantList{QStringLiteral("ニュース")});
}

// A case that read must turn down: what labels it in a failure message, and reasonHas is a piece
// of text the error must contain. The data is a QByteArray because the binary cases hold zero
// bytes.
struct Refused {
    const char* what;
    QByteArray data;
    const char* reasonHas;
};

// A binary list by hand: objects, an offset table of 4-byte offsets and the trailer.
QByteArray binaryList(const std::vector<QByteArray>& objects, quint64 top = 0) {
    // Offsets count from the start of the file, so the first object, right after this 8-byte
    // header, has offset 8. The references inside objects are positions in the given vector, and
    // top picks the root among them.
    QByteArray out = "bplist00";
    std::vector<quint32> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(quint32(out.size()));
        out += object;
    }
    const quint64 tableAt = quint64(out.size());
    // Appends the lowest bytes of the value, highest first: 0x0102 in 4 bytes becomes 00 00 01 02.
    auto bigEndian = [&](quint64 value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    for (const quint32 offset : offsets)
        bigEndian(offset, 4);
    // Six zero bytes, two size bytes and three 8-byte numbers make the 32-byte trailer. The sizes
    // must match the 4-byte offsets written above and the 4-byte references from binaryArray.
    out += QByteArray(6, '\0');
    out += char(4);  // offset size
    out += char(4);  // reference size
    bigEndian(objects.size(), 8);
    bigEndian(top, 8);
    bigEndian(tableAt, 8);
    return out;
}

// An array holding the references given (4 bytes each).
QByteArray binaryArray(const std::vector<quint32>& refs) {
    QByteArray out;
    // The low half of the marker holds the count up to 14; 15 means that the count follows as an
    // integer object, here 0x12 with 4 bytes. The references {1, 2} give A2 00 00 00 01 00 00 00
    // 02.
    out += char(0xA0 | (refs.size() < 15 ? refs.size() : 0xF));
    if (refs.size() >= 15) {
        out += char(0x12);
        for (int i = 3; i >= 0; --i)
            out += char((refs.size() >> (8 * i)) & 0xFF);
    }
    for (const quint32 ref : refs) {
        for (int i = 3; i >= 0; --i)
            out += char((ref >> (8 * i)) & 0xFF);
    }
    return out;
}

TEST(PropertyList, ReadsTheBinaryForm) {
    // 0x51 marks an ASCII string of one character and 0x09 is true. The string is split because
    // the letter a would otherwise be read as part of the hex escape.
    const QByteArray list = binaryList({binaryArray({1, 2}),
                                        "\x51"
                                        "a",
                                        "\x09"});
    QString error;
    const std::optional<QVariant> read = PropertyList::read(list, &error);
    ASSERT_TRUE(read) << qPrintable(error);
    EXPECT_EQ(*read, QVariant(QVariantList{QStringLiteral("a"), true}));
}

TEST(PropertyList, RefusesWhatIsNotAPropertyListItCanRead) {
    // Well formed and closed correctly, so depth is the only ground for refusing it.
    const QByteArray deep = QByteArray("<array>").repeated(1000) + QByteArray("</array>").repeated(1000);
    // Far deeper than a stack holds, in both forms.
    const QByteArray deeper =
        QByteArray("<array>").repeated(200000) + QByteArray("</array>").repeated(200000);
    std::vector<QByteArray> chain;
    // Each array refers to the next one, and the empty array added after the loop ends the chain,
    // so no reference is bad and none leads back.
    for (quint32 i = 0; i < 200000; ++i)
        chain.push_back(binaryArray({i + 1}));
    chain.push_back(binaryArray({}));
    // Each level holds the next twice: 2^40 values once the shared ones are copied out.
    std::vector<QByteArray> diamond;
    // Only 41 small objects, with every reference valid and no cycle: neither the file size, the
    // depth of 41 nor a check for loops would stop it, so the values have to be counted.
    for (quint32 i = 0; i < 40; ++i)
        diamond.push_back(binaryArray({i + 1, i + 1}));
    diamond.push_back(binaryArray({}));
    // Refers to object 7 in a list whose only object is number 0.
    const QByteArray damaged = binaryList({binaryArray({7})});
    // The entity cases declare something inside the DOCTYPE. The DOCTYPE alone must stay
    // acceptable, since write emits one and the round trip above reads it back.
    const Refused cases[] = {
        {"empty input", "", "not a property list"},
        {"not XML", "http://example.org/feed\n", "not a property list"},
        {"a feed", "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel/></rss>", "not a property list"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>http://a",
         "not a property list"},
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
        {"undeclared entity", document("<string>&nbsp;</string>"), "not a property list"},
        {"no value", document(""), "not a property list"},
        {"unknown element", document("<array><url>http://a</url></array>"), "not a property list"},
        {"text between values", document("<array>http://a</array>"), "not a property list"},
        {"element inside a string", document("<string>a<b/></string>"), "not a property list"},
        {"value without key", document("<dict><string>x</string></dict>"), "not a property list"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><plist/>", "x-unknown"},
        {"deep nesting", document(deep), "too deeply"},
        {"very deep nesting", document(deeper), "too deeply"},
        {"very deep binary nesting", binaryList(chain), "too deeply"},
        {"binary list holding itself", binaryList({binaryArray({0})}), "itself"},
        {"binary bomb", binaryList(diamond), "too many values"},
        {"binary reference out of range", damaged, "damaged"},
        {"binary trailer only", "bplist00", "damaged"},
    };
    for (const Refused& c : cases) {
        // Fresh for each case, so a message left by the case before cannot pass the check.
        QString error;
        EXPECT_FALSE(PropertyList::read(c.data, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonHas))) << c.what << ": " << qPrintable(error);
    }
}

TEST(PropertyList, RefusesToWriteWhatItCouldNotReadBack) {
    QString error;
    // XML 1.0 has no form for this control character, not even as a character reference. The lone
    // surrogate below fails for a similar reason, as it has no valid UTF-8 form, and QPointF has
    // no matching property list type.
    EXPECT_FALSE(PropertyList::write(QVariantList{QStringLiteral("a\x01b")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("character"))) << qPrintable(error);
    EXPECT_FALSE(PropertyList::write(QVariantList{QString(QChar(0xD800))}, &error));
    EXPECT_FALSE(PropertyList::write(QVariantList{QVariant(QPointF(1, 2))}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("QPointF"))) << qPrintable(error);
}

TEST(PropertyList, FileErrorsNameTheirCause) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("missing.plist")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath(QStringLiteral("no/such/folder/x.plist")),
                                         QVariantList(), &error));
    EXPECT_FALSE(error.isEmpty());
    // One byte over the limit. Blanks are no property list either, so the word "larger" in the
    // error is what shows that the size was the reason.
    const QString big =
        writeTestFile(dir, QStringLiteral("big.plist"), QByteArray(PropertyList::kMaxFileSize + 1, ' '));
    ASSERT_FALSE(big.isEmpty());
    EXPECT_FALSE(PropertyList::readFile(big, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("larger"))) << qPrintable(error);
}

}  // namespace
