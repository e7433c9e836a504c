// The date reader on any text, in each of its three forms.

#include <cstddef>
#include <cstdint>

#include "feeds/FeedDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int type = 1; type <= 3; ++type)
        FeedDate::convert(text, type);
    FeedDate::parseRfc822(text);
    FeedDate::parseRfc3339(text);
    return 0;
}
