/*
 * Checks that the live view hands out the columns a board would show, both for frames put into its
 * tap by hand and for a whole text scrolled by the virtual LED. The tap is the link between the
 * two sides: the scroller or the test writes to it, and shownColumns() reads the result at the
 * width of the configured modules. A clock that jumps to each deadline lets the scroll run without
 * real waiting.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>

#include "platform/DefaultsStore.h"
#include "render/VirtualLEDPicture.h"
#include "render/VirtualLEDScroller.h"
#include "settings/Setup.h"
#include "support/QtTestMain.h"
#include "web/LiveView.h"

namespace {

using namespace std::chrono_literals;

class LiveViewTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse. The store needs the
    // directory's path, the setup needs the store and the view needs the setup, so this order has
    // to stay.
    QTemporaryDir dir;
    DefaultsStore store{dir.filePath(QStringLiteral("defaults.json"))};
    ::Setup setup{store};
    LiveView view{setup};
};

TEST_F(LiveViewTest, TheBoardsWidthFollowsItsModulesAndTheTapFeedsTheFrame) {
    setup.setModuleCount(2);
    // No board answers here, so the virtual LED's tap is the one shown.
    const std::shared_ptr<LEDFrameTap> tap = view.virtualTap();
    // 80 columns go in, but two modules of 32 show 64, so the view has to cut the picture at its
    // own width.
    tap->pictureStarted(std::vector<std::uint16_t>(80, 0x0101), false);
    const std::vector<std::uint16_t> shown = view.shownColumns();
    ASSERT_EQ(shown.size(), 64u);
    EXPECT_EQ(shown.back(), 0x0101);
    tap->cleared();
    EXPECT_EQ(view.shownColumns(), std::vector<std::uint16_t>(64, 0));
}

TEST_F(LiveViewTest, AFrameMessageCarriesTheColumnsHighByteFirst) {
    std::vector<std::uint16_t> columns(32, 0);
    // The two bytes differ, so a swapped order would come out as 01 80 and fail below.
    columns[0] = 0x8001;
    const QJsonObject frame = QJsonDocument::fromJson(LiveView::frameMessage(columns)).object();
    EXPECT_EQ(frame.value("type").toString(), "frame");
    EXPECT_EQ(frame.value("width").toInt(), 32);
    const QByteArray words = QByteArray::fromBase64(frame.value("columns").toString().toLatin1());
    // 32 columns of two bytes each make 64 bytes once the Base64 is undone.
    ASSERT_EQ(words.size(), 64);
    EXPECT_EQ(quint8(words[0]), 0x80);
    EXPECT_EQ(quint8(words[1]), 0x01);
}

// Steps without waiting, so a whole scroll passes in a moment of the test's.
class InstantClock : public VirtualLEDScroller::StepClock {
public:
    VirtualLEDScroller::TimePoint now() override {
        std::lock_guard lock(mutex);
        return time;
    }
    void sleepUntil(VirtualLEDScroller::TimePoint deadline) override {
        std::lock_guard lock(mutex);
        // A deadline already passed must not turn the clock back, so the later of the two times is
        // kept.
        time = std::max(time, deadline);
    }

private:
    std::mutex mutex;
    VirtualLEDScroller::TimePoint time{};
};

TEST_F(LiveViewTest, WithoutABoardEachFrameIsTheVirtualLEDsDotsAsItDrawsThem) {
    setup.setModuleCount(4);
    ASSERT_TRUE(view.showsVirtualLED());
    InstantClock clock;
    VirtualLEDScroller scroller(QSize(512, 64));
    scroller.setStepClock(&clock);
    scroller.setFrameTap(view.virtualTap());
    // The live view seen from the scrolling thread, just after each frame is drawn.
    std::mutex mutex;
    std::vector<std::pair<std::vector<std::uint16_t>, std::vector<std::uint16_t>>> seen;
    scroller.setFrameReady([&] {
        auto pair = std::make_pair(VirtualLEDPicture::dotColumns(scroller.frame()), view.shownColumns());
        std::lock_guard lock(mutex);
        seen.push_back(std::move(pair));
    });
    const QImage picture = VirtualLEDPicture::textPicture(QStringLiteral("Ferry"), QString(), Qt::red, 0.0f);
    ASSERT_TRUE(scroller.showString(picture, VirtualLEDScroller::Timing{24ms, 0ms, 0ms}));
    std::stop_source never;
    ASSERT_TRUE(scroller.waitUntilIdle(never.get_token()));
    // The callback refers to mutex and seen, which are destroyed before the scroller because they
    // are declared after it, so it is taken off here.
    scroller.setFrameReady({});

    std::lock_guard lock(mutex);
    ASSERT_EQ(int(seen.size()), VirtualLEDPicture::stepCount(512, picture.width()));
    int lit = 0;
    for (const auto& [drawn, shown] : seen) {
        EXPECT_EQ(shown, drawn);
        // Adds one for a frame with at least one lit dot, so lit counts frames and not dots.
        lit += std::any_of(drawn.begin(), drawn.end(), [](std::uint16_t w) { return w != 0; });
    }
    EXPECT_GT(lit, 10) << "the text never lit the virtual LED's dots";
    // Idle again, the empty board reaches the view too.
    scroller.drawDiodeBoard();
    // Four modules of 32 columns give 128 dark words.
    EXPECT_EQ(view.shownColumns(), std::vector<std::uint16_t>(128, 0));
    scroller.setFrameTap(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
