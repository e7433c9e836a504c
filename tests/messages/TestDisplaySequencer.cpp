#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "board/BoardFakes.h"
#include "board/MarquoSystem.h"
#include "boardsim/BoardSimulator.h"
#include "messages/MessageList.h"
#include "messages/MessageListHarness.h"
#include "platform/ResourceLocator.h"
#include "platform/ShiftJis.h"
#include "platform/SystemLog.h"
#include "render/VirtualLEDPicture.h"
#include "render/VirtualLEDScroller.h"
#include "settings/Setup.h"
#include "support/FakeClock.h"
#include "support/FastBoardOptions.h"
#include "support/QtTestMain.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

// Stands outside the unnamed namespace, because gtest finds it by argument-dependent lookup in the
// namespace of QString; failing comparisons then print readable text.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr auto kLong = 20s;  // waits that end as soon as the work is done; only a fault runs them out
const QString notice = QStringLiteral("【お知らせ】");

// The leading :: selects the helper from the support header; without it the function would call
// itself.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kLong) {
    return ::waitUntil(condition, timeout);
}

class FakeControl : public MessageList::Control {
public:
    int dispRSSState() const override { return state; }
    bool isOutputLED() const override { return outputLED; }
    void setDispRSSState(int value) override { state = value; }
    std::stop_token dispStop() const override { return m_stop.get_token(); }
    // As the controller stops the display: the state, then every wait's stop.
    void stop() {
        state = 2;
        m_stop.request_stop();
    }
    std::atomic<int> state{1};
    std::atomic<bool> outputLED{false};

private:
    std::stop_source m_stop;
};

// Stops the display and joins its thread (which sets done as it returns). On a standing clock only
// the stop can end the thread's waits; should it not, the machine's clock is given back, so that
// the test fails instead of hanging. Answers whether the stop ended the thread.
bool stopAndJoin(FakeControl& control, std::thread& display, const std::atomic<bool>& done,
                 std::optional<FakeClock>& standing) {
    control.stop();
    const bool ended = waitUntil([&] { return done.load(); }, kLong);
    standing.reset();
    display.join();
    return ended;
}

// The long text's width in columns: a wait that lasted until its end would let the board step
// through all of them, at the simulator's pace of 10 ms a column (48 s).
constexpr int kLongTextColumns = 300 * 16;

// Virtual LED steps that take no time: a whole scroll ends at once.
class InstantClock : public VirtualLEDScroller::StepClock {
public:
    VirtualLEDScroller::TimePoint now() override {
        std::lock_guard lock(m_mutex);
        return m_time;
    }
    // Moves the time to the deadline instead of sleeping. Taking the later of the two keeps the
    // time from running backwards: at 40 ms, a deadline of 24 ms leaves it at 40 ms.
    void sleepUntil(VirtualLEDScroller::TimePoint deadline) override {
        std::lock_guard lock(m_mutex);
        m_time = std::max(m_time, deadline);
    }

private:
    std::mutex m_mutex;
    VirtualLEDScroller::TimePoint m_time;
};

BoardSimulator::Options simulatorOptions(const QString& link) {
    return fastBoardOptions(link);
}

