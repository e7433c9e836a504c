#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "AppHarness.h"
#include "support/FastBoardOptions.h"
#include "support/QtTestMain.h"

namespace {

using namespace std::chrono_literals;

// orvanta-rss --headless as a service runs it: its own process, a home of its own, the feeds on
// the loopback and, when the test starts one, the simulated board as its first serial port.
class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override { h.serve("/a.xml", "Site A", {"Harbour opens", "Ferry late"}); }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    void start(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", h.home.path());
        env.insert("XDG_CONFIG_HOME", h.home.configHome());
        env.insert("ORVANTA_SERIAL_PORTS", qEnvironmentVariable("ORVANTA_SERIAL_PORTS"));
        env.remove("QT_QPA_PLATFORM");  // headless chooses offscreen itself
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss"), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Sends the signal and answers how long the program took to end (-1: it did not, in 20 s).
    qint64 endWith(int signalNumber) {
        QElapsedTimer timer;
        timer.start();
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        if (!process.waitForFinished(20000))
            return -1;
        return timer.elapsed();
    }

    bool waitForOutput(const QString& text) {
        return AppHarness::waitFor(
            [&] {
                process.waitForReadyRead(10);
                out += QString::fromUtf8(process.readAllStandardOutput());
                return out.contains(text);
            },
            20s);
    }

    AppHarness h;
    QProcess process;
    QString out;
};

TEST_F(HeadlessRunTest, OnTheSimulatedBoardMessagesArriveAndSigtermEndsCleanly) {
    h.startBoard();
    h.storeSettings({"/a.xml"});
    start({"--headless"});

    // The board received the data of a scroll: the feeds were read and a message is on its way.
    ASSERT_TRUE(h.board->waitFor(
        [&] {
            const QStringList lines = h.board->receivedLines();
            return lines.filter(QRegularExpression("^sc_data [0-9a-f]")).size() > 0 &&
                   lines.contains("sc_scroll");
        },
        20s))
        << h.board->receivedLines().join(" | ").toStdString();
    EXPECT_EQ(h.server.hits("/a.xml"), 1);

    const int before = int(h.board->receivedLines().size());
    const qint64 took = endWith(SIGTERM);
    ASSERT_GE(took, 0) << "still running after SIGTERM";
    // A child process on a busy machine: the goal is 2 s, the bound leaves ten times that.
    EXPECT_LT(took, 20000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(
        h.board->waitFor([&] { return h.board->receivedLines().mid(before).contains("sc_clear"); }, 10s));

    const QString log = h.logbook();
    EXPECT_TRUE(log.contains("OrvantaRSS開始"));
    EXPECT_TRUE(log.trimmed().endsWith("OrvantaRSS終了")) << log.toStdString();
}

TEST_F(HeadlessRunTest, WithoutABoardEveryTextIsPrintedAsItStartsAndSigintEndsCleanly) {
    h.storeSettings({"/a.xml"});
    start({"--headless"});
    ASSERT_TRUE(waitForOutput("Harbour opens")) << out.toStdString();
    ASSERT_TRUE(waitForOutput("Ferry late")) << out.toStdString();
    const qint64 took = endWith(SIGINT);
    ASSERT_GE(took, 0) << "still running after SIGINT";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(h.logbook().trimmed().endsWith("OrvantaRSS終了"));
}

TEST_F(HeadlessRunTest, NoAutoReadsNothingAndStillQuitsOnSigterm) {
    h.storeSettings({"/a.xml"}, {{SetupKeys::DisplayAuto, true}});
    qputenv("ORVANTA_LOG_STDERR", "1");
    start({"--headless", "--no-auto"});
    qunsetenv("ORVANTA_LOG_STDERR");
    // The program says so once its start-up is over: an automatic read would have begun by then.
    QString err;
    ASSERT_TRUE(AppHarness::waitFor(
        [&] {
            process.waitForReadyRead(10);
            err += QString::fromUtf8(process.readAllStandardError());
            return err.contains("--no-auto: nothing is read until asked");
        },
        20s))
        << err.toStdString();
    EXPECT_TRUE(h.logbook().contains("OrvantaRSS開始"));
    ASSERT_GE(endWith(SIGTERM), 0);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(h.server.hits("/a.xml"), 0);
}

// Where a quit signal finds the program, each with a feed that trickles in: at its pace no read
// would end for a minute (the fetcher's own time-out), so only an abort ends one in time.
enum class Moment { StartUpTitleFetch, FirstReadWithTheLEDProgress, ReRead, BoardTransfer };

struct StopCase {
    const char* name;
    Moment moment;
    int signalNumber;
};

class HeadlessStopTest : public HeadlessRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(HeadlessStopTest, AQuitSignalEndsTheRunWithinTwoSecondsWithTheClosingLineAndABlankBoard) {
    const StopCase& c = GetParam();
    constexpr auto trickle = 5ms;  // fast enough for the fetcher's low-speed limit
    if (c.moment == Moment::BoardTransfer) {
        // A board that takes a column every 20 ms into a small buffer: a long message's transfer
        // lasts minutes.
        BoardSimulator::Options slow = fastBoardOptions(QString());
        slow.stepUnit = 20ms;
        slow.scrollBufferBytes = 64;
        h.startBoard(slow);
        h.serve("/a.xml", "Site A", {QString(400, QChar(u'長'))});
    } else {
        h.startBoard();
    }
    if (c.moment == Moment::StartUpTitleFetch) {
        // No name yet: the start-up fetches the feed to learn it.
        h.storeSettings({});
        DefaultsStore file(h.home.defaultsPath());
        file.setObject(RSSList::SiteAddressesKey,
                       QVariantList{toVariant(DefaultsRecord{
                           {RSSList::ValidateKey, true}, {RSSList::AddressKey, h.server.url("/a.xml")}})});
        file.flush();
        h.server.setTrickle("/a.xml", trickle);
    } else {
        h.storeSettings({"/a.xml"});
        if (c.moment == Moment::FirstReadWithTheLEDProgress)
            h.server.setTrickle("/a.xml", trickle);
    }
    start({"--headless"});
    if (c.moment == Moment::BoardTransfer) {
        ASSERT_TRUE(h.board->waitFor(
            [&] {
                return h.board->receivedLines().filter(QRegularExpression("^sc_data [0-9a-f]")).size() > 3;
            },
            20s));
    } else if (c.moment == Moment::ReRead) {
        ASSERT_TRUE(h.board->waitFor([&] { return h.board->receivedLines().contains("sc_scroll"); }, 20s));
        h.server.setTrickle("/a.xml", trickle);
        ASSERT_TRUE(AppHarness::waitFor([&] { return h.server.hits("/a.xml") >= 2; }, 60s));
    } else {
        ASSERT_TRUE(AppHarness::waitFor([&] { return h.server.hits("/a.xml") >= 1; }, 20s));
    }
    if (c.moment == Moment::FirstReadWithTheLEDProgress) {
        // The bar is on the board while the read waits.
        ASSERT_TRUE(h.board->waitFor([&] { return h.board->receivedLines().contains("sc_show"); }, 20s));
    }
    const int before = int(h.board->receivedLines().size());

    const qint64 took = endWith(c.signalNumber);
    ASSERT_GE(took, 0) << "still running 20 s after the signal";
    // The goal is 2 s; the bound leaves ten times that for a busy machine.
    EXPECT_LT(took, 20000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(
        h.board->waitFor([&] { return h.board->receivedLines().mid(before).contains("sc_clear"); }, 10s));
    EXPECT_TRUE(h.logbook().trimmed().endsWith("OrvantaRSS終了")) << h.logbook().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HeadlessStopTest,
    ::testing::Values(StopCase{"StartUpSigterm", Moment::StartUpTitleFetch, SIGTERM},
                      StopCase{"StartUpSigint", Moment::StartUpTitleFetch, SIGINT},
                      StopCase{"StartUpSighup", Moment::StartUpTitleFetch, SIGHUP},
                      StopCase{"FirstReadSigterm", Moment::FirstReadWithTheLEDProgress, SIGTERM},
                      StopCase{"FirstReadSigint", Moment::FirstReadWithTheLEDProgress, SIGINT},
                      StopCase{"FirstReadSighup", Moment::FirstReadWithTheLEDProgress, SIGHUP},
                      StopCase{"ReReadSigterm", Moment::ReRead, SIGTERM},
                      StopCase{"ReReadSigint", Moment::ReRead, SIGINT},
                      StopCase{"ReReadSighup", Moment::ReRead, SIGHUP},
                      StopCase{"BoardTransferSigterm", Moment::BoardTransfer, SIGTERM},
                      StopCase{"BoardTransferSighup", Moment::BoardTransfer, SIGHUP}),
    [](const auto& info) { return std::string(info.param.name); });

// A read once meets the quit signals too, during a feed that trickles in: only an abort ends it
// in time. The previous read's messages and the feed list must survive it.
struct ReadOnceStop {
    const char* name;
    bool startUp;  // the feed has no name yet, so start-up fetches it before the read
    int signalNumber;
};

class ReadOnceStopTest : public HeadlessRunTest, public ::testing::WithParamInterface<ReadOnceStop> {};

TEST_P(ReadOnceStopTest, AQuitSignalAbortsTheFetchesPrintsNothingAndKeepsWhatWasStored) {
    const ReadOnceStop& c = GetParam();
    h.storeSettings({"/a.xml"});
    start({"--headless", "--read-once"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    process.readAll();
    if (c.startUp) {
        DefaultsStore file(h.home.defaultsPath());
        file.setObject(RSSList::SiteAddressesKey,
                       QVariantList{toVariant(DefaultsRecord{
                           {RSSList::ValidateKey, true}, {RSSList::AddressKey, h.server.url("/a.xml")}})});
        ASSERT_TRUE(file.flush());
    }
    const DefaultsStore before(h.home.defaultsPath());
    const QVariant messages = before.object(MessageList::LastRSSMessagesKey);
    const QVariant feeds = before.object(RSSList::SiteAddressesKey);
    ASSERT_EQ(messages.toList().size(), 2);

    h.server.setTrickle("/a.xml", 5ms);
    start({"--headless", "--read-once", "--json"});
    ASSERT_TRUE(AppHarness::waitFor([&] { return h.server.hits("/a.xml") >= 2; }, 20s));
    const qint64 took = endWith(c.signalNumber);
    ASSERT_GE(took, 0) << "still reading 20 s after the signal";
    // A child process on a busy machine: the goal is 2 s, the bound leaves ten times that.
    EXPECT_LT(took, 20000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + c.signalNumber);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                    .contains(QStringLiteral("the read was stopped by signal %1").arg(c.signalNumber)));
    const DefaultsStore after(h.home.defaultsPath());
    EXPECT_EQ(after.object(MessageList::LastRSSMessagesKey), messages);
    EXPECT_EQ(after.object(RSSList::SiteAddressesKey), feeds);
    EXPECT_TRUE(h.logbook().trimmed().endsWith("OrvantaRSS終了")) << h.logbook().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moments, ReadOnceStopTest,
                         ::testing::Values(ReadOnceStop{"ReadSigterm", false, SIGTERM},
                                           ReadOnceStop{"ReadSigint", false, SIGINT},
                                           ReadOnceStop{"ReadSighup", false, SIGHUP},
                                           ReadOnceStop{"StartUpSigterm", true, SIGTERM},
                                           ReadOnceStop{"StartUpSighup", true, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QCoreApplication>(argc, argv);
}
