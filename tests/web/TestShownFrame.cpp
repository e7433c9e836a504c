#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/Clock.h"
#include "web/ShownFrame.h"

namespace {

using namespace std::chrono_literals;

// A board of one module (32 columns) at speed 2 (16 ms a column), on a clock the test moves.
class ShownFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setSteadySource([this] { return now; });
    }
    void TearDown() override { Clock::setSteadySource({}); }

    static std::vector<std::uint16_t> picture(int width) {
        auto columns = std::vector<std::uint16_t>(static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i)
            columns[std::size_t(i)] = std::uint16_t(i + 1);
        return columns;
    }
    // The shown columns as the picture's column numbers (0 for dark).
    std::vector<int> shown() const {
        std::vector<int> numbers;
        for (const std::uint16_t word : frame.shownColumns(32, 2))
            numbers.push_back(word);
        return numbers;
    }

    ShownFrame frame;
    Clock::SteadyTime now = Clock::SteadyTime(1000s);
};

TEST_F(ShownFrameTest, AStillPictureStandsFromTheLeftEdge) {
    frame.pictureStarted(picture(40), false);
    const std::vector<int> dots = shown();
    ASSERT_EQ(dots.size(), 32u);
    EXPECT_EQ(dots.front(), 1);
    EXPECT_EQ(dots.back(), 32);
    frame.pictureStarted(picture(5), false);
    EXPECT_EQ(shown()[4], 5);
    EXPECT_EQ(shown()[5], 0);
    frame.cleared();
    EXPECT_EQ(shown(), std::vector<int>(32, 0));
}

TEST_F(ShownFrameTest, AScrollMovesInFromTheRightAsTheBoardTakesItsColumns) {
    frame.pictureStarted(picture(100), true);
    EXPECT_EQ(shown(), std::vector<int>(32, 0));  // nothing taken yet

    // The first answer: 64 bytes sent, room 448. Then the board takes 10 columns (20 bytes).
    frame.scrollProgress(64, 448);
    frame.scrollProgress(64, 468);
    std::vector<int> dots = shown();
    EXPECT_EQ(dots[31], 10);  // the last column taken stands at the right edge
    EXPECT_EQ(dots[22], 1);
    EXPECT_EQ(dots[21], 0);

    // Between answers the board goes on at its pace (16 ms a column)...
    now += 80ms;
    EXPECT_EQ(shown()[31], 15);
    // ...but never past what it was sent (32 columns).
    now += 10s;
    EXPECT_EQ(shown()[31], 32);

    // All sent: it runs out across the board, then it is dark.
    frame.scrollProgress(200, 512);
    now += 10s;
    EXPECT_EQ(shown(), std::vector<int>(32, 0));
}

}  // namespace
