// Start-up of the window: from the start of a process to the first paint of the main window, with
// 100 stored feeds (named and typed, so nothing is fetched) and a stored list of 4,000 messages,
// in a home of its own, through the desktop application's own start-up (the board's test
// included). The peer is an empty QMainWindow's first paint in a process of its own. Each start
// is a fresh process: the parent runs this program again with --child.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "WindowBench.h"
#include "gui/DesktopApplication.h"
#include "gui/MainWindow.h"
#include "platform/DocumentFetcher.h"

using windowbench::monotonicNs;

namespace {

constexpr int Runs = 7;

// Notes the first paint event that reaches the target window or a widget inside it, then lets
// the rest of that frame finish before the event loop ends.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* target) : m_target(target) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintNs == 0 && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_target) {
            paintNs = monotonicNs();
            QTimer::singleShot(0, [this] {
                frameNs = monotonicNs();
                if (quitAfterFrame)
                    QCoreApplication::quit();
            });
        }
        return false;
    }
    qint64 paintNs = 0;
    qint64 frameNs = 0;
    // Off while the start-up runs its own event loops: a quit would end one of those instead.
    bool quitAfterFrame = false;

private:
    QWidget* m_target;
};

int runChild(int argc, char** argv, bool emptyWindow, qint64 mainNs) {
    DocumentFetcher::initialize();
    QApplication app(argc, argv);
    const qint64 appNs = monotonicNs();
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<DesktopApplication> desk;
    std::unique_ptr<QMainWindow> empty;
    QWidget* window = nullptr;
    if (emptyWindow) {
        empty = std::make_unique<QMainWindow>();
        empty->resize(900, 700);
        window = empty.get();
    } else {
        store = std::make_unique<DefaultsStore>(DefaultsStore::standardPath());
        DesktopApplication::Options options;
        options.noAuto = true;
        options.watchSleep = false;
        desk = std::make_unique<DesktopApplication>(*store, options);
        window = &desk->mainWindow();
    }
    const qint64 builtNs = monotonicNs();
    FirstPaint watch(window);
    app.installEventFilter(&watch);
    qint64 startedNs = 0;
    if (desk) {
        // The start-up paints the main window itself; the event loop below ends that frame.
        desk->launch();
        startedNs = monotonicNs();
    } else {
        window->show();
    }
    watch.quitAfterFrame = true;
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    const int code = watch.frameNs != 0 ? 0 : app.exec();
    app.removeEventFilter(&watch);
    std::printf("main %lld\napp %lld\nbuilt %lld\npaint %lld\nframe %lld\nstarted %lld\n",
                static_cast<long long>(mainNs), static_cast<long long>(appNs),
                static_cast<long long>(builtNs), static_cast<long long>(watch.paintNs),
                static_cast<long long>(watch.frameNs),
                static_cast<long long>(startedNs ? startedNs : builtNs));
    if (desk) {
        const MessageList::ListPtr stored = desk->objects().messageList().lastMSG();
        std::printf("feeds %d\nstored %lld\nrows %d\nboard %d\n", desk->objects().rssList().feedCount(),
                    static_cast<long long>(stored ? stored->size() : 0),
                    desk->mainWindow().msgListView()->model()->rowCount(),
                    desk->objects().setup().ledSystem() ? 1 : 0);
        desk->terminate();
    }
    return code;
}

// One start's stamps, keyed by name; "start" is taken by the parent just before it starts it.
using Stamps = QMap<QByteArray, qint64>;

// The serial ports a start finds: none, or one pseudo-terminal where no board answers. The
// machine's own ports are never opened.
bool runOnce(const QString& program, bool emptyWindow, const QString& ports, Stamps& stamps) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANTA_SERIAL_PORTS"), ports);
    child.setProcessEnvironment(environment);
    const qint64 start = monotonicNs();
    child.start(program, {QStringLiteral("--child"),
                          emptyWindow ? QStringLiteral("empty") : QStringLiteral("window")});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the %s start failed\n", emptyWindow ? "empty" : "window");
        return false;
    }
    stamps.clear();
    stamps.insert("start", start);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            stamps.insert(parts[0], parts[1].toLongLong());
    }
    return stamps.value("paint") != 0;
}