// Replaces whatever the file held. The folder is made first, since opening a file for writing does
// not create it. A failed ASSERT leaves only this helper, and the test goes on.
void writeInformation(const QString& documents, const QByteArray& bytes) {
    QDir().mkpath(documents + QStringLiteral("/OrvantaRSS"));
    QFile file(documents + QStringLiteral("/OrvantaRSS/Information.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes the encoded value without checking, so the texts passed in must exist in Shift-JIS.
QByteArray sjis(const QString& text) {
    return ShiftJis::encode(text).value();
}

enum class Output { VirtualLED, Board };

// gtest puts this into the test name, so it may hold only letters, digits and underscores.
std::string outputName(const ::testing::TestParamInfo<Output>& info) {
    return info.param == Output::Board ? "Board" : "VirtualLED";
}

// One feed on the loopback, the application's objects started in a fresh home, and the display
// on the simulated board or on the virtual LED. Every text handed to the output is recorded.
class SequencerFixture {
public:
    // msgList is still null when start() gave up before the harness was started.
    ~SequencerFixture() {
        if (h.msgList)
            h.msgList->setControl(nullptr);
    }

    void start(const QList<MessageListHarness::Item>& items, Output output,
               std::optional<BoardSimulator::Options> board = std::nullopt) {
        // A board is attached whenever options are given, and board output without options gets
        // the fast default ones. Board and port setting must be in place before h.start(), because
        // start-up looks for the driver.
        if (output == Output::Board && !board)
            board = simulatorOptions(dir.filePath(QStringLiteral("tty.sim")));
        if (board) {
            sim = std::make_unique<BoardSimulator>(*board);
            ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
            ports = std::make_unique<SerialPortsEnv>(board->linkPath.toLocal8Bit());
        } else {
            // A path that leads to no port, so start-up ends without a driver.
            ports =
                std::make_unique<SerialPortsEnv>(dir.filePath(QStringLiteral("no-such-port")).toLocal8Bit());
        }
        // Stored before h.start(), which builds the preferences from the store. The progress
        // display is off, so tests that do not ask for the bar read the feed without it.
        h.store().setObject(SetupKeys::ScrollSpeed, qint64(1));
        h.store().setObject(SetupKeys::DispProgress, false);
        h.serve(QStringLiteral("/feed.xml"), QStringLiteral("ニュース"), items);
        h.storeFeeds({{QStringLiteral("/feed.xml")}});
        h.start();
        if (board) {
            ASSERT_TRUE(h.setup->ledSystem()) << "the simulated board did not answer";
        }

        MessageList& list = *h.msgList;
        list.setControl(&control);
        control.outputLED = output == Output::Board;
        list.ledScroller().setStepClock(&clock);
        // The blank picture in the stop test is built with this same size.
        list.setLEDViewSize(QSize(64, 16));
        list.setCalendarSeconds(0.05);
        // A direct connection runs the recording on the thread that emits, before the signal
        // returns. No event loop is needed, and a text is on record as soon as the display call
        // that showed it has ended.
        QObject::connect(
            &list, &MessageList::showTextStarted, &list,
            [this](const QString& text) {
                std::lock_guard lock(mutex);
                shown.append(text);
            },
            Qt::DirectConnection);
    }

    // Reads the feed (the title thread included) and forgets what the read showed.
    void read() {
        h.msgList->readRSSPages();
        // The title thread shows its texts through the same output; if it were still running, they
        // could end up among those of the test.
        h.msgList->joinTitleThread();
        ASSERT_TRUE(waitIdle());
        titleShown = texts();
        clearTexts();
    }

    bool waitIdle() {
        return waitUntil([this] {
            // Idle means that both outputs have finished; without a driver, the virtual LED alone
            // decides.
            const std::shared_ptr<MarquoSystem> driver = h.msgList->ledSystem();
            return h.msgList->execShowString() == 0 && (!driver || driver->status() == 0);
        });
    }

    // Date and site name are on by default, so this leaves the bare headline as the text.
    void noOptions() {
        h.msgList->setIsDispDate(false);
        h.msgList->setIsDispName(false);
    }

    // Gives -1 when the headline is not in the list.
    int indexOf(const QString& headline) const { return int(h.headlines().indexOf(headline)); }

    QStringList texts() {
        std::lock_guard lock(mutex);
        return shown;
    }
    void clearTexts() {
        std::lock_guard lock(mutex);
        shown.clear();
    }
    // The lines the board received since the mark.
    // The lines the board took since mark. A command whose answer is read goes first, so every line
    // sent before it has reached the board, however slowly the machine runs.
    QStringList boardLinesSince(qsizetype mark) const {
        // The ver line ends up in the result too, so a caller that compares whole lists has to
        // expect it.
        if (const std::shared_ptr<MarquoSystem> driver = h.setup->ledSystem())
            driver->ver();
        return sim->receivedLines().mid(mark);
    }

    // Declared so that the application's objects go first, the board and the clock after them.
    QTemporaryDir dir;
    std::unique_ptr<BoardSimulator> sim;
    std::unique_ptr<SerialPortsEnv> ports;
    FakeControl control;
    InstantClock clock;
    // The recording slot uses the mutex and the list, so both stand before h and outlive its
    // objects.
    std::mutex mutex;
    QStringList shown;
    QStringList titleShown;
    MessageListHarness h;
};

QList<MessageListHarness::Item> dated(const QStringList& headlines) {
    // Oldest first, one hour apart, the last one hour ago: the registered order keeps them.
    QList<MessageListHarness::Item> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // For three headlines the ages are 3, 2 and 1 hours.
    for (qsizetype i = 0; i < headlines.size(); ++i)
        items.append(
            {headlines.at(i), MessageListHarness::rfc822(now.addSecs(-3600 * (headlines.size() - i)))});
    return items;
}

class DisplaySequencerTest : public ::testing::Test, public SequencerFixture {};
class DisplayOutputTest : public ::testing::TestWithParam<Output>, public SequencerFixture {};

}  // namespace

// ---- composing the text ----------------------------------------------------------------------

TEST_F(DisplaySequencerTest, TheOptionsComposeTheTextInTheirFixedOrder) {
    QList<MessageListHarness::Item> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 1; i <= 12; ++i)
        items.append({QStringLiteral("地震速報%1").arg(i),
                      MessageListHarness::rfc822(now.addSecs(-3600 * (13 - i))),
                      QStringLiteral("説明%1").arg(i)});
    start(items, Output::VirtualLED);
    read();
    MessageList& list = *h.msgList;
    ASSERT_EQ(list.messageCount(), 12);
    const Message third = list.msgList()->at(2);
    const QString H = QStringLiteral("地震速報3"), D = QStringLiteral("説明3");
    const QString S = third.rssName.value_or(QString());
    const QString T = third.date.value_or(QString());
    ASSERT_EQ(third.headline, H);
    ASSERT_FALSE(T.isEmpty());
    ASSERT_FALSE(S.isEmpty());
    ASSERT_FALSE(S.isEmpty());

    // The registered defaults: date and site name.
    EXPECT_EQ(list.dispTextWithIndex(2), H + " " + T + "【" + S + "】");

    struct Case {
        bool line, date, name, desc;
        QString expected;
    };
    const QList<Case> cases = {
        {false, false, false, false, H},
        {false, false, false, true, H + "＊＊＊" + D},
        {true, false, false, false, H + " #3/12"},
        {false, true, true, false, H + " " + T + "【" + S + "】"},
        {true, true, true, true, H + "＊＊＊" + D + " #3/12 " + T + "【" + S + "】"},
    };
    for (const Case& c : cases) {
        list.setIsDispLine(c.line);
        list.setIsDispDate(c.date);
        list.setIsDispName(c.name);
        list.setIsDispDesc(c.desc);
        EXPECT_EQ(list.dispTextWithIndex(2), c.expected);
    }

    // What is composed is what the output gets, the counter and the description follow it.
    list.dispRSSDataWithIndex(2);
    EXPECT_THAT(texts(), ElementsAre(cases.last().expected));
    EXPECT_EQ(list.messageIndex(), 2);
    EXPECT_EQ(list.presentMsgText(), QStringLiteral("3/12"));
    EXPECT_EQ(list.descriptionText(), D);
    list.eraseDispNumber();
    EXPECT_EQ(list.presentMsgText(), QString());
}

TEST_F(DisplaySequencerTest, AnEmptyDescriptionOrSiteNameAddsNothing) {
    start({{QStringLiteral("見出し"),
            MessageListHarness::rfc822(QDateTime::currentDateTimeUtc().addSecs(-60)), QString()}},
          Output::VirtualLED);
    h.msgList->setIsDispDesc(true);
    h.msgList->setIsDispDate(false);
    read();
    // The name comes from the stored feed list, not from the channel title the server sends, and
    // the three stars vanish with the empty description.
    EXPECT_EQ(h.msgList->dispTextWithIndex(0), QStringLiteral("見出し【Stored /feed.xml】"));
}

// ---- the information messages ----------------------------------------------------------------

TEST_P(DisplayOutputTest, InformationLinesTakeTurnsBeforeTheMessages) {
    start(dated({"m1", "m2", "m3"}), GetParam());
    // The first line is the title; only the lines after it take turns.
    writeInformation(h.home.documents(), sjis(QStringLiteral("タイトル\nA\nB")));
    noOptions();
    h.msgList->setDispInfo(true);
    read();
    // The title went out through the same output while the feeds were read.
    EXPECT_THAT(titleShown, ElementsAre(QStringLiteral("【OrvantaRSS】タイトル")));

    // With A at position 1 and B at position 2, the third message wraps back to 1, not to the
    // title at 0.
    for (int i = 0; i < 3; ++i)
        h.msgList->dispRSSDataWithIndex(i);
    EXPECT_THAT(texts(), ElementsAre(notice + "A", "m1", notice + "B", "m2", notice + "A", "m3"));
}

TEST_P(DisplayOutputTest, AStopDuringTheTextOfAnotherWaitEndsAtOnce) {
    // The title (or any text) still running when the message is due: the message waits for it,
    // and a stop meanwhile ends the wait, the board blank or the virtual LED empty.
    BoardSimulator::Options slow = simulatorOptions(dir.filePath(QStringLiteral("tty.sim")));
    slow.stepUnit = 10ms;
    start(dated({"m1"}), GetParam(), GetParam() == Output::Board ? std::optional(slow) : std::nullopt);
    noOptions();
    read();
    MessageList& list = *h.msgList;
    // The virtual LED's text stands still on a standing clock, so only the stop can end a wait
    // for it. The board keeps the simulator's own pace.
    std::optional<FakeClock> standing;
    if (GetParam() == Output::VirtualLED)
        standing.emplace();
    list.ledScroller().setStepClock(nullptr);
    const QString longText(300, QChar(u'長'));
    const std::shared_ptr<MarquoSystem> driver = list.ledSystem();
    if (GetParam() == Output::Board) {
        driver->showString(longText);
        ASSERT_TRUE(waitUntil([&] { return sim->status().columnSteps > 20; }));
    } else {
        ASSERT_TRUE(list.showString(longText));
    }

    std::atomic<bool> done{false};
    std::thread display([&] {
        list.dispRSSDataWithIndex(0);
        done = true;
    });
    ASSERT_TRUE(Clock::waitUntilAsleep(display.get_id(), kLong));
    EXPECT_FALSE(done.load()) << "the message did not wait for the running text";
    EXPECT_THAT(texts(), Not(Contains(QStringLiteral("m1"))));
    EXPECT_TRUE(stopAndJoin(control, display, done, standing)) << "the stop did not end the wait";
    EXPECT_THAT(texts(), Not(Contains(QStringLiteral("m1"))));  // the message itself never started
    if (GetParam() == Output::Board) {
        EXPECT_LT(sim->status().columnSteps, kLongTextColumns) << "the wait lasted to the text's end";
        EXPECT_EQ(driver->status(), 0);
        EXPECT_TRUE(sim->waitFor(
            [&] { return sim->shownRows().join(QString()).count(QLatin1Char('#')) == 0; }, kLong));
    } else {
        EXPECT_EQ(list.execShowString(), 0);
    }
}

TEST_P(DisplayOutputTest, AStopInTheMiddleOfALongMessageBlanksWithinAPollAndAStep) {
    BoardSimulator::Options slow = simulatorOptions(dir.filePath(QStringLiteral("tty.sim")));
    slow.stepUnit = 10ms;
    start(dated({QString(300, QChar(u'長'))}), GetParam(),
          GetParam() == Output::Board ? std::optional(slow) : std::nullopt);
    noOptions();
    read();
    MessageList& list = *h.msgList;
    std::optional<FakeClock> standing;  // as above: only a stop ends the virtual LED's text
    if (GetParam() == Output::VirtualLED)
        standing.emplace();
    list.ledScroller().setStepClock(nullptr);

    std::atomic<bool> done{false};
    std::thread display([&] {
        list.dispRSSDataWithIndex(0);
        done = true;
    });
    if (GetParam() == Output::Board) {
        ASSERT_TRUE(waitUntil([&] { return sim->status().columnSteps > 20; }));
        // The display thread polls for the message's end.
        ASSERT_TRUE(Clock::waitUntilAsleep(display.get_id(), kLong));
    } else {
        // The scroll stands in its first pause: the message is on its way and stays so.
        ASSERT_TRUE(waitUntil([&] { return list.execShowString() == 1; }));
        ASSERT_TRUE(Clock::waitForSleepers(1, kLong));
    }
    EXPECT_TRUE(stopAndJoin(control, display, done, standing)) << "the stop did not end the wait";

    if (GetParam() == Output::Board) {
        EXPECT_LT(sim->status().columnSteps, kLongTextColumns) << "the wait lasted to the message's end";
        EXPECT_TRUE(sim->waitFor(
            [&] { return sim->shownRows().join(QString()).count(QLatin1Char('#')) == 0; }, kLong));
    } else {
        EXPECT_EQ(list.execShowString(), 0);
        QImage empty = VirtualLEDPicture::boardImage(QSize(64, 16));
        VirtualLEDPicture::drawDiodeBoard(empty);
        EXPECT_EQ(list.ledImage(), empty);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, DisplayOutputTest, ::testing::Values(Output::VirtualLED, Output::Board),
                         outputName);

TEST_F(DisplaySequencerTest, AnEmptyHeadlineShowsNothingAndUsesUpNoInformationLine) {
    start({{QStringLiteral("m1"), MessageListHarness::rfc822(QDateTime::currentDateTimeUtc().addSecs(-7200))},
           {QString(), MessageListHarness::rfc822(QDateTime::currentDateTimeUtc().addSecs(-3600)),
            QStringLiteral("空の説明")}},
          Output::VirtualLED);
    writeInformation(h.home.documents(), sjis(QStringLiteral("タイトル\nA\nB")));
    noOptions();
    h.msgList->setDispInfo(true);
    const QString logPath = h.home.path() + QStringLiteral("/Logbook.txt");
    h.setup->setLogFilePath(logPath);
    h.setup->setLogRSSDisp(true);
    read();
    // A null string equals the empty headline, so this finds the second item wherever the list
    // placed it.
    const int empty = indexOf(QString());
    ASSERT_GE(empty, 0) << h.headlines().join(',').toStdString();

    // Counted after the read, so only lines from the display call make the difference.
    const qsizetype logLines = MessageListHarness::logEvents(logPath).size();
    h.msgList->dispRSSDataWithIndex(empty);
    EXPECT_TRUE(texts().isEmpty());
    // Still at the first information line, so the next message gets A and not B.
    EXPECT_EQ(h.msgList->presentInfo(), 1);
    EXPECT_EQ(h.msgList->presentMsgText(), QStringLiteral("%1/2").arg(empty + 1));
    EXPECT_EQ(h.msgList->descriptionText(), QStringLiteral("空の説明"));
    EXPECT_EQ(h.msgList->messageIndex(), empty);
    EXPECT_EQ(MessageListHarness::logEvents(logPath).size(), logLines + 1);  // its display line

    h.msgList->dispRSSDataWithIndex(indexOf("m1"));
    EXPECT_THAT(texts(), ElementsAre(notice + "A", "m1"));
}

TEST_F(DisplaySequencerTest, AFileOfOneLineShowsNoInformation) {
    start(dated({"m1", "m2"}), Output::VirtualLED);
    writeInformation(h.home.documents(), sjis(QStringLiteral("タイトルだけ")));
    noOptions();
    h.msgList->setDispInfo(true);
    read();
    // The single line is the title, so nothing is left to take turns before the messages.
    h.msgList->dispRSSDataWithIndex(0);
    h.msgList->dispRSSDataWithIndex(1);
    EXPECT_THAT(texts(), ElementsAre("m1", "m2"));
}

// ---- the date after each message --------------------------------------------------------------

TEST_F(DisplaySequencerTest, TheDateFollowsEachMessageOnTheBoardAndNotOnTheVirtualLED) {
    struct Case {
        bool outputLED;
        int stills;  // pictures shown still, not scrolled: one date per message
    };
    // The driver stays connected for both rounds; only the control's answer changes where the text
    // goes.
    start(dated({"m1", "m2"}), Output::Board);
    noOptions();
    h.msgList->setShowCalendar(true);
    read();
    for (const Case c : {Case{true, 2}, Case{false, 0}}) {
        control.outputLED = c.outputLED;
        clearTexts();
        // The mark leaves out the lines of the read and of the round before.
        const qsizetype mark = sim->receivedLines().size();
        h.msgList->dispRSSDataWithIndex(0);
        h.msgList->dispRSSDataWithIndex(1);
        ASSERT_TRUE(waitIdle());
        // Two messages give two still dates on the board, while the date does not appear among the
        // recorded texts.
        EXPECT_EQ(boardLinesSince(mark).count(QStringLiteral("sc_show")), c.stills) << c.outputLED;
        EXPECT_THAT(texts(), ElementsAre("m1", "m2"));
    }
}

// ---- failures ---------------------------------------------------------------------------------

TEST_F(DisplaySequencerTest, AnIndexOutsideTheListOrTheInformationLinesShowsNothing) {
    start(dated({"m1", "m2"}), Output::VirtualLED);
    writeInformation(h.home.documents(), sjis(QStringLiteral("タイトル\nA\nB")));
    noOptions();
    h.msgList->setDispInfo(true);
    read();
    // A driver that no board answers: the information check comes before any board call.
    auto driver = std::make_shared<MarquoSystem>();
    struct Case {
        int index;
        int presentInfo;
        bool outputLED;
        QString line;
    };
    // With two messages the valid indexes are 0 and 1, and with a title and two lines the last
    // information position is 2. A position of 3 is reported as error2 when the board is the
    // output and as error3 on the virtual LED.
    const QList<Case> cases = {
        {2, 1, false, QStringLiteral("dispRSSDataWithIndex: index error1")},
        {-1, 1, true, QStringLiteral("dispRSSDataWithIndex: index error1")},
        {0, 3, true, QStringLiteral("dispRSSDataWithIndex: index error2")},
        {0, 3, false, QStringLiteral("dispRSSDataWithIndex: index error3")},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a line from an earlier one cannot satisfy the check.
        SystemLog::Capture log;
        h.msgList->setLedSystem(c.outputLED ? driver : nullptr);
        control.outputLED = c.outputLED;
        h.msgList->setPresentInfo(c.presentInfo);
        h.msgList->dispRSSDataWithIndex(c.index);
        EXPECT_TRUE(log.contains(c.line))
            << c.line.toStdString() << " / " << log.lines().join('|').toStdString();
        EXPECT_TRUE(texts().isEmpty());
    }
    h.msgList->setLedSystem(nullptr);
}

TEST_F(DisplaySequencerTest, TheArrivalSoundRingsForNewMessagesOnly) {
    start(dated({"m1"}), Output::VirtualLED);
    noOptions();
    QStringList played;
    // Takes the place of the player and records the name and volume of each call.
    h.msgList->setSoundPlay([&](const QString& name, double volume) {
        played.append(QStringLiteral("%1 %2").arg(name).arg(volume));
        return true;
    });
    h.setup->setArrivalSoundName(QStringLiteral("freedesktop/stereo/bell"));
    h.setup->setPlaySoundVolume(0.5);
    read();  // the first read: every message is new
    h.msgList->dispRSSDataWithIndex(0);
    h.setup->setPlayArrivalSound(true);
    h.msgList->dispRSSDataWithIndex(0);
    read();  // the same headline again: not new
    h.msgList->dispRSSDataWithIndex(0);
    // One entry from three displays: the first came with the sound switched off, the second rang,
    // and the third followed a read in which the headline was already known.
    EXPECT_THAT(played, ElementsAre("freedesktop/stereo/bell 0.5"));
}

// ---- the information file ---------------------------------------------------------------------

TEST(InformationFileTest, MissingIsMadeFromTheDefaultAndBadOnesCountAsEmpty) {
    QFile shippedFile(ResourceLocator::path(QStringLiteral("Information.txt")));
    ASSERT_TRUE(shippedFile.open(QIODevice::ReadOnly));
    const QByteArray shipped = shippedFile.readAll();
    const QStringList shippedLines = ShiftJis::decode(shipped).split(u'\n');
    // One line alone would be a title without information.
    ASSERT_GT(shippedLines.size(), 1);

    struct Case {
        const char* name;
        std::function<void(const TempHome&)> prepare;
        QStringList lines;
    };
    const QString documentsFolder = QStringLiteral("/Documents/OrvantaRSS");
    // Content is split at line feeds only: the carriage return stays, the empty line stays, and
    // the final line feed adds an empty last entry, which makes five. Unusable files give a list
    // with one empty string, not an empty list.
    const QList<Case> cases = {
        {"missing", [](const TempHome&) {}, shippedLines},
        {"own lines kept as they are",
         [](const TempHome& home) {
             writeInformation(home.documents(), sjis(QStringLiteral("題\r\nA\n\nB\n")));
         },
         {QStringLiteral("題\r"), "A", "", "B", ""}},
        {"not Shift-JIS",
         [](const TempHome& home) { writeInformation(home.documents(), "ok\n\x85\x40\xfd\n"); },
         {QString()}},
        {"a folder in its place",
         [&](const TempHome& home) { QDir().mkpath(home.documents() + "/OrvantaRSS/Information.txt"); },
         {QString()}},
        {"its folder cannot be made",
         [](const TempHome& home) {
             // A plain file takes the folder's name, so the folder cannot be created.
             QDir().mkpath(home.documents());
             QFile file(home.documents() + "/OrvantaRSS");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         {QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        c.prepare(home);
        const QString path = MessageList::informationFilePath();
        EXPECT_EQ(path, home.documents() + "/OrvantaRSS/Information.txt");
        QFile before(path);
        const QByteArray beforeBytes = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        before.close();

        SystemLog::Capture log;
        MessageList list;
        // Set away from 1 to show that preparing puts it back.
        list.setPresentInfo(2);
        list.prepareInfoMessages(true);
        EXPECT_EQ(list.infoMessages(), c.lines);
        EXPECT_EQ(list.presentInfo(), 1);
        if (c.lines == QStringList{QString()}) {
            EXPECT_FALSE(log.lines().isEmpty()) << "no line says why the information is empty";
        }
        QFile after(path);
        // A missing file must now hold the shipped text, and one that existed must hold its old
        // bytes, even those that did not decode. With a folder in the way the open fails and
        // nothing is compared.
        if (after.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(after.readAll(), beforeBytes.isEmpty() ? shipped : beforeBytes);  // never overwritten
        }

        list.prepareInfoMessages(false);
        EXPECT_EQ(list.infoMessages(), QStringList{QString()});
    }
}

// ---- no board ---------------------------------------------------------------------------------

TEST(NoBoardTest, FontSettingsReachADriverOnlyWhenThereIsOne) {
    TempHome home;
    MessageList list;
    // No preferences and no driver: the settings are kept, nothing else happens.
    list.setFontName(QStringLiteral("Noto Sans CJK JP"));
    list.setFontBoarder(64);
    list.setExpansion(-0.2f);
    EXPECT_EQ(list.fontBoarder(), 64);
    EXPECT_FLOAT_EQ(list.expansion(), -0.2f);

    auto driver = std::make_shared<MarquoSystem>();
    list.setLedSystem(driver);  // a driver that comes later gets the settings at once
    EXPECT_EQ(driver->boarder(), 64);
    EXPECT_FLOAT_EQ(driver->expansion(), -0.2f);
    // From here on the setters pass their values straight to the driver.
    list.setFontBoarder(80);
    list.setExpansion(0.0f);
    EXPECT_EQ(driver->boarder(), 80);
    EXPECT_FLOAT_EQ(driver->expansion(), 0.0f);
}

TEST(NoBoardTest, TheVirtualLEDTimingComesFromTheDriverOrItsDefaults) {
    TempHome home;
    MessageList list;
    EXPECT_EQ(list.scrollSpeed(), 3);
    // Equals 10 times 0.008 times 3, the same form as the driver's timing further down.
    EXPECT_DOUBLE_EQ(list.waitBeforeInterval(), 0.24);
    EXPECT_DOUBLE_EQ(list.waitAfterInterval(), 0.24);

    QTemporaryDir dir;
    BoardSimulator::Options o = simulatorOptions(dir.filePath(QStringLiteral("tty.sim")));
    o.scmodeDiv = 5;
    o.scmodeWait1 = 2;
    BoardSimulator sim(o);
    ASSERT_TRUE(sim.start());
    SerialPortsEnv ports(o.linkPath.toLocal8Bit());
    auto driver = std::make_shared<MarquoSystem>();
    // Opening the port brings in the board's own settings; with 5 as the speed the waits become
    // 0.08 s and 0.4 s.
    ASSERT_TRUE(driver->openSerialPortWithNumber(0));
    list.setLedSystem(driver);
    EXPECT_EQ(list.scrollSpeed(), 5);
    EXPECT_NEAR(list.waitBeforeInterval(), 2 * 0.008 * 5, 1e-9);
    EXPECT_NEAR(list.waitAfterInterval(), 10 * 0.008 * 5, 1e-9);
    list.setLedSystem(nullptr);
}

TEST_F(DisplaySequencerTest, TheLEDProgressIsOnOnlyWhenEveryConditionHolds) {
    start(dated({"m1"}), Output::Board);
    MessageList& list = *h.msgList;
    // Made at start-up only while the board is the output: until then there is no bar.
    control.outputLED = true;
    h.setup->setDispProgress(true);
    EXPECT_FALSE(list.isLEDProgressEnabled());
    // Past the start-up's own configuration lines first.
    const qsizetype before = boardLinesSince(0).size();
    list.startLEDProgress(2);
    list.moveLEDProgress(1);
    list.stopLEDProgress();
    EXPECT_EQ(boardLinesSince(before), QStringList{QStringLiteral("ver")});

    list.createProgressBar();
    struct Case {
        bool info;
        QString title;
        bool progress;
        bool outputLED;
        bool enabled;
    };
    const QList<Case> cases = {
        {false, "題", true, true, true}, {true, "", true, true, true},    {true, "題", true, true, false},
        {false, "", false, true, false}, {false, "", true, false, false},
    };
    for (const Case& c : cases) {
        writeInformation(h.home.documents(), sjis(c.title + QStringLiteral("\nA")));
        list.setDispInfo(c.info);
        h.setup->setDispProgress(c.progress);
        control.outputLED = c.outputLED;
        EXPECT_EQ(list.isLEDProgressEnabled(), c.enabled)
            << c.info << c.title.toStdString() << c.progress << c.outputLED;
    }

    // A read with the bar on shows it on the board: the bar is shown still, once a feed.
    list.setDispInfo(false);
    h.setup->setDispProgress(true);
    control.outputLED = true;
    const qsizetype mark = sim->receivedLines().size();
    read();
    EXPECT_EQ(boardLinesSince(mark).count(QStringLiteral("sc_show")), 2);  // value 0, value 1
}

TEST_F(DisplaySequencerTest, TheLostLinkStopsTheDisplay) {
    start(dated({"m1"}), Output::VirtualLED);
    h.msgList->setDispRSSStateStopped();
    EXPECT_EQ(control.state.load(), 0);
}

TEST_F(DisplaySequencerTest, BoardOutputWithoutADriverScrollsOnTheVirtualLED) {
    start(dated({"m1"}), Output::VirtualLED);
    noOptions();
    read();
    // Counts the picture changes, which show that the virtual LED really drew the text.
    std::atomic<int> frames{0};
    const QMetaObject::Connection counting = QObject::connect(
        h.msgList, &MessageList::ledImageChanged, h.msgList, [&] { ++frames; }, Qt::DirectConnection);
    control.outputLED = true;  // the driver went away after the output was chosen
    ASSERT_FALSE(h.msgList->ledSystem());
    h.msgList->dispRSSDataWithIndex(0);
    EXPECT_THAT(texts(), ElementsAre("m1"));
    EXPECT_GT(frames.load(), 0);
    // The slot refers to the local counter, which ends with this function, while the list lives on
    // in the fixture.
    QObject::disconnect(counting);
}

// The virtual LED draws its text with the platform's fonts.
int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
