#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/DefaultsStore.h"
#include "settings/Setup.h"
#include "web/LiveView.h"

namespace {

using namespace std::chrono_literals;

class LiveViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore store{dir.filePath(QStringLiteral("defaults.json"))};
    ::Setup setup{store};
    LiveView view{setup};
};

TEST_F(LiveViewTest, TheBoardsWidthFollowsItsModulesAndTheTapFeedsTheFrame) {
    setup.setModuleCount(2);
    view.tap()->pictureStarted(std::vector<std::uint16_t>(80, 0x0101), false);
    const std::vector<std::uint16_t> shown = view.shownColumns();
    ASSERT_EQ(shown.size(), 64u);
    EXPECT_EQ(shown.back(), 0x0101);
    view.tap()->cleared();
    EXPECT_EQ(view.shownColumns(), std::vector<std::uint16_t>(64, 0));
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