double medianMs(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

struct Phase {
    const char* label;
    QByteArray from;
    QByteArray to;
};

}  // namespace

int main(int argc, char** argv) {
    const qint64 mainNs = monotonicNs();
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, std::strcmp(argv[2], "empty") == 0, mainNs);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DocumentFetcher::initialize();
    QApplication app(argc, argv);
    windowbench::BenchHome home;
    const QString noPort = home.path() + QStringLiteral("/no-board");
    qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(noPort));
    const int silentBoard = posix_openpt(O_RDWR | O_NOCTTY);
    if (silentBoard < 0 || grantpt(silentBoard) != 0 || unlockpt(silentBoard) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const QString silentPort = QString::fromLocal8Bit(ptsname(silentBoard));
    // One read from the fixtures stores the message list a later start finds.
    qsizetype stored = 0;
    {
        windowbench::Desk desk;
        desk.startObjects();
        desk.objects.messageList().readRSSPages();
        stored = desk.objects.messageList().lastMSG()->size();
    }
    std::printf("Window start-up: %d stored feeds, %lld stored messages, platform %s, median of %d starts\n",
                windowbench::FeedCount, static_cast<long long>(stored),
                qgetenv("QT_QPA_PLATFORM").constData(), Runs);

    const QString program = QCoreApplication::applicationFilePath();
    QMap<QByteArray, QList<double>> window;
    QMap<QByteArray, QList<double>> silent;
    QMap<QByteArray, QList<double>> empty;
    Stamps stamps;
    const QList<Phase> phases{{"process start to main()", "start", "main"},
                              {"QApplication", "main", "app"},
                              {"windows and objects built", "app", "built"},
                              {"start-up (or show) to first paint event", "built", "paint"},
                              {"first paint to end of that frame", "paint", "frame"},
                              {"total: process start to first paint", "start", "paint"},
                              {"process start to end of start-up", "start", "started"}};
    // The first start of each warms the disk cache and is not counted.
    for (int run = 0; run <= Runs; ++run) {
        for (const int kind : {0, 1, 2}) {
            const bool emptyWindow = kind == 0;
            if (!runOnce(program, emptyWindow, kind == 2 ? silentPort : noPort, stamps))
                return 1;
            if (run == 0) {
                if (kind != 0)
                    std::printf(
                        "after start-up (%s): %lld feeds in the list, %lld messages stored, %lld rows in "
                        "the message table, %s\n",
                        kind == 1 ? "no port" : "silent port", stamps.value("feeds"), stamps.value("stored"),
                        stamps.value("rows"), stamps.value("board") ? "a board" : "no board");
                continue;
            }
            for (const Phase& phase : phases)
                (kind == 0   ? empty
                 : kind == 1 ? window
                             : silent)[phase.label]
                    .append(double(stamps.value(phase.to) - stamps.value(phase.from)) / 1e6);
        }
    }
    std::printf("%-56s %12s %14s %14s\n", "", "main window", "silent port", "empty window");
    for (const Phase& phase : phases)
        std::printf("%-56s %9.1f ms %11.1f ms %11.1f ms\n", phase.label, medianMs(window[phase.label]),
                    medianMs(silent[phase.label]), medianMs(empty[phase.label]));
    const char* const firstPaint = "total: process start to first paint";
    const double total = medianMs(window[firstPaint]);
    const double peer = medianMs(empty[firstPaint]);
    const double silentTotal = medianMs(silent[firstPaint]);
    std::printf(
        "main window / empty QMainWindow: %.2fx; first paint %.1f ms without a port, %.1f ms with a port "
        "where no board answers (its test runs beside the painting); goal under 300 ms: %s, %s\n",
        peer > 0 ? total / peer : 0.0, total, silentTotal, total < 300.0 ? "met" : "missed",
        silentTotal < 300.0 ? "met" : "missed");
    close(silentBoard);
    return 0;
}
