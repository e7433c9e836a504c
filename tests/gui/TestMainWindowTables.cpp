/*
 * Checks the main window's two tables against real list models instead of stubs. The fixture
 * serves small feeds through the harness, reads them, builds the models on the resulting lists and
 * hands those to the window. Tests then read cells through each view's model, and one reads the
 * feeds again to see the table grow. The lists must outlive the models, and the models must
 * outlive the window.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <memory>

#include "WidgetsEnvironment.h"
#include "feeds/RSSListModel.h"
#include "gui/MainWindow.h"
#include "messages/MessageListHarness.h"
#include "messages/MessageListModel.h"

namespace {

// A fixed answer for the message list: state 0, no LED output, and state changes are ignored.
class StoppedControl : public MessageList::Control {
public:
    int dispRSSState() const override { return 0; }
    bool isOutputLED() const override { return false; }
    void setDispRSSState(int) override {}
};

// The window's tables over the real models of a small feed list and its messages.
class MainWindowTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.serve("/a.xml", "Site A", {{"一つ目の見出し", QString()}, {"二つ目の見出し", QString()}});
        h.serve("/b.xml", "Site B", {{"三つ目の見出し", QString()}});
        // The third feed is stored with false, which the feed table later shows as an unchecked
        // box in row 2.
        h.storeFeeds({{"/a.xml"}, {"/b.xml"}, {"/c.xml", false}});
        h.start();
        h.msgList->setControl(&control);
        h.msgList->readRSSPages();
        feeds = std::make_unique<RSSListModel>(*h.rssList);
        messages = std::make_unique<MessageListModel>(*h.msgList);
        window = std::make_unique<MainWindow>();
        window->setFeedModel(feeds.get());
        window->setMessageModel(messages.get());
        window->show();
    }
    // Releases in reverse order of use: the views do not own their models, and the models were
    // built on lists held by the harness.
    void TearDown() override {
        window.reset();
        messages.reset();
        feeds.reset();
    }

    // What the view shows in a cell, found through the view itself.
    static QString shown(QTableView* view, int row, int column) {
        // visualRect() is empty for an invalid index or a hidden row or column, so a missing cell
        // is reported here. EXPECT is used because ASSERT cannot appear in a function that returns
        // a value.
        const QModelIndex index = view->model()->index(row, column);
        EXPECT_FALSE(view->visualRect(index).isEmpty()) << "row " << row << " is on screen";
        return index.data().toString();
    }

    MessageListHarness h;
    StoppedControl control;
    std::unique_ptr<RSSListModel> feeds;
    std::unique_ptr<MessageListModel> messages;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTablesTest, FeedTableShowsOneRowPerFeed) {
    window->selectTab(MainWindow::ListIdentifier);
    QTableView* view = window->rssListView();
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(shown(view, 0, RSSListModel::AddressColumn), h.server.url("/a.xml"));
    EXPECT_EQ(shown(view, 2, RSSListModel::AddressColumn), h.server.url("/c.xml"));
    EXPECT_EQ(view->model()->index(2, RSSListModel::ValidateColumn).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
    EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());
}

TEST_F(MainWindowTablesTest, MessageTableShowsEveryMessageAndFollowsARead) {
    window->selectTab(MainWindow::MessageIdentifier);
    QTableView* view = window->msgListView();
    // Two messages from the first feed and one from the second.
    ASSERT_EQ(view->model()->rowCount(), 3);
    QStringList headlines;
    // Padding and asterisks are stripped and both lists sorted, so the comparison covers which
    // headlines are present, not their order.
    for (int row = 0; row < 3; ++row)
        headlines.append(shown(view, row, MessageListModel::StringColumn).trimmed().remove(u'*'));
    headlines.sort();
    QStringList expected{"一つ目の見出し", "二つ目の見出し", "三つ目の見出し"};
    expected.sort();
    EXPECT_EQ(headlines, expected);
    EXPECT_EQ(shown(view, 0, MessageListModel::PresentColumn), "1");

    // The second feed now repeats its old headline and adds one. The expected total is 4, not 5,
    // so the repeated headline must not appear twice.
    h.serve("/b.xml", "Site B", {{"三つ目の見出し", QString()}, {"四つ目の見出し", QString()}});
    h.msgList->readRSSPages();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->model()->rowCount(), 4);
    // The returned text is not needed; the call is made for the check inside shown() that the new
    // row has a place in the view.
    shown(view, 3, MessageListModel::StringColumn);
}

}  // namespace
