/*
 * Runs tables of strings through the two WebAddress helpers, one that accepts or refuses an
 * address and one that rewrites the feed scheme. Both look at the exact, case-sensitive start of
 * the string.
 */
#include <gtest/gtest.h>

#include "feeds/WebAddress.h"

namespace {

TEST(WebAddress, AcceptsPlainSecureAndFeedSchemesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"http://example.org/rss", true},
        {"https://example.org/atom.xml", true},
        {"feed://example.org/rss", true},
        {"http://", true},
        {"https:/", false},
        {"http:/", false},
        {"HTTP://example.org/", false},
        {"Https://example.org/", false},
        {" http://example.org/", false},
        {"-http://example.org/", false},
        {"ftp://example.org/rss", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"example.org/rss", false},
        {"", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(WebAddress::isWebAddressString(QString::fromUtf8(text)), accepted) << text;
}

TEST(WebAddress, FeedSchemeBecomesPlainWeb) {
    const std::pair<const char*, const char*> cases[] = {
        {"feed://example.org/rss", "http://example.org/rss"},
        {"feed://", "http://"},
        {"https://example.org/feed://x", "https://example.org/feed://x"},
        {"Feed://example.org/", "Feed://example.org/"},
        {"feed:/x", "feed:/x"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(WebAddress::feedToHttpString(QString::fromUtf8(given)).toStdString(), expected) << given;
}

}  // namespace
