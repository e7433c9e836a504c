// Reads generated 5-7 MB feeds of each dialect (RSS 1.0, RSS 2.0, Atom; 10,000 items each) and
// prints the parse and everything after it (paths, dates, clean-up, lists) separately, the whole
// read of the file:// address, and, when Python's lxml is installed, its parse and path queries
// on the same files (bench/lxml_read.py) with our time as a ratio of its. Best of seven runs of
// the thread's processor time.
// Set ORVANTA_BENCH_DIR=/some/folder to keep the generated files.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "feeds/RSSReader.h"
#include "platform/XmlDocument.h"

namespace {

// Generates one feed per dialect, writes it to disk and times parsing, extraction and a whole read
// by address, then sets the figures beside lxml's. main takes each Dialect through these phases in
// that order, because extraction works on the document the parse phase leaves behind and the whole
// read needs the file. A feed that cannot be written, parsed or fully extracted ends the run with
// exit code 1. measureLxml runs after the loop, when the files exist, and fills the remaining
// fields of the same Dialect list before the table is printed.
constexpr int itemCount = 10'000;
constexpr int runs = 7;

const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The markup is escaped once, so the XML parser hands over text that still contains HTML tags, and
// "&amp;nbsp;" arrives as the entity "&nbsp;". That leaves the clean-up real work in the extract
// phase.
QByteArray description(const QByteArray& n) {
    return "&lt;p&gt;From &lt;b&gt;Monday&lt;/b&gt; the boats leave every forty minutes; see &lt;a "
           "href=\"https://bench.example/t/" +
           n +
           "\"&gt;the timetable&lt;/a&gt; for details.&lt;br/&gt;Tickets&amp;nbsp;are sold on board and at "
           "the kiosk by the fish market, which opens at six.&lt;/p&gt;";
}

QByteArray title(const QByteArray& n) {
    return "Notice " + n + ": the ferry to the north pier runs on the summer timetable";
}

// Pads to two digits, so 7 becomes "07". Longer numbers would pass through uncut.
QByteArray two(int v) {
    return QByteArray::number(v).rightJustified(2, '0');
}

QByteArray rss20() {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
        "<title>Benchmark Harbour Gazette</title>\n<link>https://bench.example/</link>\n"
        "<description>Generated for the read benchmark</description>\n"
        "<atom:link href=\"https://bench.example/feed.xml\" rel=\"self\"/>\n"
        "<lastBuildDate>Sun, 01 Jun 2025 00:00:00 +0000</lastBuildDate>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The modulos keep the day within 1-28, the hour within 10-21 and the minute within 10-59.
        // For i = 13 the date reads "Sun, 14 May 2025 11:23:00 +0900".
        xml += "<item>\n<title>" + title(n) + "</title>\n<link>https://bench.example/notices/" + n +
               "</link>\n<guid isPermaLink=\"false\">bench-notice-" + n + "</guid>\n<description>" +
               description(n) + "</description>\n<pubDate>" + weekdays[i % 7] + ", " +
               QByteArray::number(1 + i % 28) + " May 2025 " + two(10 + i % 12) + ":" + two(10 + i % 50) +
               ":00 +0900</pubDate>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
}

QByteArray rss10() {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns=\"http://purl.org/rss/1.0/\">\n"
        "<channel rdf:about=\"https://bench.example/\">\n<title>Benchmark Harbour Gazette</title>\n"
        "<link>https://bench.example/</link>\n<description>Generated for the read benchmark</description>\n"
        "<dc:date>2025-06-01T00:00:00+09:00</dc:date>\n</channel>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Items follow the closed channel element as its siblings, unlike in rss20(), where they
        // sit inside it. For i = 30 the date is 2025-05-03T16:40:00+09:00.
        xml += "<item rdf:about=\"https://bench.example/notices/" + n + "\">\n<title>" + title(n) +
               "</title>\n<link>https://bench.example/notices/" + n + "</link>\n<description>" +
               description(n) + "</description>\n<dc:subject>harbour</dc:subject>\n<dc:date>2025-05-" +
               two(1 + i % 28) + "T" + two(10 + i % 12) + ":" + two(10 + i % 50) +
               ":00+09:00</dc:date>\n</item>\n";
    }
    return xml + "</rdf:RDF>\n";
}

