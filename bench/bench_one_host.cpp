// 100 feeds on one HTTP/2 host (a local nghttpd over TLS): a batch fetch of all of them, against
// `curl --parallel` with the same cap of 8 transfers at once, in the same run. Wall time, best of
// five; curl's figure includes starting the program. Prints why it measured nothing when nghttpd,
// openssl or curl is missing.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

#include "FeedBench.h"
#include "platform/DocumentBatch.h"
#include "platform/DocumentFetcher.h"
#include "support/Http2TestServer.h"

int main() {
    constexpr int feeds = 100;
    constexpr int items = 40;
    constexpr int runs = 5;
    DocumentFetcher::initialize();
    Http2TestServer server;
    qint64 bytes = 0;
    for (int f = 0; f < feeds; ++f) {
        const QByteArray body = feedbench::rss20(f, items);
        // Counts each body once, so the MB printed are those of a single pass over all feeds.
        bytes += body.size();
        server.addFile(QStringLiteral("feed%1.xml").arg(f), body);
    }
    // Exits with 0, so a machine without the tools does not count as a failed run.
    if (!server.start()) {
        std::printf("bench_one_host: %s\n", qPrintable(server.missing()));
        return 0;
    }
    // Changes one field of the current limits and leaves the rest. It has to come before the first
    // batch, and curl gets the same file through --cacert.
    DocumentFetcher::Limits limits = DocumentFetcher::limits();
    limits.caFile = server.caFile();
    DocumentFetcher::setLimits(limits);
    QList<FetchRequest> requests;
    // The cap is read from a default Limits, so curl follows if that default changes. With --fail
    // an HTTP error gives a nonzero exit code, which the loop below checks.
    QStringList curlArguments{QStringLiteral("--parallel"),
                              QStringLiteral("--parallel-max"),
                              QString::number(DocumentBatch::Limits{}.maxTransfers),
                              QStringLiteral("--silent"),
                              QStringLiteral("--fail"),
                              QStringLiteral("--cacert"),
                              QString::fromLocal8Bit(server.caFile())};
    for (int f = 0; f < feeds; ++f) {
        const QString address = server.url(QStringLiteral("/feed%1.xml").arg(f));
        requests.append({address, {}, {}});
        // curl pairs each -o with one address; without its own, a feed's body would go to standard
        // output.
        curlArguments << QStringLiteral("-o") << QStringLiteral("/dev/null") << address;
    }

    double ours = 1e300;
    int connections = 0, peak = 0, failed = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        // The timer is already running, so work begun by the constructor counts. A new batch is
        // made for every run, and it is destroyed after the time is taken.
        DocumentBatch batch(requests);
        for (qsizetype i = 0; i < batch.size(); ++i)
            if (!batch.take(i))
                ++failed;
        ours = std::min(ours, double(timer.nsecsElapsed()) / 1e6);
        // These two describe the last run, which need not be the best one, while failed adds up
        // over all runs: one feed failing every time gives 5.
        connections = batch.connectionsOpened();
        peak = batch.peakTransfers();
    }

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // With no curl the loop never runs and this stays at 1e300, so the report checks the path
    // before it uses the figure.
    double theirs = 1e300;
    for (int r = 0; r < runs && !curl.isEmpty(); ++r) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(curl, curlArguments);
        // False after two minutes or if curl could not start. Zero then marks curl as not
        // measured, even when earlier runs succeeded.
        if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
            std::printf("curl failed: %s\n", process.readAllStandardError().constData());
            theirs = 0;
            break;
        }
        theirs = std::min(theirs, double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("%d feeds (%.1f MB) on one HTTP/2 host over TLS\n", feeds, double(bytes) / 1e6);
    std::printf("batch fetch:      %7.1f ms  (%d connection(s), up to %d transfers at once, %d failed)\n",
                ours, connections, peak, failed);
    if (curl.isEmpty() || theirs <= 0)
        std::printf("curl --parallel:  (not measured)\n");
    else
        std::printf("curl --parallel:  %7.1f ms  (ours/curl %.2f; goal: one connection, close to curl)\n",
                    theirs, ours / theirs);
    // Only our own failed transfers set the exit code; a failure of curl is just printed.
    return failed == 0 ? 0 : 1;
}
