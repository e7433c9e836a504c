#include <gtest/gtest.h>

#include "platform/ShiftJis.h"

namespace {

TEST(ShiftJis, EncodesCp932) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("A"), QByteArray("A")},
        {QStringLiteral("漢"), QByteArray("\x8a\xbf")},
        {QStringLiteral("ｱ"), QByteArray("\xb1")},
        {QStringLiteral("〓"), QByteArray("\x81\xac")},
        {QStringLiteral("～"), QByteArray("\x81\x60")},  // CP932's own mapping of the full-width tilde
        {QString(), QByteArray()},
    };
    for (const auto& c : cases) {
        auto out = ShiftJis::encode(c.text);
        ASSERT_TRUE(out.has_value()) << c.text.toStdString();
        EXPECT_EQ(*out, c.bytes) << c.text.toStdString();
        EXPECT_EQ(ShiftJis::decode(c.bytes), c.text);
    }
}

TEST(ShiftJis, UnencodableTextIsNoneOrSubstituted) {
    const QString text = QStringLiteral("a😀b");
    EXPECT_FALSE(ShiftJis::encode(text).has_value());
    // The emoji is two UTF-16 units but becomes one 81 AC, the 〓 of the table above.
    EXPECT_EQ(ShiftJis::encodeSubstituting(text), QByteArray("a\x81\xac"
                                                             "b"));
    // 0xD83D is only the first half of a surrogate pair, so it has no encoding by itself.
    EXPECT_FALSE(ShiftJis::encodeUnit(0xD83D).has_value());
    EXPECT_EQ(ShiftJis::encodeUnit(u'A').value(), QByteArray("A"));
}

TEST(ShiftJis, BadBytesDecodeToReplacement) {
    EXPECT_EQ(ShiftJis::decode(QByteArray("a\x81"
                                          "\x20"
                                          "b"))
                  .at(0),
              QChar('a'));
    EXPECT_TRUE(ShiftJis::decode(QByteArray("a\xa0\xff")).contains(QChar(QChar::ReplacementCharacter)));
}

}  // namespace
