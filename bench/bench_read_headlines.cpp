// Reads generated feeds: 5-7 MB of each dialect (RSS 1.0, RSS 2.0, Atom; 10,000 items of short
// escaped descriptions each), and RSS 2.0 and Atom feeds shaped like real ones, whose 1-5 KB
// descriptions are HTML in CDATA sections (1,000 and 10,000 items). It prints a bare
// xmlReadMemory of the same bytes, our parse, everything after it (paths, dates, clean-up,
// lists), the whole read of the file:// address, and, when Python's lxml is installed, its parse
// and path queries on the same files (bench/lxml_read.py), each as a ratio. Best of at least
// seven runs of the thread's processor time, and of as many as fill 300 ms: a phase of a
// millisecond or two needs more than seven tries to find its best.
// Set ORVANTA_BENCH_DIR=/some/folder to keep the generated files.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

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
#include "platform/DocumentFetcher.h"
#include "platform/XmlDocument.h"

namespace {

constexpr int runs = 7;
constexpr double phaseBudgetMs = 300;
// Ends a phase too short to fill the budget in reasonable time: at 0.01 ms a run, 300 ms would
// take 30,000 runs.
constexpr int mostRuns = 1000;

// Picked by item number modulo 7, apart from the day of the month, so a name need not agree with
// its date.
const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Escaped once for XML, so the parser hands on HTML text with tags. The space entity is escaped
// twice: &amp;nbsp; leaves the parser as &nbsp; and is still there for the clean-up to handle.
QByteArray description(const QByteArray& n) {
    return "&lt;p&gt;From &lt;b&gt;Monday&lt;/b&gt; the boats leave every forty minutes; see &lt;a "
           "href=\"https://bench.example/t/" +
           n +
           "\"&gt;the timetable&lt;/a&gt; for details.&lt;br/&gt;Tickets&amp;nbsp;are sold on board and at "
           "the kiosk by the fish market, which opens at six.&lt;/p&gt;";
}

// Goes unescaped both into plain elements and into CDATA sections, so it must stay free of &, <
// and the sequence that closes a CDATA section.
QByteArray title(const QByteArray& n) {
    return "Notice " + n + ": the ferry to the north pier runs on the summer timetable";
}

// Pads to two digits, 5 to 05, and leaves longer numbers whole.
QByteArray two(int v) {
    return QByteArray::number(v).rightJustified(2, '0');
}

// The remainders keep every date valid: days 1 to 28, hours 10 to 21, minutes 10 to 59. Item 59
// gets Thu, 4 May 2025 21:19:00 +0900. The day is not padded here, unlike in rss20Cdata, so
// one-digit days are read too.
QByteArray rss20(int itemCount) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
        "<title>Benchmark Harbour Gazette</title>\n<link>https://bench.example/</link>\n"
        "<description>Generated for the read benchmark</description>\n"
        "<atom:link href=\"https://bench.example/feed.xml\" rel=\"self\"/>\n"
        "<lastBuildDate>Sun, 01 Jun 2025 00:00:00 +0000</lastBuildDate>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<item>\n<title>" + title(n) + "</title>\n<link>https://bench.example/notices/" + n +
               "</link>\n<guid isPermaLink=\"false\">bench-notice-" + n + "</guid>\n<description>" +
               description(n) + "</description>\n<pubDate>" + weekdays[i % 7] + ", " +
               QByteArray::number(1 + i % 28) + " May 2025 " + two(10 + i % 12) + ":" + two(10 + i % 50) +
               ":00 +0900</pubDate>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
}

// In this dialect the items stand beside the channel, not inside it, so the channel is closed
// before the loop. Dates are in ISO form under dc:date: item 30 gets 2025-05-03T16:40:00+09:00.
QByteArray rss10(int itemCount) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns=\"http://purl.org/rss/1.0/\">\n"
        "<channel rdf:about=\"https://bench.example/\">\n<title>Benchmark Harbour Gazette</title>\n"
        "<link>https://bench.example/</link>\n<description>Generated for the read benchmark</description>\n"
        "<dc:date>2025-06-01T00:00:00+09:00</dc:date>\n</channel>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<item rdf:about=\"https://bench.example/notices/" + n + "\">\n<title>" + title(n) +
               "</title>\n<link>https://bench.example/notices/" + n + "</link>\n<description>" +
               description(n) + "</description>\n<dc:subject>harbour</dc:subject>\n<dc:date>2025-05-" +
               two(1 + i % 28) + "T" + two(10 + i % 12) + ":" + two(10 + i % 50) +
               ":00+09:00</dc:date>\n</item>\n";
    }
    return xml + "</rdf:RDF>\n";
}

