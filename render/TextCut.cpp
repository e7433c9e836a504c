#include "render/TextCut.h"

#include <algorithm>
#include <atomic>

namespace {

// Titles of this length are measured whole, as they always were.
constexpr qsizetype firstLength = 256;

std::atomic<std::uint64_t> measured{0};

double advanceOf(const QFontMetricsF& metrics, const QString& text) {
    measured.fetch_add(static_cast<std::uint64_t>(text.size()), std::memory_order_relaxed);
    return metrics.horizontalAdvance(text);
}

}  // namespace

TextCut::Part TextCut::reaching(const QString& text, const QFontMetricsF& metrics, double factor,
                                double width) {
    qsizetype length = std::min(text.size(), firstLength);
    for (;;) {
        if (length < text.size() && text.at(length - 1).isHighSurrogate())
            ++length;
        Part part{text.left(length), 0.0};
        part.advance = advanceOf(metrics, part.text);
        // Written so that a factor of NaN measures on to the whole text, as it always did.
        if (length >= text.size() || part.advance * factor >= width)
            return part;
        length = std::min(text.size(), length * 2);
    }
}

std::uint64_t TextCut::unitsMeasured() {
    return measured.load();
}