QByteArray atom() {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
        "<title>Benchmark Harbour Gazette</title>\n<link href=\"https://bench.example/\"/>\n"
        "<id>urn:bench:feed</id>\n<updated>2025-06-01T00:00:00Z</updated>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The address sits in an href attribute instead of element text, and both dates carry the
        // same value. Hours run from 1 to 12 here, so they need the padding: i = 30 gives
        // 2025-05-03T07:40:00Z.
        xml += "<entry>\n<title>" + title(n) +
               "</title>\n<link rel=\"alternate\" href=\"https://bench.example/notices/" + n +
               "\"/>\n<id>urn:bench:" + n + "</id>\n<published>2025-05-" + two(1 + i % 28) + "T" +
               two(1 + i % 12) + ":" + two(10 + i % 50) + ":00Z</published>\n<updated>2025-05-" +
               two(1 + i % 28) + "T" + two(1 + i % 12) + ":" + two(10 + i % 50) +
               ":00Z</updated>\n<summary type=\"html\">" + description(n) + "</summary>\n</entry>\n";
    }
    return xml + "</feed>\n";
}

// The processor time of this thread: on a busy machine it varies far less than the wall clock.
double threadCpuMs() {
    // Time spent waiting, or used by other threads, is not counted, so the file read figure shows
    // only the work done on this thread.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// ORVANTA_BENCH_REPEAT=n runs each phase n times instead (for a profiler).
double bestMs(const std::function<void()>& work) {
    // Read once per process. An unset or non-numeric variable gives 0, which falls back to the
    // usual number of runs, as a negative value does.
    static const int repeat = qEnvironmentVariableIntValue("ORVANTA_BENCH_REPEAT");
    // Larger than a real measurement, so the first run always replaces it.
    double best = 1e300;
    for (int i = 0; i < (repeat > 0 ? repeat : runs); ++i) {
        const double start = threadCpuMs();
        work();
        best = std::min(best, threadCpuMs() - start);
    }
    return best;
}

// Field order matters: main's brace lists fill the first four by position, with the path left
// empty until the file is named. The lxml figures stay 0 unless measureLxml succeeds.
struct Dialect {
    const char* name;
    FeedFormat format;
    QByteArray (*generate)();
    QString path;
    qint64 bytes = 0;
    double parseMs = 0, extractMs = 0, readMs = 0;
    double lxmlParseMs = 0, lxmlExtractMs = 0;
};

QString python() {
    const QByteArray chosen = qgetenv("ORVANTA_PYTHON");
    if (!chosen.isEmpty())
        return QString::fromLocal8Bit(chosen);
    // Prefers the system interpreter over whichever python3 the PATH would find first.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Fills in lxml's figures; false when lxml cannot run here.
bool measureLxml(QList<Dialect>& dialects) {
    QStringList arguments{QStringLiteral(ORVANTA_SOURCE_DIR "/bench/lxml_read.py")};
    for (const Dialect& d : dialects)
        arguments << d.path;
    QProcess process;
    process.start(python(), arguments);
    // Waits up to ten minutes. A process that never started also makes waitForFinished return
    // false, so a missing Python ends here too.
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    // Results are matched to dialects by position alone, so the script must print exactly one line
    // per file, in argument order.
    if (lines.size() != dialects.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        // The first field is not used; the second is the parse time and the third the extraction
        // time, both in milliseconds. A bad line returns false after earlier dialects were filled,
        // so the figures count only when the result is true.
        if (fields.size() != 3)
            return false;
        dialects[i].lxmlParseMs = fields[1].toDouble();
        dialects[i].lxmlExtractMs = fields[2].toDouble();
    }
    return true;
}

}  // namespace

int main() {
    // Lives until main returns, because the Python process still reads the files after the loop.
    // Its folder is then removed, while one chosen through ORVANTA_BENCH_DIR stays.
    QTemporaryDir temporary;
    const QByteArray keep = qgetenv("ORVANTA_BENCH_DIR");
    const QDir dir(keep.isEmpty() ? temporary.path() : QString::fromLocal8Bit(keep));
    QList<Dialect> dialects{{"RSS 1.0", FormatRSS10, &rss10, {}},
                            {"RSS 2.0", FormatRSS20, &rss20, {}},
                            {"Atom", FormatAtom, &atom, {}}};
    for (Dialect& d : dialects) {
        const QByteArray data = d.generate();
        d.bytes = data.size();
        d.path = dir.filePath(QStringLiteral("bench-%1.xml").arg(static_cast<int>(d.format)));
        QFile file(d.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(d.path));
            return 1;
        }
        // Flushes what QFile has buffered, so that the whole read and lxml, which open the path
        // themselves, see the complete feed.
        file.close();

        // Declared outside the lambda so that the last parse result survives for the extract
        // phase.
        std::optional<XmlDocument> document;
        d.parseMs = bestMs([&] {
            document = XmlDocument::parse(data);
            benchmark::DoNotOptimize(document);
        });
        if (!document) {
            std::fprintf(stderr, "%s: the generated feed does not parse\n", d.name);
            return 1;
        }
        RSSReader reader(QUrl::fromLocalFile(d.path).toString(), true, QStringLiteral("Bench"), d.format);
        int result = -1;
        // The same reader takes the same document on each run, so the count checked below also
        // shows that a repeated read replaces its list and does not add to it.
        d.extractMs = bestMs([&] { result = reader.readHeadlinesFromDocument(*document); });
        // A count alone would not show whether dates were understood, so the first item must also
        // have something other than the "00/00 00:00" date.
        if (result != ReadOK || reader.count() != itemCount ||
            reader.dateAtIndex(0) == QStringLiteral("00/00 00:00")) {
            std::fprintf(stderr, "%s: the read did not take every item (result %d, %d items)\n", d.name,
                         result, reader.count());
            return 1;
        }
        d.readMs = bestMs([&] { result = reader.readHeadlines(); });
    }
    const bool lxml = measureLxml(dialects);

    std::printf("%-8s %7s %9s %11s %9s %13s %9s %14s %11s\n", "dialect", "MB", "parse ms", "extract ms",
                "extract/", "file read ms", "lxml ms", "lxml parse ms", "ours/lxml");
    std::printf("%-8s %7s %9s %11s %9s %13s %9s %14s %11s\n", "", "", "", "", "parse", "", "", "", "");
    for (const Dialect& d : dialects) {
        // Leaves the file read out. With 40 ms parse, 20 ms extract and 100 ms for lxml, the table
        // shows 0.50 for extract/parse and 0.60 for ours/lxml.
        const double ours = d.parseMs + d.extractMs;
        const double theirs = d.lxmlParseMs + d.lxmlExtractMs;
        std::printf("%-8s %7.1f %9.1f %11.1f %9.2f %13.1f ", d.name, static_cast<double>(d.bytes) / 1e6,
                    d.parseMs, d.extractMs, d.extractMs / d.parseMs, d.readMs);
        // Without lxml its total is 0, so dashes are printed and the division is avoided.
        if (lxml)
            std::printf("%9.1f %14.1f %11.2f\n", theirs, d.lxmlParseMs, ours / theirs);
        else
            std::printf("%9s %14s %11s\n", "-", "-", "-");
    }
    if (!lxml)
        std::printf("(Python's lxml is not available: install python3-lxml for the comparison)\n");
    // The goals are only printed for the reader to compare; missing them does not change the exit
    // code.
    std::printf(
        "goals: extract/parse <= 0.50, ours/lxml <= 0.70 (ours = parse + extract, lxml = parse + paths)\n");
    return 0;
}