// The link is an href attribute and not element text, so reading it takes another path than in the
// RSS feeds. Both dates of an entry are the same; hours run from 1 to 12, and item 13 gets
// 2025-05-14T02:23:00Z.
QByteArray atom(int itemCount) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
        "<title>Benchmark Harbour Gazette</title>\n<link href=\"https://bench.example/\"/>\n"
        "<id>urn:bench:feed</id>\n<updated>2025-06-01T00:00:00Z</updated>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<entry>\n<title>" + title(n) +
               "</title>\n<link rel=\"alternate\" href=\"https://bench.example/notices/" + n +
               "\"/>\n<id>urn:bench:" + n + "</id>\n<published>2025-05-" + two(1 + i % 28) + "T" +
               two(1 + i % 12) + ":" + two(10 + i % 50) + ":00Z</published>\n<updated>2025-05-" +
               two(1 + i % 28) + "T" + two(1 + i % 12) + ":" + two(10 + i % 50) +
               ":00Z</updated>\n<summary type=\"html\">" + description(n) + "</summary>\n</entry>\n";
    }
    return xml + "</feed>\n";
}

// A description as sites send them: 1-5 KB of HTML (paragraphs, links, images, emphasis,
// entities, Japanese and English text) in a CDATA section.
QByteArray htmlDescription(int i) {
    // Built once, at the first call. No paragraph may contain the sequence that closes a CDATA
    // section, or the feed would stop being well formed. Entities such as &amp; and &nbsp; are
    // plain text in CDATA, so they reach the clean-up undecoded.
    static const QByteArray paragraphs[] = {
        "<p>The <strong>north pier</strong> ferry leaves every forty minutes from Monday; the first boat "
        "sails at 06:10 and the last at 21:40. See <a href=\"https://bench.example/timetable?line=n&amp;"
        "season=summer\">the summer timetable</a> for the holiday changes.</p>\n",
        "<p>\xE6\xB8\xAF\xE3\x81\xAE\xE6\x99\x82\xE5\x88\xBB\xE8\xA1\xA8\xE3\x81\x8C\xE5\xA4\x89\xE3\x82\x8F"
        "\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE8\xA9\xB3\xE3\x81\x97\xE3\x81\x8F\xE3\x81\xAF"
        "<a href=\"https://bench.example/ja/notice\">\xE3\x81\x8A\xE7\x9F\xA5\xE3\x82\x89\xE3\x81\x9B</a>"
        "\xE3\x82\x92\xE3\x81\x94\xE8\xA6\xA7\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82"
        "</p>\n",
        "<figure><img src=\"https://bench.example/img/pier-2025-05.jpg\" alt=\"The pier at dawn\" "
        "width=\"640\" "
        "height=\"360\" loading=\"lazy\" /><figcaption>The pier at dawn &mdash; photo by the harbour "
        "office</figcaption></figure>\n",
        "<p>Tickets&nbsp;are sold on board and at the kiosk by the fish market, which opens at six. "
        "<em>Season passes</em> are <span class=\"price\">&yen;12,000</span> for adults and half that for "
        "children under twelve.<br />Bicycles travel free on every crossing.</p>\n",
        "<ul><li>Monday to Friday: every 40 minutes</li><li>Saturday: every 30 minutes</li>"
        "<li>Sunday and holidays: every hour, from 08:00</li></ul>\n",
        "<blockquote><p>&ldquo;We expect the new boats to cut the crossing to eighteen minutes,&rdquo; said "
        "the "
        "harbour master.</p></blockquote>\n",
    };
    // Spreads the sizes over 1024 to 5119 bytes without a random generator, so every run makes the
    // same feed. Item 0 aims at 1024, item 1 at 4847 (7919 - 4096 = 3823, plus 1024), item 2 at
    // 4574. As 7919 is odd, the sizes repeat only after 4096 items. The product fits an int up to
    // item 271,181.
    const int target = 1024 + (i * 7919) % 4096;
    QByteArray html;
    // The loop adds whole paragraphs and so runs past the target by less than one of them; the
    // extra 512 bytes are room for that.
    html.reserve(target + 512);
    // Starting at paragraph i % 6 gives neighbouring items different openings. Paragraphs are
    // never cut, so the tags stay balanced.
    for (int p = i; html.size() < target; ++p)
        html += paragraphs[p % 6];
    return "<![CDATA[" + html + "]]>";
}

