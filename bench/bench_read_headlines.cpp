// Reads a 5 MB RSS 2.0 file of 10,000 items through RSSReader::readHeadlines (file://) and
// prints items per second. Set ORVANTA_BENCH_FEED=/some/path.xml to keep the generated feed
// there (bench/feedparser_compare.py reads the same file for a comparison).

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

#include "feeds/RSSReader.h"

namespace {

constexpr int itemCount = 10'000;

QByteArray generateFeed() {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QByteArray xml;
    xml.reserve(5'300'000);
    xml +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
        "<title>Benchmark Harbour Gazette</title>\n<link>https://bench.example/</link>\n"
        "<description>Generated for the read benchmark</description>\n"
        "<atom:link href=\"https://bench.example/feed.xml\" rel=\"self\"/>\n"
        "<lastBuildDate>Sun, 01 Jun 2025 00:00:00 +0000</lastBuildDate>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        const int day = 1 + i % 28;
        xml += "<item>\n<title>Notice " + n +
               ": the ferry to the north pier runs on the summer timetable</title>\n";
        xml += "<link>https://bench.example/notices/" + n + "</link>\n";
        xml += "<guid isPermaLink=\"false\">bench-notice-" + n + "</guid>\n";
        xml +=
            "<description>&lt;p&gt;From &lt;b&gt;Monday&lt;/b&gt; the boats leave every forty minutes; "
            "see &lt;a href=\"https://bench.example/t/" +
            n +
            "\"&gt;the timetable&lt;/a&gt; for details.&lt;br/&gt;Tickets&amp;nbsp;are sold on board "
            "and at the kiosk by the fish market, which opens at six.&lt;/p&gt;</description>\n";
        xml += QByteArray("<pubDate>") + days[i % 7] + ", " + QByteArray::number(day) + " May 2025 " +
               QByteArray::number(10 + i % 12) + ":" + QByteArray::number(10 + i % 50) +
               ":00 +0900</pubDate>\n";
        xml += "</item>\n";
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

struct FeedFile {
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;

    FeedFile() {
        const QByteArray keep = qgetenv("ORVANTA_BENCH_FEED");
        path = keep.isEmpty() ? dir.filePath(QStringLiteral("feed.xml")) : QString::fromLocal8Bit(keep);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            size = file.write(generateFeed());
    }
};

FeedFile& feedFile() {
    static FeedFile file;
    return file;
}

void BM_ReadHeadlines(benchmark::State& state) {
    FeedFile& file = feedFile();
    RSSReader reader(QUrl::fromLocalFile(file.path).toString(), true, QStringLiteral("Bench"), FormatRSS20);
    int result = -1;
    for (auto _ : state) {
        result = reader.readHeadlines();
        benchmark::DoNotOptimize(result);
    }
    if (result != ReadOK || reader.count() != itemCount) {
        state.SkipWithError("readHeadlines did not read every item");
        return;
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
    state.SetBytesProcessed(state.iterations() * file.size);
    state.counters["file_MB"] = static_cast<double>(file.size) / 1e6;
}
BENCHMARK(BM_ReadHeadlines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("feed file: %s (%.1f MB, %d items)\n", feedFile().path.toLocal8Bit().constData(),
                static_cast<double>(feedFile().size) / 1e6, itemCount);
    return 0;
}
