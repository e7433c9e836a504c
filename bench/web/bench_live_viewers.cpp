// 50 live viewers beside a scrolling board: orvanta-rss --headless --web 0 in its own process, on
// the simulated board at 19200 baud and speed 1 (8 ms a column), showing the bundled sample feeds.
// Two runs of the same length, without viewers and with 50 WebSocket viewers in this process.
// Figures: the board's underruns, the program's CPU (seconds of CPU per second, so 1.0 is one
// core) and the frames' lag from the program's stamp to a viewer's receipt (p50, p99).
// Goals: 0 underruns, CPU with viewers within +0.10 of a core of the run without, p99 < 100 ms.
// Usage: bench_live_viewers [SECONDS] (default 20).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "app/SampleFeedServer.h"
#include "boardsim/BoardSimulator.h"
#include "feeds/RSSList.h"
#include "platform/DefaultsStore.h"
#include "platform/ResourceLocator.h"
#include "settings/Setup.h"

namespace {

using namespace std::chrono;

// Answers the CPU time the process has used since it started, user and system together, so a
// caller takes the difference of two calls. A stat file that cannot be opened gives 0, and so does
// a field that is not there.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The kernel counts both fields in clock ticks: at 100 ticks a second, 150 user and 50 system
    // ticks make 2.0 seconds.
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// The viewers' sockets belong to this thread and receive only while its event loop turns, so a
// plain sleep here would hold their frames back and add to the measured lag. The wait can overrun
// by the length of its last turn.
void pump(milliseconds during) {
    const auto end = steady_clock::now() + during;
    while (steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Figures {
    std::int64_t underruns = 0;
    double cpuPerSecond = 0;
    // Milliseconds, one entry a frame in order of arrival; percentile sorts a copy of its own.
    std::vector<double> lags;
    std::int64_t frames = 0;
};

// p is a fraction from 0 to 1. The index is p times the count, rounded down and held at the last
// value: 200 values at 0.99 give index 198, the second largest. No values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Opens the viewers, lets them settle, then reads the underrun and CPU counters before and after
// one stretch of pumping, so that what happened earlier in the program's life drops out. With 0
// viewers the same steps and waits run, which keeps two runs comparable.
Figures measure(BoardSimulator& board, qint64 pid, quint16 port, int viewers, int seconds) {
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    Figures figures;
    for (int i = 0; i < viewers; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        // Messages arrive only while this thread pumps, so the handler changes figures without a
        // lock.
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&figures](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("type")).toString() != QLatin1String("frame"))
                return;
            // The subtraction needs t in milliseconds of the same steady clock, which on Linux is
            // shared by the processes of one machine. A receipt at 5000.25 ms with a t of 4990 is
            // a lag of 10.25 ms.
            const double now =
                double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
            figures.lags.push_back(now / 1000.0 - message.value(QStringLiteral("t")).toDouble());
            ++figures.frames;
        });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(port)));
        sockets.push_back(std::move(socket));
    }
    pump(2s);  // connected, and past the first frame each
    figures.lags.clear();
    figures.frames = 0;
    const std::int64_t underrunsBefore = board.status().underruns;
    const double cpuBefore = processCpuSeconds(pid);
    const auto start = steady_clock::now();
    pump(seconds * 1s);
    // pump may overrun, so the CPU is divided by the time that really passed: 1.5 s of CPU over 20
    // s is 0.075 of a core.
    const double elapsed = duration<double>(steady_clock::now() - start).count();
    figures.cpuPerSecond = (processCpuSeconds(pid) - cpuBefore) / elapsed;
    figures.underruns = board.status().underruns - underrunsBefore;
    for (auto& socket : sockets)
        socket->close();
    pump(500ms);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 2.
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    // Declared before the board and the program, so the directory is deleted only after both are
    // gone.
    QTemporaryDir home;
    BoardSimulator::Options options;
    options.linkPath = home.filePath(QStringLiteral("tty.sim"));
    options.scmodeDiv = 1;
    BoardSimulator board(options);
    SampleFeedServer feeds;
    if (!board.start() || !feeds.start(ResourceLocator::path(QStringLiteral("samples")))) {
        std::fprintf(stderr, "bench_live_viewers: no board or no feeds: %s %s\n",
                     qPrintable(board.errorString()), qPrintable(feeds.errorString()));
        return 1;
    }
    {
        // The path has to agree with HOME and XDG_CONFIG_HOME in the program's environment below.
        // The settings are flushed and the store is gone before the program starts.
        DefaultsStore store(home.filePath(QStringLiteral(".config/OrvantaRSS/defaults.json")));
        QVariantList list;
        for (const QString& url : feeds.urls())
            list.append(toVariant(DefaultsRecord{{RSSList::ValidateKey, true}, {RSSList::AddressKey, url}}));
        store.setObject(RSSList::SiteAddressesKey, list);
        store.setInteger(SetupKeys::ScrollSpeed, 1);
        store.flush();
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("ORVANTA_SERIAL_PORTS"), options.linkPath);
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss"));
    program.setArguments({QStringLiteral("--headless"), QStringLiteral("--web"), QStringLiteral("0")});
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start();
    QString err;
    quint16 port = 0;
    static const QRegularExpression listening(QStringLiteral("web page on http://[^:]+:(\\d+)/"));
    // Up to 300 waits of 100 ms, so about 30 s at most. err keeps what came before, so a line cut
    // between two reads still matches, and the slash at the pattern's end keeps a port number from
    // being taken while digits are missing.
    for (int i = 0; i < 300 && port == 0; ++i) {
        program.waitForReadyRead(100);
        err += QString::fromUtf8(program.readAllStandardError());
        if (const auto match = listening.match(err); match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_live_viewers: the program did not listen:\n%s\n", qPrintable(err));
        return 1;
    }
    // Let the first read end and the scroll begin.
    pump(5s);
    // Both runs measure the same running program, so they share its start-up, feeds and settings.
    const Figures quiet = measure(board, program.processId(), port, 0, seconds);
    const Figures watched = measure(board, program.processId(), port, 50, seconds);
    program.terminate();
    program.waitForFinished(10000);

    std::printf("%d s each, board at speed 1 (8 ms a column), 19200 baud\n", seconds);
    std::printf("no viewers:  underruns %lld   CPU %.3f of a core\n", static_cast<long long>(quiet.underruns),
                quiet.cpuPerSecond);
    std::printf(
        "50 viewers:  underruns %lld   CPU %.3f of a core   frames %lld   lag p50 %.1f ms  p99 %.1f ms\n",
        static_cast<long long>(watched.underruns), watched.cpuPerSecond,
        static_cast<long long>(watched.frames), percentile(watched.lags, 0.5),
        percentile(watched.lags, 0.99));
    // The goals are printed for the reader only: the exit status is 0 whether or not they are met.
    std::printf(
        "CPU with viewers - without: %+.3f of a core (goal <= +0.10); underruns goal 0; p99 goal < 100 ms\n",
        watched.cpuPerSecond - quiet.cpuPerSecond);
    return 0;
}
