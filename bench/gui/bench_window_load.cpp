// The window under load: with 100 feeds and 4,000 messages the main window opens, its message
// table is scrolled from top to bottom, the four tabs are switched through and the window is
// resized, and then the read command reads 100 loopback feeds that answer after 100 ms, once
// alone and once with the LED progress on the simulated board, while a 10 ms timer on the main
// thread notes the gap between its ticks. The peer is the same timer over an idle event loop,
// which shows the timer's own lateness.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "WindowBench.h"
#include "boardsim/BoardSimulator.h"
#include "platform/DocumentFetcher.h"
#include "support/FastBoardOptions.h"
#include "support/HttpTestServer.h"

namespace {

constexpr double GoalMs = 50.0;

// Gaps between the ticks of a 10 ms timer on the main thread, by phase.
class GapRecorder : public QObject {
public:
    GapRecorder() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_gaps.append(double(now - m_last) / 1e6);
            m_last = now;
        });
        m_clock.start();
    }
    void begin() {
        m_gaps.clear();
        // From the start, so work done before the first tick counts as a gap too.
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    QList<double> end() {
        m_timer.stop();
        return m_gaps;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    QList<double> m_gaps;
};

struct Figures {
    double longest = 0;
    double p99 = 0;
    double median = 0;
    qsizetype ticks = 0;
};

Figures figuresOf(QList<double> gaps) {
    Figures f;
    if (gaps.isEmpty())
        return f;
    std::sort(gaps.begin(), gaps.end());
    f.longest = gaps.last();
    f.p99 = gaps[std::min(gaps.size() - 1, qsizetype(double(gaps.size()) * 0.99))];
    f.median = gaps[gaps.size() / 2];
    f.ticks = gaps.size();
    return f;
}

// Lets the event loop run for ms (the timer ticks, posted paints happen).
void settle(int ms) {
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void report(const char* label, const QList<double>& gaps, int steps) {
    const Figures f = figuresOf(gaps);
    std::printf("%-40s %6d steps %6lld ticks  longest %6.1f ms  p99 %6.1f ms  median %5.1f ms\n", label,
                steps, static_cast<long long>(f.ticks), f.longest, f.p99, f.median);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DocumentFetcher::initialize();
    QApplication app(argc, argv);
    windowbench::BenchHome home;
    windowbench::Desk desk;
    desk.startObjects();
    desk.objects.messageList().readRSSPages();
    QCoreApplication::processEvents();  // the model's queued reset

    GapRecorder recorder;
    QList<double> all;
    std::printf("Window under load: %d feeds, %d messages, platform %s, a 10 ms timer on the main thread\n",
                desk.objects.rssList().feedCount(), desk.objects.messageList().messageCount(),
                qgetenv("QT_QPA_PLATFORM").constData());

    recorder.begin();
    settle(1000);
    const QList<double> idle = recorder.end();
    report("idle event loop (peer)", idle, 0);

    recorder.begin();
    QElapsedTimer opening;
    opening.start();
    desk.buildWindow();
    const double buildMs = double(opening.nsecsElapsed()) / 1e6;
    desk.window->selectTab(MainWindow::MessageIdentifier);
    desk.window->show();
    for (int wait = 0; wait < 500 && !desk.window->windowHandle()->isExposed(); ++wait)
        settle(10);
    if (!desk.window->windowHandle()->isExposed()) {
        std::fprintf(stderr, "the main window was never exposed\n");
        return 1;
    }
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    settle(100);
    QList<double> gaps = recorder.end();
    report("build and open the window", gaps, 1);
    std::printf("%-40s build %.1f ms, then shown and exposed at %.1f ms\n", "", buildMs, openMs);

    // Each step is one user action; the loop runs between steps as it would between key presses.
    const auto phase = [&](const char* label, int steps, const std::function<void(int)>& step) {
        recorder.begin();
        for (int i = 0; i < steps; ++i) {
            step(i);
            settle(3);
        }
        settle(30);
        const QList<double> phaseGaps = recorder.end();
        report(label, phaseGaps, steps);
        all.append(phaseGaps);
    };

    QTableView* table = desk.window->msgListView();
    QScrollBar* bar = table->verticalScrollBar();
    const int rows = desk.messageModel->rowCount();
    phase("scroll the message table by pages", 1, [&](int) {
        for (int value = bar->minimum(); value < bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            settle(1);
        }
        bar->setValue(bar->maximum());
    });
    phase("scrollTo every 25th row, top to bottom", rows / 25 + 1,
          [&](int i) { table->scrollTo(desk.messageModel->index(std::min(rows - 1, i * 25), 0)); });
    phase("select rows while scrolling", 200, [&](int i) { table->selectRow((i * 20) % rows); });

    phase("switch through the four tabs, 5 times", 20,
          [&](int i) { desk.window->mainTab()->setCurrentIndex(i % desk.window->mainTab()->count()); });
    desk.window->selectTab(MainWindow::MessageIdentifier);
    phase("resize the window (message tab)", 40,
          [&](int i) { desk.window->resize(700 + (i % 10) * 60, 500 + (i % 7) * 50); });
    phase("resize the window (feed tab)", 20, [&](int i) {
        if (i == 0)
            desk.window->selectTab(MainWindow::ListIdentifier);
        desk.window->resize(700 + (i % 10) * 60, 500 + (i % 7) * 50);
    });

    // The same feeds on the loopback, each answering after 100 ms, read by the read command.
    HttpTestServer server;
    QVariantList entries;
    for (int feed = 0; feed < windowbench::FeedCount; ++feed) {
        const QString path = QStringLiteral("/%1.xml").arg(feed);
        server.setBody(path, feedbench::rss20(feed, windowbench::ItemsPerFeed), "application/rss+xml");
        server.setDelay(path, std::chrono::milliseconds(100));
        entries.append(toVariant(DefaultsRecord{{RSSList::ValidateKey, true},
                                                {RSSList::AddressKey, server.url(path)},
                                                {RSSList::NameKey, QStringLiteral("Site %1").arg(feed)},
                                                {RSSList::FormatKey, qint64(FormatRSS20)}}));
    }
    desk.store.setObject(RSSList::SiteAddressesKey, entries);
    desk.objects.rssList().createReaders();
    MarquoRSS& control = desk.objects.controller();
    const auto readPhase = [&](const char* label) {
        recorder.begin();
        QElapsedTimer took;
        took.start();
        control.actGetRSS();
        while (control.isReading())
            settle(5);
        const double seconds = double(took.elapsed()) / 1000.0;
        settle(30);
        const QList<double> phaseGaps = recorder.end();
        report(label, phaseGaps, 1);
        const double longest = figuresOf(phaseGaps).longest;
        std::printf("%-40s read took %.1f s, %d messages; longest gap %.1f ms, goal under %.0f ms: %s\n", "",
                    seconds, desk.objects.messageList().messageCount(), longest, GoalMs,
                    longest < GoalMs ? "met" : "missed");
        all.append(phaseGaps);
    };
    readPhase("read 100 loopback feeds (100 ms each)");

    QTemporaryDir boardDir;
    BoardSimulator board(fastBoardOptions(boardDir.filePath(QStringLiteral("tty.sim"))));
    if (!board.start()) {
        std::fprintf(stderr, "the simulated board did not start: %s\n", qPrintable(board.errorString()));
        return 1;
    }
    qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(board.linkPath()));
    desk.objects.setup().setDispProgress(true);
    if (!desk.objects.setup().setPortNumber(0) || !control.isOutputLED()) {
        std::fprintf(stderr, "the simulated board was not taken up\n");
        return 1;
    }
    readPhase("the same read, LED progress on the board");

    const Figures loaded = figuresOf(all);
    const Figures peer = figuresOf(idle);
    std::printf(
        "under load (every phase after the window opened): longest gap %.1f ms, p99 %.1f ms; "
        "idle peer longest %.1f ms, p99 %.1f ms; p99 ratio %.2fx\n",
        loaded.longest, loaded.p99, peer.longest, peer.p99, peer.p99 > 0 ? loaded.p99 / peer.p99 : 0.0);
    // Opening is one block by nature (the window is built and laid out before it can be shown),
    // so it is told apart from the gaps while the window is used.
    const Figures open = figuresOf(gaps);
    std::printf("goal no gap over %.0f ms: %s while the window is used; %s when opening it (%.1f ms)\n",
                GoalMs, loaded.longest <= GoalMs ? "met" : "missed",
                open.longest <= GoalMs ? "met" : "missed", open.longest);
    return 0;
}
