// The defaults store's reader on any file content; what it reads is written and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/DefaultsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    const auto record = DefaultsStore::parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &error);
    if (!record)
        return 0;
    const QByteArray written = DefaultsStore::serialize(*record);
    const auto again = DefaultsStore::parse(written);
    if (!again || *again != *record || DefaultsStore::serialize(*again) != written)
        std::abort();
    return 0;
}
