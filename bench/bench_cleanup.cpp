// Time of the description clean-up on a 1 MiB description holding 20,000 tags.
#include <benchmark/benchmark.h>

#include <QString>

#include "feeds/FeedTextCleaner.h"

namespace {

constexpr qsizetype kDescriptionSize = 1024 * 1024;
constexpr int kTagCount = 20000;

// One paragraph of a typical feed description: nine tags (anchor, span, plain tags), entities
// and line feeds, the text between them padded so the whole description reaches 1 MiB.
QString paragraph(int index, qsizetype padding) {
    QString text = QStringLiteral("Notice %1 ").arg(index);
    while (text.size() < padding) {
        text += QStringLiteral("news text ニュース本文 & more ");
    }
    text.truncate(padding);
    const qsizetype third = padding / 3;
    return QStringLiteral("<p>") + text.first(third) +
           QStringLiteral(" <a href=\"https://example.org/items/%1\">read more</a>\n").arg(index) +
           text.sliced(third, third) + QStringLiteral("&nbsp;<span class=\"note\">aside</span>&amp;") +
           text.sliced(2 * third) + QStringLiteral("<br>\n<b>bold</b>&nbsp;</p>\n");
}

QString longDescription() {
    constexpr int tagsPerParagraph = 9;
    constexpr int paragraphs = kTagCount / tagsPerParagraph;
    const qsizetype markupSize = paragraph(0, 0).size();
    // Room for the paragraph numbers, which grow to four digits.
    const qsizetype padding = kDescriptionSize / paragraphs - markupSize - 8;
    QString description;
    description.reserve(kDescriptionSize + 1024);
    for (int i = 0; i < paragraphs; ++i) {
        description += paragraph(i, padding);
    }
    // The last tags, so the count is 20,000 exactly.
    for (int i = paragraphs * tagsPerParagraph; i < kTagCount; ++i) {
        description += QStringLiteral("<i>");
    }
    while (description.size() < kDescriptionSize) {
        description += u'x';
    }
    return description;
}

// Anchors whose removals keep joining the next one: "<<<a/a>a/a>a/a>...".
QString joiningDescription() {
    const qsizetype depth = kDescriptionSize / 5;
    return QString(depth, u'<') + QStringLiteral("a/a>").repeated(depth);
}

void runCleanup(benchmark::State& state, const QString& description) {
    const FeedTextCleaner cleaner;
    qsizetype cleanedSize = 0;
    for (auto _ : state) {
        const std::optional<QString> cleaned = cleaner.pulloutTextString(description);
        if (!cleaned) {
            state.SkipWithError("watch break");
            return;
        }
        cleanedSize = cleaned->size();
        benchmark::DoNotOptimize(cleanedSize);
    }
    state.counters["input_chars"] = static_cast<double>(description.size());
    state.counters["output_chars"] = static_cast<double>(cleanedSize);
}

void BM_PulloutTextString(benchmark::State& state) {
    static const QString description = longDescription();
    runCleanup(state, description);
}
BENCHMARK(BM_PulloutTextString)->Unit(benchmark::kMillisecond);

void BM_PulloutTextStringJoins(benchmark::State& state) {
    static const QString description = joiningDescription();
    runCleanup(state, description);
}
BENCHMARK(BM_PulloutTextStringJoins)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