// Beside the long descriptions, the titles, creators and categories are CDATA as well, and tabs
// indent the elements, so the tree holds more nodes per item than the one from rss20. Days are
// padded: item 0 gets Mon, 01 May 2025 10:10:00 +0000.
QByteArray rss20Cdata(int itemCount) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
        "<title>Benchmark Harbour Gazette</title>\n<link>https://bench.example/</link>\n"
        "<description>Generated for the read benchmark</description>\n<language>ja</language>\n"
        "<atom:link href=\"https://bench.example/feed.xml\" rel=\"self\" type=\"application/rss+xml\"/>\n"
        "<lastBuildDate>Sun, 01 Jun 2025 00:00:00 +0000</lastBuildDate>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<item>\n\t<title><![CDATA[" + title(n) +
               "]]></title>\n\t<link>https://bench.example/notices/" + n +
               "/</link>\n\t<dc:creator><![CDATA[Harbour Office]]></dc:creator>\n\t<pubDate>" +
               weekdays[i % 7] + ", " + two(1 + i % 28) + " May 2025 " + two(10 + i % 12) + ":" +
               two(10 + i % 50) +
               ":00 +0000</pubDate>\n\t<category><![CDATA[Ferries]]></category>\n"
               "\t<guid isPermaLink=\"false\">https://bench.example/?p=" +
               n + "</guid>\n\t<description>" + htmlDescription(i) + "</description>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
}

QByteArray atomCdata(int itemCount) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
        "xml:lang=\"ja\">\n"
        "<title type=\"text\">Benchmark Harbour Gazette</title>\n<link rel=\"alternate\" type=\"text/html\" "
        "href=\"https://bench.example/\"/>\n<link rel=\"self\" href=\"https://bench.example/atom.xml\"/>\n"
        "<id>urn:bench:feed</id>\n<updated>2025-06-01T00:00:00Z</updated>\n";
    for (int i = 0; i < itemCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Used for both updated and published, so it makes no difference to the result which of
        // the two a reader prefers.
        const QByteArray when =
            "2025-05-" + two(1 + i % 28) + "T" + two(1 + i % 12) + ":" + two(10 + i % 50) + ":00Z";
        xml += "<entry>\n\t<author><name>Harbour Office</name></author>\n\t<title type=\"html\"><![CDATA[" +
               title(n) +
               "]]></title>\n\t<link rel=\"alternate\" type=\"text/html\" "
               "href=\"https://bench.example/notices/" +
               n + "/\"/>\n\t<id>https://bench.example/?p=" + n + "</id>\n\t<updated>" + when +
               "</updated>\n\t<published>" + when +
               "</published>\n\t<category term=\"Ferries\"/>\n"
               "\t<summary type=\"html\">" +
               htmlDescription(i) + "</summary>\n</entry>\n";
    }
    return xml + "</feed>\n";
}

