// The description clean-up on any text; on valid UTF-8 the clean-up of the bytes must give what
// the clean-up of the decoded text gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "feeds/FeedTextCleaner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const FeedTextCleaner cleaner;
    const std::optional<QString> cleaned = cleaner.pulloutTextString(text);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8() &&
        cleaner.pulloutTextString(bytes) != cleaned)
        std::abort();
    cleaner.removeHeadSpace(text);
    cleaner.removeTailSpace(text);
    return 0;
}
