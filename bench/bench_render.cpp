// Rendering costs: a FONTX2 render of 700 full-width characters (goal under 0.2 ms), creating a
// MarquoFont once the font files are loaded (goal under 50 us), a system-font render of a
// 60-character headline (goal under 5 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QString>
#include <memory>

#include "render/MarquoFont.h"

namespace {

QString fullWidthText(int length) {
    const QString pattern = QStringLiteral("新着ニュース速報：東京都で今日の天気は晴れ、気温は二十度。");
    QString text;
    while (text.size() < length) {
        text += pattern;
    }
    text.truncate(length);
    return text;
}

void BM_FontxRender700FullWidth(benchmark::State& state) {
    MarquoFont font;
    font.setUseFontx(true);
    const QString text = fullWidthText(700);
    for (auto _ : state) {
        const MarquoBitmap& bitmap = font.bitmapWithString(text);
        benchmark::DoNotOptimize(bitmap.width());
    }
    state.counters["columns"] = font.bitmapWithString(text).width();
}
BENCHMARK(BM_FontxRender700FullWidth)->Unit(benchmark::kMicrosecond);

void BM_CreateMarquoFont(benchmark::State& state) {
    { MarquoFont warmUp; }  // the font files are read on the first creation of the process
    for (auto _ : state) {
        auto font = std::make_unique<MarquoFont>();
        benchmark::DoNotOptimize(font.get());
    }
}
BENCHMARK(BM_CreateMarquoFont)->Unit(benchmark::kMicrosecond);

void BM_SystemFontRender60Headline(benchmark::State& state) {
    MarquoFont font;
    font.setUseFontx(false);
    font.setFontName(QStringLiteral("IPAMincho"));
    const QString headline =
        QStringLiteral("【速報】東京都心で初雪を観測 Record snowfall in Tokyo; trains delayed 2026");
    const QString text = (headline + headline).left(60);
    for (auto _ : state) {
        const MarquoBitmap& bitmap = font.bitmapWithString(text);
        benchmark::DoNotOptimize(bitmap.width());
    }
    state.counters["columns"] = font.bitmapWithString(text).width();
}
BENCHMARK(BM_SystemFontRender60Headline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
