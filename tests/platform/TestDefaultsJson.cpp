/*
 * Checks which texts DefaultsJson::parse takes and what it makes of them, from the spellings of a
 * number to damaged text and deep nesting. Tables of texts go through parse one by one: what is
 * taken is compared by value, what is refused must give no record and a reason in the error
 * argument. One test carries the parsed record on into a DefaultsStore as registered defaults,
 * where checkedValue turns the number into the type of its field.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cmath>

#include "platform/DefaultsJson.h"
#include "platform/DefaultsStore.h"

namespace {

// A number reads as its value in every JSON spelling; an integer field takes any whole one.
TEST(DefaultsJsonTest, EveryJsonSpellingOfANumberReadsAsThatNumber) {
    struct Case {
        const char* text;
        double value;
    };
    // 9223372036854775808 is 2^63, one more than a qint64 holds, so it has to come through as a
    // double. 720e-1 is 720 / 10 = 72.
    const Case cases[] = {
        {"72", 72},
        {"0e+300", 0},
        {"1e1", 10},
        {"10.0", 10},
        {"1E+2", 100},
        {"720e-1", 72},
        {"-0.0", 0},
        {"9223372036854775808", 9223372036854775808.0},
        {"100000000000000000000", 1e20},
        {"0.1", 0.1},
        {"-2.5e-300", -2.5e-300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = DefaultsJson::parse(QByteArray("{\"OlderHours\": ") + c.text + "}");
        ASSERT_TRUE(parsed);
        // The comparison is exact, with no tolerance: a reader that rounds differently in the last
        // bit fails. -0.0 equals 0 here, so the sign of zero stays open.
        EXPECT_EQ(parsed->value("OlderHours").toDouble(), c.value);
    }

    const QTemporaryDir dir;
    for (const char* whole : {"0e+300", "1e1", "10.0", "720e-1"}) {
        SCOPED_TRACE(whole);
        // No such file exists in the fresh folder, so nothing is written and the registered number
        // is what answers.
        DefaultsStore store(dir.filePath("defaults.json"));
        const auto parsed = DefaultsJson::parse(QByteArray("{\"OlderHours\": ") + whole + "}");
        ASSERT_TRUE(parsed);
        store.registerDefaults(*parsed);
        // The qint64 fallback makes this a whole-number field: "10.0" must come out as the
        // LongLong 10, not as the double 10.0 and not as the fallback 72.
        const QVariant checked = store.checkedValue("OlderHours", qint64(72), 0, 1e6, "test");
        EXPECT_EQ(checked.metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(checked.toLongLong(), qint64(std::llround(parsed->value("OlderHours").toDouble())));
    }
}

// What editors and other programs leave in a file: read, or refused with a reason.
TEST(DefaultsJsonTest, WhatEditorsLeaveIsReadOrRefusedWithAReason) {
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;  // the value of "a"; empty: refused
    };
    // In the Latin-1 case the byte E9 would open a multi-byte UTF-8 sequence, but a quote follows;
    // that one byte becomes U+FFFD and the rest is still read.
    const Case cases[] = {
        {"byte-order mark", "\xef\xbb\xbf{\"a\": \"x\"}", "x"},
        {"byte-order mark and blank lines", "\xef\xbb\xbf\n\n  {\"a\": \"x\"}\n", "x"},
        {"a text that starts with U+FEFF keeps it", "{\"a\": \"\xef\xbb\xbfx\"}", QStringLiteral("\uFEFFx")},
        {"Latin-1 byte", "{\"a\": \"caf\xe9\"}", QStringLiteral("caf\uFFFD")},
        {"truncated", "{\"a\": \"x\"", {}},
        {"trailing garbage", "{\"a\": \"x\"} x", {}},
        {"NUL", QByteArray("{\"a\": \"x\0\"}", 10), {}},
        {"an array", "[1]", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto parsed = DefaultsJson::parse(c.text, &error);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(parsed);
            EXPECT_FALSE(error.isEmpty());
            // The reason has to begin with its own words, not with a bracketed tag.
            EXPECT_FALSE(error.startsWith('[')) << error.toStdString();
        } else {
            ASSERT_TRUE(parsed) << error.toStdString();
            EXPECT_EQ(parsed->value("a").toString(), c.expected);
        }
    }
}

TEST(DefaultsJsonTest, DeepNestingIsRefusedNotFollowed) {
    QString error;
    // The arrays are never closed either, so the text is broken twice; the expected reason shows
    // that the depth is noticed before the missing end.
    EXPECT_FALSE(DefaultsJson::parse(QByteArray(100000, '[').prepend("{\"a\": "), &error));
    EXPECT_EQ(error, QStringLiteral("nested too deeply"));
    EXPECT_TRUE(DefaultsJson::parse("{\"a\": " + QByteArray(60, '[') + QByteArray(60, ']') + "}"));
}

}  // namespace
