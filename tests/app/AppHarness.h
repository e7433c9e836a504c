#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/AppObjects.h"
#include "app/ControllerWindows.h"
#include "boardsim/BoardSimulator.h"
#include "feeds/RSSList.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/ShiftJis.h"
#include "render/VirtualLEDScroller.h"
#include "settings/Setup.h"
#include "support/FastBoardOptions.h"
#include "support/HttpTestServer.h"
#include "support/TempHome.h"

// Windows that only remember what they were told, in order.
class RecordingWindows : public ControllerWindows {
public:
    void showStartupWindow() override { note("showStartupWindow"); }
    void closeStartupWindow() override { note("closeStartupWindow"); }
    void selectTab(const QString& identifier) override { note("selectTab:" + identifier); }
    void createFontMenu() override { note("createFontMenu"); }
    void createBoarderMenu() override { note("createBoarderMenu"); }
    // Answers from the flag that the show and close calls set, so a caller that asks before
    // toggling sees a consistent window; a test may also preset the flag.
    bool isLEDWindowVisible() const override { return ledWindowVisible; }
    void showLEDWindow() override {
        ledWindowVisible = true;
        note("showLEDWindow");
    }
    void closeLEDWindow() override {
        ledWindowVisible = false;
        note("closeLEDWindow");
    }
    void setDrawerButtonState(bool on) override { note(on ? "drawerButton:on" : "drawerButton:off"); }
    // Keeps just the latest state and adds nothing to the call list, so button updates do not
    // shift the indexes that order checks rely on.
    void setDisplayButtonsEnabled(bool start, bool stop) override {
        std::lock_guard lock(mutex);
        startEnabled = start;
        stopEnabled = stop;
    }

    // Returns a copy taken under the lock, so the caller can examine it while another thread goes
    // on noting calls.
    QStringList calls() const {
        std::lock_guard lock(mutex);
        return m_calls;
    }
    // Gives the first occurrence, or -1 when the call was never made. As -1 is below every real
    // index, a check that one call came before another must also check that the earlier one is
    // present.
    qsizetype indexOf(const QString& call) const { return calls().indexOf(call); }

    bool ledWindowVisible = false;
    bool startEnabled = false;
    bool stopEnabled = false;

private:
    void note(const QString& call) {
        std::lock_guard lock(mutex);
        m_calls.append(call);
    }
    mutable std::mutex mutex;
    QStringList m_calls;
};

// The virtual LED's steps on a clock of its own: each step takes a millisecond of real time, so a
// scroll is quick but still long enough to be stopped in its middle.
class QuickStepClock : public VirtualLEDScroller::StepClock {
public:
    VirtualLEDScroller::TimePoint now() override {
        return VirtualLEDScroller::TimePoint(std::chrono::nanoseconds(m_now.load()));
    }
    // Jumps the clock to the deadline instead of waiting for it: a step due 20 ms ahead costs
    // about 1 ms of real time. A deadline already passed leaves the time as it is, so the clock
    // never runs backwards here, but the pause still happens.
    void sleepUntil(VirtualLEDScroller::TimePoint deadline) override {
        const auto target =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
        if (target > m_now.load())
            m_now.store(target);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    // Starts at the real steady time and from then on moves only through sleepUntil.
    std::atomic<std::int64_t> m_now{std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count()};
};

// Feeds on the loopback, a fresh home, the application's objects over a store there, and every
// text the display starts, in order.
class AppHarness {
public:
    // Titles and site name are HTML-escaped, so characters such as & or < keep the XML well
    // formed. The first title is dated 60 s ago, the second 120 s ago, and their links end in 1
    // and 2.
    static QByteArray rss20(const QString& site, const QStringList& titles) {
        QString xml = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                          "<title>%1</title><link>http://example.org/</link>")
                          .arg(site.toHtmlEscaped());
        int n = 0;
        const QDateTime now = Clock::nowUtc();
        for (const QString& title : titles) {
            // Newer first, minutes apart, so the order is fixed and nothing is too old.
            const QDateTime date = now.addSecs(-60 * ++n);
            xml += QStringLiteral(
                       "<item><title>%1</title><link>http://example.org/%2</link>"
                       "<description>About %1</description><pubDate>%3 +0000</pubDate></item>")
                       .arg(title.toHtmlEscaped())
                       .arg(n)
                       .arg(QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")));
        }
        return (xml + QStringLiteral("</channel></rss>\n")).toUtf8();
    }

