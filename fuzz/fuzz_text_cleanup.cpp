// The description clean-up on any text.

#include <cstddef>
#include <cstdint>

#include "feeds/FeedTextCleaner.h"

// The results are dropped, since only the calls' behaviour matters here. Malformed bytes become
// replacement characters in fromUtf8 before the cleaner runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const FeedTextCleaner cleaner;
    cleaner.pulloutTextString(text);
    cleaner.removeHeadSpace(text);
    cleaner.removeTailSpace(text);
    return 0;
}