// The processor time of this thread: on a busy machine it varies far less than the wall clock.
double threadCpuMs() {
    timespec now{};
    // Time spent blocked, on the disk for example, or used by other threads is not counted, and
    // that holds for the file read figure too.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// ORVANTA_BENCH_REPEAT=n runs each phase n times instead (for a profiler).
double bestMs(const std::function<void()>& work) {
    // Read once, at the first call. Unset or not a number gives 0, which selects the usual rule.
    static const int repeat = qEnvironmentVariableIntValue("ORVANTA_BENCH_REPEAT");
    double best = 1e300;
    double spent = 0;
    // Without a repeat count, a 50 ms phase stops after 7 runs with 350 ms spent, a 2 ms phase
    // after 150 runs, and a 0.1 ms phase at the limit of 1000 runs with only 100 ms spent. A
    // repeat count overrides both the minimum and the budget.
    for (int i = 0; repeat > 0 ? i < repeat : (i < runs || (spent < phaseBudgetMs && i < mostRuns)); ++i) {
        const double start = threadCpuMs();
        work();
        const double took = threadCpuMs() - start;
        // The smallest time is kept because disturbances such as cold caches only add to a run.
        best = std::min(best, took);
        spent += took;
    }
    return best;
}

// One row of the printed table. main lists the first five fields, with the path left empty, and
// fills in the path, the size and the times as it goes. The lxml times stay 0 unless measureLxml
// sets them.
struct Dialect {
    const char* name;
    FeedFormat format;
    QByteArray (*generate)(int);
    int items;
    QString path;
    qint64 bytes = 0;
    double bareMs = 0, parseMs = 0, extractMs = 0, readMs = 0;
    double lxmlParseMs = 0, lxmlExtractMs = 0;
};

// ORVANTA_PYTHON wins. Next comes the system interpreter, the one that sees a python3-lxml
// installed from the distribution's packages, ahead of whatever python3 is first in PATH.
QString python() {
    const QByteArray chosen = qgetenv("ORVANTA_PYTHON");
    if (!chosen.isEmpty())
        return QString::fromLocal8Bit(chosen);
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Fills in lxml's figures; false when lxml cannot run here.
bool measureLxml(QList<Dialect>& dialects) {
    QStringList arguments{QStringLiteral(ORVANTA_SOURCE_DIR "/bench/lxml_read.py")};
    // The script's output lines are matched to dialects by position alone, so the paths must be
    // passed in list order.
    for (const Dialect& d : dialects)
        arguments << d.path;
    QProcess process;
    process.start(python(), arguments);
    // Waits up to ten minutes; it also fails when Python could not be started. The exit status is
    // tested before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != dialects.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line must have exactly three fields: the second is the parse time, the third the time
        // of the path queries, and the first is not looked at. A bad line can leave earlier
        // dialects filled in, but main prints none of these figures once this returns false.
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 3)
            return false;
        dialects[i].lxmlParseMs = fields[1].toDouble();
        dialects[i].lxmlExtractMs = fields[2].toDouble();
    }
    return true;
}

}  // namespace

