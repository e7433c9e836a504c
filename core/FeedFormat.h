#pragma once

#include <optional>

// The dialect of a feed, stored in the feed list as its number.
enum FeedFormat : int {
    FormatNone = 0,
    FormatRSS10 = 1,
    FormatRSS20 = 2,
    FormatAtom = 3,
};

// A stored number as a format; none when it names no dialect the reader knows.
inline std::optional<FeedFormat> feedFormatWithNumber(long long number) {
    if (number < FormatNone || number > FormatAtom)
        return std::nullopt;
    return static_cast<FeedFormat>(number);
}
