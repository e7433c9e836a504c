// The web page's server library, chosen by measurement: Qt HTTP Server (in the Qt event loop the
// program already runs) against libmicrohttpd (its own thread pool), each answering the same JSON
// body of the size GET /api/state has. wrk drives 50 connections at each for a few seconds; the
// figures are requests per second, the p99 latency and the process CPU each server spent per
// 1000 answers. Usage: bench_web_server [SECONDS] (default 5). Needs wrk.
#include <microhttpd.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <thread>

namespace {

// Built once before main and never changed, so pool threads can read it without a lock. The fixed
// parts, 180 filler letters and 12 messages come to 932 bytes.
const QByteArray body = [] {
    QByteArray json = R"({"state":"showing","headline":")";
    json += QByteArray(180, 'x');
    json += R"(","site":"Example","position":"3/7","messages":[)";
    for (int i = 0; i < 12; ++i)
        json += QByteArray(i ? "," : "") + R"({"headline":"A headline of middling length","new":true})";
    return json + "]}";
}();

// RUSAGE_SELF covers all threads of this process, so it counts the libmicrohttpd pool as well as
// the Qt event loop. wrk is a process of its own and stays out of it.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double requestsPerSecond = 0;
    double p99Ms = 0;
    double cpuPerThousand = 0;
};

// Brings wrk's units to milliseconds: 850 us becomes 0.85, 1.2 s becomes 1200, and ms passes
// unchanged.
double millis(const QString& value, const QString& unit) {
    const double v = value.toDouble();
    if (unit == QLatin1String("us"))
        return v / 1000;
    if (unit == QLatin1String("s"))
        return v * 1000;
    return v;
}

// Runs wrk while the caller's event loop serves; answers the figures wrk printed.
Figures drive(quint16 port, int seconds) {
    // The CPU is read before wrk starts and after it ends, so the difference also holds the small
    // cost of this waiting loop, for both servers alike.
    QProcess wrk;
    const double cpuBefore = cpuSeconds();
    wrk.start(QStringLiteral("wrk"),
              {QStringLiteral("-t2"), QStringLiteral("-c50"), QStringLiteral("-d%1s").arg(seconds),
               QStringLiteral("--latency"), QStringLiteral("http://127.0.0.1:%1/api/state").arg(port)});
    // The Qt server answers only inside processEvents, so the wait for wrk is kept to 1 ms a turn.
    // The libmicrohttpd threads serve without this loop.
    while (!wrk.waitForFinished(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double cpu = cpuSeconds() - cpuBefore;
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    Figures figures;
    const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    const auto p99 = QRegularExpression(QStringLiteral("99%\\s+([0-9.]+)(us|ms|s)")).match(out);
    // Without both figures the result stays all zeros, which main checks before it divides by the
    // rate.
    if (!rate.hasMatch() || !p99.hasMatch()) {
        std::fprintf(stderr, "bench_web_server: wrk printed no figures:\n%s\n", qPrintable(out));
        return figures;
    }
    figures.requestsPerSecond = rate.captured(1).toDouble();
    figures.p99Ms = millis(p99.captured(1), p99.captured(2));
    // The rate times the length gives the number of answers: 5 s of CPU at 40000 requests a second
    // over 5 s is 200000 answers, so 0.025 s per thousand.
    figures.cpuPerThousand = cpu / (figures.requestsPerSecond * seconds / 1000.0);
    return figures;
}

// Runs on the pool's threads, several at a time, and shares only the constant body. Whatever the
// path or method, the answer is the same.
MHD_Result answer(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
                  size_t*, void**) {
    // PERSISTENT means the library uses the bytes in place and neither copies nor frees them, so
    // body has to outlive the daemon. The cast only meets the parameter's type; nothing writes
    // there.
    MHD_Response* response = MHD_create_response_from_buffer(
        size_t(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "Content-Type", "application/json");
    const MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
    // Drops this function's own reference; the queued response keeps another until it has been
    // sent.
    MHD_destroy_response(response);
    return result;
}

void print(const char* name, const Figures& f) {
    std::printf("%-22s %10.0f req/s   p99 %7.2f ms   CPU %6.3f s per 1000 answers\n", name,
                f.requestsPerSecond, f.p99Ms, f.cpuPerThousand);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Looked up before a server starts, so a missing tool ends the run with a message of its own.
    if (QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty()) {
        std::fprintf(stderr, "bench_web_server: wrk is not installed\n");
        return 1;
    }

    QHttpServer qt;
    qt.route(QStringLiteral("/api/state"),
             [] { return QHttpServerResponse(QByteArrayLiteral("application/json"), body); });
    // Port 0 lets the system pick a free port, and listen answers which one it was.
    const quint16 qtPort = qt.listen(QHostAddress::LocalHost, 0);
    const Figures qtFigures = drive(qtPort, seconds);

    // A quarter of the hardware threads, but at least 2: 16 give 4, and an unknown count, reported
    // as 0, gives 2.
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency() / 4);
    // The options are variable arguments, so their types must be exact: the pool size and the
    // limit are read as unsigned int, and MHD_OPTION_END has to close the list.
    MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr,
                                          nullptr, &answer, nullptr, MHD_OPTION_THREAD_POOL_SIZE, threads,
                                          MHD_OPTION_CONNECTION_LIMIT, 1000u, MHD_OPTION_END);
    if (!daemon) {
        std::fprintf(stderr, "bench_web_server: libmicrohttpd did not start\n");
        return 1;
    }
    const quint16 mhdPort = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    const Figures mhdFigures = drive(mhdPort, seconds);
    // Stopping ends the pool's threads before the local and static data they use goes away.
    MHD_stop_daemon(daemon);

    std::printf("50 connections, %d s each, answer of %lld bytes\n", seconds,
                static_cast<long long>(body.size()));
    print("Qt HTTP Server", qtFigures);
    char label[64];
    std::snprintf(label, sizeof label, "libmicrohttpd (%u thr)", threads);
    print(label, mhdFigures);
    // A run without figures has a rate of 0, and the comparison is then left out.
    if (mhdFigures.requestsPerSecond > 0)
        std::printf("Qt / libmicrohttpd: %.2f x the rate, %.2f x the p99, %.2f x the CPU per answer\n",
                    qtFigures.requestsPerSecond / mhdFigures.requestsPerSecond,
                    qtFigures.p99Ms / mhdFigures.p99Ms, qtFigures.cpuPerThousand / mhdFigures.cpuPerThousand);
    return 0;
}