int main() {
    // Lives until main returns and then removes its folder, so the files must be used before that.
    // With ORVANTA_BENCH_DIR set they go to that folder and stay; it must already exist, since
    // opening a file does not create it.
    QTemporaryDir temporary;
    const QByteArray keep = qgetenv("ORVANTA_BENCH_DIR");
    const QDir dir(keep.isEmpty() ? temporary.path() : QString::fromLocal8Bit(keep));
    // Feeds with the same name are told apart by their item count in the table and by a running
    // number in their file names.
    QList<Dialect> dialects{{"RSS 1.0", FormatRSS10, &rss10, 10'000, {}},
                            {"RSS 2.0", FormatRSS20, &rss20, 10'000, {}},
                            {"Atom", FormatAtom, &atom, 10'000, {}},
                            {"RSS 2.0 CDATA", FormatRSS20, &rss20Cdata, 1'000, {}},
                            {"RSS 2.0 CDATA", FormatRSS20, &rss20Cdata, 10'000, {}},
                            {"Atom CDATA", FormatAtom, &atomCdata, 1'000, {}},
                            {"Atom CDATA", FormatAtom, &atomCdata, 10'000, {}}};
    // The large CDATA feeds pass the fetcher's usual 16 MB cap.
    DocumentFetcher::Limits limits = DocumentFetcher::limits();
    // The CDATA descriptions average about 3 KB, so 10,000 of them come to more than 30 MB. Under
    // the usual cap the file read of those feeds would fail and end the program.
    limits.maxBodyBytes = 256 * 1024 * 1024;
    DocumentFetcher::setLimits(limits);
    // Sets up libxml2's global state now, so the first timed parse is not charged for it.
    xmlInitParser();
    int fileNumber = 0;
    for (Dialect& d : dialects) {
        const QByteArray data = d.generate(d.items);
        d.bytes = data.size();
        d.path = dir.filePath(QStringLiteral("bench-%1.xml").arg(++fileNumber));
        QFile file(d.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(d.path));
            return 1;
        }
        // Writes out what QFile still buffers. The file read and lxml open the file by its path
        // and would otherwise find it cut short.
        file.close();

        // The peer: libxml2's own tree of the same bytes, made and freed as ours is.
        d.bareMs = bestMs([&] {
            // Network access is off, and errors and warnings are not printed, so no output slows
            // the peer.
            xmlDocPtr doc = xmlReadMemory(data.constData(), static_cast<int>(data.size()), nullptr, nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        });
        // The parsed document is destroyed inside the timed work, so freeing it counts here as it
        // does for the peer.
        d.parseMs = bestMs([&] {
            std::optional<XmlDocument> parsed = XmlDocument::parse(data);
            benchmark::DoNotOptimize(parsed);
        });
        // Parsed once more outside the timing and shared by all the extract runs, so that
        // extractMs holds no parse time.
        const std::optional<XmlDocument> document = XmlDocument::parse(data);
        if (!document) {
            std::fprintf(stderr, "%s: the generated feed does not parse\n", d.name);
            return 1;
        }
        RSSReader reader(QUrl::fromLocalFile(d.path).toString(), true, QStringLiteral("Bench"), d.format);
        int result = -1;
        // The same reader is run again and again, so each call has to replace the items of the
        // last: if they piled up, the count check below would fail.
        d.extractMs = bestMs([&] { result = reader.readHeadlinesFromDocument(*document); });
        // Guards the figures: a read that dropped items, or gave the first one no real date or an
        // empty description, would look fast for doing less work.
        if (result != ReadOK || reader.count() != d.items ||
            reader.dateAtIndex(0) == QStringLiteral("00/00 00:00") ||
            reader.descriptionAtIndex(0)->isEmpty()) {
            std::fprintf(stderr, "%s: the read did not take every item (result %d, %d items)\n", d.name,
                         result, reader.count());
            return 1;
        }
        d.readMs = bestMs([&] { result = reader.readHeadlines(); });
        if (result != ReadOK) {
            std::fprintf(stderr, "%s: the file read failed (result %d)\n", d.name, result);
            return 1;
        }
    }
    // Called after the loop because it needs every file written and every path set; one Python
    // process handles them all.
    const bool lxml = measureLxml(dialects);

    std::printf("%-14s %6s %6s %8s %8s %7s %8s %8s %9s %8s %9s\n", "feed", "items", "MB", "bare ms",
                "parse ms", "parse/", "extract", "extract/", "file read", "lxml ms", "ours/lxml");
    std::printf("%-14s %6s %6s %8s %8s %7s %8s %8s %9s %8s %9s\n", "", "", "", "", "", "bare", "ms", "parse",
                "ms", "", "");
    for (const Dialect& d : dialects) {
        // Parse plus extract is the counterpart of lxml's parse plus path queries. With 300 ms
        // here and 500 ms there, the last column shows 0.60, and below 1 we are faster.
        const double ours = d.parseMs + d.extractMs;
        const double theirs = d.lxmlParseMs + d.lxmlExtractMs;
        // Leaves the line open; one of the two branches below adds the lxml columns and the line
        // break. The widths must match those of both heading rows.
        std::printf("%-14s %6d %6.1f %8.1f %8.1f %7.2f %8.1f %8.2f %9.1f ", d.name, d.items,
                    static_cast<double>(d.bytes) / 1e6, d.bareMs, d.parseMs, d.parseMs / d.bareMs,
                    d.extractMs, d.extractMs / d.parseMs, d.readMs);
        if (lxml)
            std::printf("%8.1f %9.2f\n", theirs, ours / theirs);
        else
            std::printf("%8s %9s\n", "-", "-");
    }
    if (!lxml)
        std::printf("(Python's lxml is not available: install python3-lxml for the comparison)\n");
    std::printf(
        "goals: parse/bare <= 1.10, extract/parse <= 0.50, ours/lxml <= 0.70 (bare = xmlReadMemory, ours = "
        "parse + extract, lxml = parse + paths)\n");
    // The goals are only printed: missing one does not change the exit code, while a failed write,
    // parse or read has already returned 1.
    return 0;
}
