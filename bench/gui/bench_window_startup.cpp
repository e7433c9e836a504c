// Start-up of the desktop application to its first painted main window, with 100 stored feeds
// whose names and formats are known (so nothing is fetched) and no board: goal under 0.5 s. The
// peer, timed the same way in the same run, is a bare main window shown and painted; the ratio
// says what the partners' start-up, the tabs and the menus add to it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QVariantList>
#include <QWindow>
#include <functional>
#include <memory>

#include "feeds/RSSList.h"
#include "gui/DesktopApplication.h"
#include "gui/MainWindow.h"
#include "platform/DefaultsStore.h"
#include "settings/Setup.h"

namespace {

// Notes when its window is first painted.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Runs show (which brings window up), then turns the event loop until window's first paint;
// answers the seconds taken from `started`.
double untilPainted(QWidget& window, const std::function<void()>& show, const QElapsedTimer& started) {
    FirstPaint paint;
    window.installEventFilter(&paint);
    show();
    while (!paint.painted && started.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.removeEventFilter(&paint);
    return static_cast<double>(started.nsecsElapsed()) * 1e-9;
}

void writeSettings(const QString& path) {
    QVariantList feeds;
    for (int i = 0; i < 100; ++i)
        feeds.append(toVariant(
            DefaultsRecord{{RSSList::ValidateKey, true},
                           {RSSList::AddressKey, QStringLiteral("http://127.0.0.1:9/%1.xml").arg(i)},
                           {RSSList::NameKey, QStringLiteral("Feed %1").arg(i)},
                           {RSSList::FormatKey, qint64(2)}}));
    DefaultsStore file(path);
    file.setObject(RSSList::SiteAddressesKey, feeds);
    file.setBool(SetupKeys::DisplayAuto, false);
    file.setBool(SetupKeys::VirtualLED, false);
    file.flush();
}

double peerSeconds = 0;

void BM_BareMainWindowPainted(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer started;
        started.start();
        MainWindow window;
        const double seconds = untilPainted(
            window, [&] { window.show(); }, started);
        state.SetIterationTime(seconds);
        peerSeconds = seconds;
    }
}

void BM_DesktopApplicationToFirstPaintedWindow(benchmark::State& state) {
    // A home of its own: nothing the user stored is read or written.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(home.path() + "/no-board"));
    const QString path = home.path() + "/defaults.json";
    writeSettings(path);
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer started;
        started.start();
        DefaultsStore store(path);
        DesktopApplication::Options options;
        options.watchSleep = false;
        options.altHeld = [] { return false; };
        DesktopApplication app(store, options);
        seconds = untilPainted(
            app.mainWindow(), [&] { app.launch(); }, started);
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["goal_s"] = 0.5;
    if (peerSeconds > 0)
        state.counters["ratio_to_bare_window"] = seconds / peerSeconds;
}

}  // namespace

BENCHMARK(BM_BareMainWindowPainted)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopApplicationToFirstPaintedWindow)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
