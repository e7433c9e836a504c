/*
 * Finds a name by binary search in a table compiled in from HtmlEntities.inc, which must stay
 * sorted by name in byte order.
 */
#include "platform/HtmlEntity.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

const HtmlEntity htmlEntities[] = {
#include "platform/HtmlEntities.inc"
};

}  // namespace

const HtmlEntity* HtmlEntity::find(const char* name, size_t length) {
    const std::string_view key(name, length);
    const HtmlEntity* it = std::lower_bound(
        std::begin(htmlEntities), std::end(htmlEntities), key,
        [](const HtmlEntity& e, std::string_view k) { return std::string_view(e.name) < k; });
    // For an unknown name the search stops at the next greater one.
    return it != std::end(htmlEntities) && std::string_view(it->name) == key ? it : nullptr;
}
