/*
 * Drives a WatchBreakLog with breaks on a hand-moved clock and compares the lines that reach a
 * fake logbook. The first break of a run is written at once and later ones are counted. The count
 * comes out after an hour, when the place changes and the board then answers, or at answered(),
 * which also ends the run.
 */
#include <gtest/gtest.h>

#include "board/WatchBreakLog.h"
#include "platform/Clock.h"
#include "support/FakeLogbookWriter.h"

using namespace std::chrono_literals;

namespace {

// A silent board breaks once a second; the test moves a steady clock of its own.
class WatchBreakLogTest : public ::testing::Test {
protected:
    WatchBreakLogTest() {
        Clock::setSteadySource([this] { return m_now; });
    }
    // The installed source captures this, so it has to be removed before m_now is gone.
    ~WatchBreakLogTest() override { Clock::setSteadySource({}); }

    // The clock moves after each write, so n breaks fall at seconds 0 to n - 1.
    void breaks(const QString& place, int count) {
        for (int i = 0; i < count; ++i) {
            log.writeWatchTimeBreakLog(place);
            m_now += 1s;
        }
    }

    Clock::SteadyTime m_now{std::chrono::hours(100)};
    FakeLogbookWriter sink;
    WatchBreakLog log{&sink};
};

const QString receive = QStringLiteral("CocoaSerialPort:receiveStringUntilEOSWithSkip");
const QString room = QStringLiteral("MarquoSystem:showThread 1");

}  // namespace

TEST_F(WatchBreakLogTest, ARunOfBreaksIsItsFirstLineAndACountWhenTheBoardAnswers) {
    breaks(receive, 5);
    // The change of place does not write a first line for room: both its breaks are counted, hence
    // 2 for room but 4 for the five at receive.
    breaks(room, 2);
    EXPECT_EQ(sink.lines(), QStringList{"writeWatchTimeBreakLog(" + receive + ")"});
    log.answered();
    log.answered();  // an answer without breaks before it writes nothing
    EXPECT_EQ(sink.lines(), QStringList({"writeWatchTimeBreakLog(" + receive + ")",
                                         "writeWatchTimeBreakLog(" + receive + " 以後4回)",
                                         "writeWatchTimeBreakLog(" + room + " 以後2回)"}));
    // The next silence starts a run of its own.
    breaks(room, 1);
    log.answered();
    EXPECT_EQ(sink.lines().mid(3), QStringList{"writeWatchTimeBreakLog(" + room + ")"});
}

TEST_F(WatchBreakLogTest, ABoardSilentForADayWritesItsCountEveryHour) {
    // Breaks fall at seconds 0 to 86399: one first line, then counts at 3600, 7200 and so on to
    // 82800, 24 lines in all. The 3599 breaks after 82800 wait for answered().
    breaks(receive, 24 * 3600);
    const QStringList lines = sink.lines();
    ASSERT_EQ(lines.size(), 24) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.first(), "writeWatchTimeBreakLog(" + receive + ")");
    EXPECT_EQ(lines.at(1), "writeWatchTimeBreakLog(" + receive + " 以後3600回)");
    log.answered();
    EXPECT_EQ(sink.lines().size(), 25);
    EXPECT_EQ(sink.lines().last(), "writeWatchTimeBreakLog(" + receive + " 以後3599回)");
}

TEST_F(WatchBreakLogTest, OtherLinesPassAsTheyAre) {
    breaks(receive, 3);
    log.writeStringLog(QStringLiteral("MarquoSystem:showThread:sc_data error3"));
    EXPECT_EQ(sink.lines().last(), "writeStringLog(MarquoSystem:showThread:sc_data error3)");
    // Two breaks are still counted but unwritten here, and they must not reach the detached sink
    // either.
    log.setSink(nullptr);
    log.writeStringLog(QStringLiteral("nowhere"));
    breaks(receive, 3);
    log.answered();
    EXPECT_EQ(sink.lines().size(), 2);
}