    // Points the port list at a path that is not created in the temporary folder, so start-up
    // without startBoard finds no board and leaves the machine's own ports alone.
    AppHarness() { qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(m_ports.path() + "/no-board")); }
    // The objects go first because they use the store by reference, and because the signal handler
    // from build writes to m_shown under m_shownMutex, which as later members would otherwise be
    // destroyed before them.
    ~AppHarness() {
        objects.reset();
        store.reset();
        qunsetenv("ORVANTA_SERIAL_PORTS");
    }

    void serve(const QString& path, const QString& site, const QStringList& titles) {
        server.setBody(path, rss20(site, titles), "application/rss+xml");
    }

    // Feeds by server path, plus any settings; written before the objects exist.
    void storeSettings(const QStringList& paths, const DefaultsRecord& extra = {}) {
        QVariantList feeds;
        for (const QString& path : paths)
            // Named and typed, so start-up fetches nothing.
            feeds.append(toVariant(DefaultsRecord{{RSSList::ValidateKey, true},
                                                  {RSSList::AddressKey, server.url(path)},
                                                  {RSSList::NameKey, path},
                                                  {RSSList::FormatKey, qint64(2)}}));
        DefaultsStore file(home.defaultsPath());
        file.setObject(RSSList::SiteAddressesKey, feeds);
        file.setBool(SetupKeys::LogSystem, true);
        file.setBool(SetupKeys::LogTimer, true);
        file.setObject(SetupKeys::LogFilePath, logPath());
        // Written last, so an extra entry replaces a setting made above; passing LogTimer as
        // false, for instance, turns that category off again.
        for (const auto& [key, value] : extra.entries())
            file.setObject(key, value);
        // Puts the settings in the file before build opens a second store on the same path.
        file.flush();
    }

    // A simulated board that answers fast, found as the first serial port.
    void startBoard() { startBoard(fastBoardOptions(QString())); }
    // The same with options of the test's (the link path is the harness's).
    void startBoard(BoardSimulator::Options options) {
        options.linkPath = m_ports.path() + "/tty.sim";
        board = std::make_unique<BoardSimulator>(options);
        // A failed assertion leaves only this function, not the calling test, and the variable
        // then still names the earlier path.
        ASSERT_TRUE(board->start()) << board->errorString().toStdString();
        // Must be set before start-up probes the port, so a test that wants a board from the
        // beginning starts it first.
        qputenv("ORVANTA_SERIAL_PORTS", QFile::encodeName(options.linkPath));
    }

    void build(ControllerWindows* windows = nullptr) {
        store = std::make_unique<DefaultsStore>(home.defaultsPath());
        objects = std::make_unique<AppObjects>(*store);
        MarquoRSS& control = objects->controller();
        control.setWatchSleep(false);
        control.setWindows(windows);
        // Reads the member at each query, so a test can change altHeld after build.
        control.setAltHeldQuery([this] { return altHeld; });
        MessageList& msgList = objects->messageList();
        msgList.setReadCompletePause(std::chrono::milliseconds(0));
        msgList.ledScroller().setStepClock(&stepClock);
        msgList.setLEDViewSize(QSize(256, 32));
        // Connected without a context object, the handler runs directly in whichever thread emits
        // the signal; hence the lock around m_shown.
        QObject::connect(&msgList, &MessageList::showTextStarted, [this](const QString& text) {
            std::lock_guard lock(m_shownMutex);
            m_shown.append(text);
        });
    }

    MarquoRSS& control() { return objects->controller(); }
    MessageList& msgList() { return objects->messageList(); }

    QStringList shown() const {
        std::lock_guard lock(m_shownMutex);
        return m_shown;
    }
    void clearShown() {
        std::lock_guard lock(m_shownMutex);
        m_shown.clear();
    }
    // Waits (10 s at most) until condition holds, letting queued calls run.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        // The condition is tested before the time limit, so one that already holds succeeds at
        // once, without any events being processed.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Calls queued to this thread run only here while the test waits; without it a
            // condition that depends on them would time out.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Matches a whole text, not a part of one, and counts texts shown earlier; call clearShown
    // first to wait for a repeat.
    bool waitShown(const QString& text) {
        return waitFor([&] { return shown().contains(text); });
    }

    QString logPath() const { return home.path() + "/Logbook.txt"; }
    // Reads the file afresh at each call and gives an empty text while it cannot be opened, so it
    // can be polled before the logbook exists.
    QString logbook() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? ShiftJis::decode(file.readAll()) : QString();
    }

    TempHome home;
    HttpTestServer server;
    QuickStepClock stepClock;
    bool altHeld = false;
    std::unique_ptr<BoardSimulator> board;
    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<AppObjects> objects;

private:
    QTemporaryDir m_ports;
    mutable std::mutex m_shownMutex;
    QStringList m_shown;
};
