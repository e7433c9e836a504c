/*
 * Provides the window, feed list and controller that tests of editing and dropping work on, backed
 * by feeds from a local server. SetUp() builds the chain from the stored list up to the
 * controller, and TearDown() undoes it from the other end. In between, tests drive the widgets and
 * compare the feed list with the saved file. Apart from the string printer, everything sits in an
 * unnamed namespace, so each source file that includes this gets its own copy of the types.
 */
#pragma once

// The "list" tab of a real main window over a small stored feed list, shared by the feed list
// editing tests and the drop tests.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include "WidgetsEnvironment.h"
#include "feeds/FeedListFile.h"
#include "feeds/RSSListModel.h"
#include "gui/AddressPanel.h"
#include "gui/Dialogs.h"
#include "gui/FeedListController.h"
#include "gui/MainWindow.h"
#include "messages/MessageListHarness.h"
#include "platform/Localization.h"
#include "platform/SystemLog.h"
#include "support/TestFiles.h"

// GoogleTest finds this by the argument's type when a check fails, and prints the text in quotes.
// QString lives in the global namespace, so the function has to stay there too; inside the unnamed
// namespace below that lookup would not find it.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Target = FeedListController::DropTarget;

// Plays the display for the feed list. Nothing is drawn: a call adds its name to events and
// switches the flag, which a test can also set beforehand to begin with a running display.
class FakeControl : public RSSList::Control {
public:
    bool isDisplaying() const override { return displaying; }
    void stopDispRSS() override {
        events.append(QStringLiteral("stop"));
        displaying = false;
    }
    void startDispRSS() override {
        events.append(QStringLiteral("start"));
        displaying = true;
    }
    std::atomic<bool> displaying{false};
    QStringList events;
};

// An address where nothing answers.
const QString dead = QStringLiteral("http://127.0.0.1:9");

// The "list" tab of a real main window over a small stored feed list: a on, b off, c on.
class FeedListEditingTest : public ::testing::Test {
protected:
    // The order matters. Feeds are served and stored before the harness starts, so the list has
    // something to load; the model needs the list, the window needs the model, and the controller
    // needs the window and the list.
    void SetUp() override {
        // Feeds d and e are served but not stored, so a test can add them and still get a real
        // title and headline.
        for (const char* path : {"/a.xml", "/b.xml", "/c.xml", "/d.xml", "/e.xml"})
            h.serve(QString::fromLatin1(path), QStringLiteral("Site ") + QChar(path[1]).toUpper(),
                    {{QStringLiteral("見出し"), QString()}});
        h.storeFeeds({{"/a.xml"}, {"/b.xml", false}, {"/c.xml"}});
        h.start();
        h.rssList->setControl(&control);
        model = std::make_unique<RSSListModel>(*h.rssList);
        window = std::make_unique<MainWindow>();
        window->setFeedModel(model.get());
        window->selectTab(MainWindow::ListIdentifier);
        window->show();
        controller = std::make_unique<FeedListController>(*window, *h.rssList, h.setup);
    }
    // The controller goes first because it works on the window, and the model last because the
    // window shows it through a plain pointer.
    void TearDown() override {
        controller.reset();
        window.reset();
        model.reset();
    }

    QString url(const char* path) const { return h.server.url(QString::fromLatin1(path)); }
    QStringList feeds() const {
        QStringList out;
        for (int i = 0; i < h.rssList->feedCount(); ++i)
            out.append(h.rssList->feedAtIndex(i)->address());
        return out;
    }
    // Opens the defaults file afresh and does not ask the harness's store to flush first, so an
    // edit shows up here once it has been written to disk.
    QStringList stored() {
        QStringList out;
        DefaultsStore reread(h.home.defaultsPath());
        for (const QVariant& entry : reread.object(RSSList::SiteAddressesKey).toList())
            out.append(toRecord(entry).value(RSSList::AddressKey).toString());
        return out;
    }
    // One value for each feed, in list order; b is stored as off, so the starting answer is true,
    // false, true.
    QList<bool> switches() const {
        QList<bool> out;
        for (int i = 0; i < h.rssList->feedCount(); ++i)
            out.append(h.rssList->feedAtIndex(i)->validate());
        return out;
    }
    QPushButton* button(const char* name) const {
        return window->tabControl<QPushButton>(MainWindow::ListIdentifier, QString::fromLatin1(name));
    }
    QTableView* view() const { return window->rssListView(); }
    AddressPanel* panel() const { return controller->addressPanel(); }
    // Finds the button through the panel's button box, so a panel must be open by then.
    QPushButton* okButton() const {
        return panel()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    // Takes the middle of the cell in column 1. The result is relative to the viewport, not to the
    // table widget, whose header would shift it.
    QPoint rowCenter(int row) const { return view()->visualRect(model->index(row, 1)).center(); }

    MessageListHarness h;
    FakeControl control;
    Dialogs::TestHook dialogs;
    // These three are built in SetUp() and not with the fixture, because they need the harness to
    // have started.
    std::unique_ptr<RSSListModel> model;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FeedListController> controller;
};

}  // namespace
