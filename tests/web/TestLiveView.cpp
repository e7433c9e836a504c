#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "settings/Setup.h"
#include "web/LiveView.h"

namespace {

using namespace std::chrono_literals;

// A board of one module (32 columns) at speed 2 (16 ms a column), on a clock the test moves.
class LiveViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setSteadySource([this] { return now; });
        setup.setModuleCount(1);
        setup.setScrollSpeed(2);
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
        for (const std::uint16_t word : view.shownColumns())
            numbers.push_back(word);
        return numbers;
    }

    QTemporaryDir dir;
    DefaultsStore store{dir.filePath(QStringLiteral("defaults.json"))};
    ::Setup setup{store};
    LiveView view{setup};
    Clock::SteadyTime now = Clock::SteadyTime(1000s);
};

TEST_F(LiveViewTest, AStillPictureStandsFromTheLeftEdge) {
    view.pictureStarted(picture(40), false);
    const std::vector<int> dots = shown();
    ASSERT_EQ(dots.size(), 32u);
    EXPECT_EQ(dots.front(), 1);
    EXPECT_EQ(dots.back(), 32);
    view.pictureStarted(picture(5), false);
    EXPECT_EQ(shown()[4], 5);
    EXPECT_EQ(shown()[5], 0);
    view.cleared();
    EXPECT_EQ(shown(), std::vector<int>(32, 0));
}

TEST_F(LiveViewTest, AScrollMovesInFromTheRightAsTheBoardTakesItsColumns) {
    view.pictureStarted(picture(100), true);
    EXPECT_EQ(shown(), std::vector<int>(32, 0));  // nothing taken yet

    // The first answer: 64 bytes sent, room 448. Then the board takes 10 columns (20 bytes).
    view.scrollProgress(64, 448);
    view.scrollProgress(64, 468);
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
    view.scrollProgress(200, 512);
    now += 10s;
    EXPECT_EQ(shown(), std::vector<int>(32, 0));
}

TEST_F(LiveViewTest, AFrameMessageCarriesTheColumnsHighByteFirst) {
    std::vector<std::uint16_t> columns(32, 0);
    columns[0] = 0x8001;
    const QJsonObject frame = QJsonDocument::fromJson(LiveView::frameMessage(columns)).object();
    EXPECT_EQ(frame.value("type").toString(), "frame");
    EXPECT_EQ(frame.value("width").toInt(), 32);
    const QByteArray words = QByteArray::fromBase64(frame.value("columns").toString().toLatin1());
    ASSERT_EQ(words.size(), 64);
    EXPECT_EQ(quint8(words[0]), 0x80);
    EXPECT_EQ(quint8(words[1]), 0x01);
}

}  // namespace
