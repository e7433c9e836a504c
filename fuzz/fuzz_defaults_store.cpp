// The defaults store's reader on any file content.

#include <cstddef>
#include <cstdint>

#include "platform/DefaultsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    if (const auto record = DefaultsStore::parse(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &error))
        DefaultsStore::serialize(*record);
    return 0;
}
