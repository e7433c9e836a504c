#include <gtest/gtest.h>

#include <QRectF>
#include <QStringList>
#include <memory>
#include <stop_token>
#include <thread>

#include "render/LEDOutput.h"
#include "render/MarquoBitmap.h"
#include "render/MarquoProgress.h"
#include "support/FakeClock.h"

namespace {

// A board that renders every character 8 columns wide (every dot on) and keeps what it was sent.
class FakeBoard : public LEDOutput {
public:
    explicit FakeBoard(int modules) : modules(modules) {}

    const MarquoBitmap& bitmapWithString(const QString& string) override {
        rendered.fillRect(QRectF(0, 0, 8 * string.size(), 16));
        return rendered;
    }
    // Reading the count leaves no entry in the log, so expected call lists hold only changes,
    // sends, shows and clears.
    int cmodule() override { return modules; }
    bool cmodule(int count) override {
        calls << QStringLiteral("cmodule %1").arg(count);
        modules = count;
        return true;
    }
    bool sendBufferBitmap(const MarquoBitmap& bitmap) override {
        // The copy lets a test inspect the bitmap after the call, whatever the sender does with
        // its own.
        sent = std::make_unique<MarquoBitmap>(bitmap);
        calls << QStringLiteral("send %1").arg(bitmap.width());
        return true;
    }
    bool sc_show() override {
        calls << QStringLiteral("show");
        return true;
    }
    bool sc_clear() override {
        calls << QStringLiteral("clear");
        return true;
    }

    int modules;
    MarquoBitmap rendered;
    std::unique_ptr<MarquoBitmap> sent;
    QStringList calls;
};

bool fullColumn(const MarquoBitmap& bitmap, int x) {
    for (int y = 0; y < 16; ++y) {
        if (bitmap.bit(x, y) == 0)
            return false;
    }
    return true;
}

// The bar is the title (every dot on here), `block` columns fully on, then a box `box` columns
// wide whose left and right columns and top and bottom rows are on.
void expectBar(const MarquoBitmap& bar, int title, int block, int box) {
    // The width is checked first so that the column loops below stay inside the bitmap. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(bar.width(), title + block + box);
    for (int x = 0; x < title + block; ++x)
        ASSERT_TRUE(fullColumn(bar, x)) << "column " << x;
    // Without a box, left would lie one column past the end of the bar.
    if (box == 0)
        return;
    const int left = title + block;
    EXPECT_TRUE(fullColumn(bar, left));
    EXPECT_TRUE(fullColumn(bar, bar.width() - 1));
    for (int x = left + 1; x < bar.width() - 1; ++x) {
        ASSERT_EQ(bar.bit(x, 0), 1) << "column " << x;
        ASSERT_EQ(bar.bit(x, 15), 1) << "column " << x;
        for (int y = 1; y < 15; ++y)
            ASSERT_EQ(bar.bit(x, y), 0) << "column " << x << " row " << y;
    }
}

class MarquoProgressTest : public testing::Test {
protected:
    FakeClock clock{FakeClock::Mode::Jump};
    std::shared_ptr<FakeBoard> board = std::make_shared<FakeBoard>(4);
    MarquoProgress progress{board};
};

TEST_F(MarquoProgressTest, BarFillsTheBoardForEachValue) {
    struct Case {
        double value;
        double maximum;
        int block;
        int box;
        long pause;
    };
    // Title "ABCDE" is 40 columns on a 4-module board: T = 88.
    const Case cases[] = {
        {5, 10, 44, 44, 500},  {0, 10, 0, 88, 500}, {10, 10, 88, 0, 600},
        {15, 10, 132, 0, 600},  // above the maximum: only the block, wider than the board
        {3, 0, 0, 88, 600},     // no feed enabled: nothing done, not 0/0
        {3, -2, 0, 88, 600},
    };
    progress.setTitle(QStringLiteral("ABCDE"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " of " << c.maximum);
        const auto before = clock.elapsed();
        progress.setMaxValue(c.maximum);
        progress.setDoubleValue(c.value);
        ASSERT_TRUE(board->sent);
        expectBar(*board->sent, 40, c.block, c.box);
        EXPECT_EQ((clock.elapsed() - before).count(), c.pause);
        EXPECT_EQ(board->calls.back(), QStringLiteral("show"));
    }
}

TEST_F(MarquoProgressTest, ComposedWidths) {
    MarquoBitmap title(40);
    EXPECT_EQ(MarquoProgress::filledWidth(88, 5, 10), 44);
    EXPECT_EQ(MarquoProgress::filledWidth(88, 1, 3), 29);  // truncated toward zero
    EXPECT_EQ(MarquoProgress::filledWidth(88, 1, 0), 0);
    EXPECT_EQ(MarquoProgress::composeBar(title, 4, 5, 10)->width(), 128);
    // A title wider than the board is sent alone.
    MarquoBitmap wide(150);
    EXPECT_EQ(MarquoProgress::composeBar(wide, 4, 5, 10)->width(), 150);
    // Four modules make 128 columns, so one makes 32, less than the 40 of the title.
    EXPECT_EQ(MarquoProgress::composeBar(title, 1, 0, 10)->width(), 40);
}

TEST_F(MarquoProgressTest, ABoardWithoutModulesIsSetToFour) {
    for (int answer : {0, -1}) {
        // Setting the field directly keeps the log empty. It is needed in each pass because the
        // bar's own cmodule(4) overwrites the answer.
        board->modules = answer;
        board->calls.clear();
        progress.setTitle(QStringLiteral("ABCDE"));
        progress.setMaxValue(10);
        progress.setDoubleValue(5);
        EXPECT_EQ(board->calls, (QStringList{"cmodule 4", "send 128", "show"}));
    }
}

TEST_F(MarquoProgressTest, StartClearsWaitsAndShowsAnEmptyBarStopClears) {
    progress.setTitle(QStringLiteral("Loading"));
    progress.setMaxValue(3);
    progress.startAnimation();
    EXPECT_EQ(board->calls, (QStringList{"clear", "send 128", "show"}));
    EXPECT_EQ(clock.elapsed().count(), 600);
    expectBar(*board->sent, 56, 0, 72);
    board->calls.clear();
    progress.stopAnimation();
    EXPECT_EQ(board->calls, QStringList{"clear"});
}

TEST_F(MarquoProgressTest, WithoutABoardEveryCallIsOff) {
    MarquoProgress none;
    EXPECT_EQ(none.maxValue(), 100.0);
    EXPECT_TRUE(none.title().isEmpty());
    none.startAnimation();
    none.setDoubleValue(50);
    none.stopAnimation();
    EXPECT_EQ(clock.elapsed().count(), 0);

    // The board goes away between two steps of a read.
    progress.setSystem(nullptr);
    progress.setDoubleValue(1);
    EXPECT_TRUE(board->calls.isEmpty());
}

TEST_F(MarquoProgressTest, AStopEndsThePauseAndSendsNothingMore) {
    // The clock stands: only the stop can end the 0.1 s pause of the start.
    Clock::setManualSteady(false);
    std::stop_source stop;
    progress.setTitle(QStringLiteral("Loading"));
    std::thread reader([&] { progress.startAnimation(stop.get_token()); });
    ASSERT_TRUE(Clock::waitForSleepers(1, std::chrono::seconds(10)));
    stop.request_stop();
    reader.join();
    EXPECT_EQ(board->calls, QStringList{"clear"});
    progress.setDoubleValue(1, stop.get_token());
    EXPECT_EQ(board->calls, QStringList{"clear"});
    EXPECT_EQ(clock.elapsed().count(), 0);
}

}  // namespace
