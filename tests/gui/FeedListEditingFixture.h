/*
 * Sets up a real main window, feed list and controller for tests that edit the feed table, with a
 * local server providing the feeds. Tests act through the window's own widgets, reached with the
 * small accessors, and then compare three views of the result: the list in memory, the on/off
 * switches and the addresses written to the defaults file. FakeControl takes the place of the
 * display and records when the list stops and starts it. The free functions build the clipboard
 * and drag data that the tests hand in.
 */
#pragma once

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

// The feed table's editing tests share this fixture: a window over the feed list with a stand-in
// for the display.

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using Target = FeedListController::DropTarget;

// A loopback port nothing listens on: feeds added here are never read.
inline const QString dead = QStringLiteral("http://127.0.0.1:9");

// Keeps stop and start calls in the order they came, so a test can check that an edit stopped the
// display before starting it again. Both calls also change the flag, so isDisplaying() gives a
// consistent answer in between.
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
    // Atomic, so it can be read on one thread while another sets it. The events list has no such
    // protection and must be used by one thread at a time.
    std::atomic<bool> displaying{false};
    QStringList events;
};

// The caller owns the result. A drag or drop event merely borrows the pointer, so the data must
// outlive the event, while QClipboard::setMimeData() takes ownership and needs release().
inline std::unique_ptr<QMimeData> textData(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// What a file manager drops: the file's URL, with its path as text too.
inline std::unique_ptr<QMimeData> fileData(const QString& path) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(path);
    return data;
}

// The "list" tab of a real main window over a small stored feed list: a on, b off, c on.
class FeedListEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The site name is made from the letter after the slash, so "/a.xml" is served as "Site
        // A". Five feeds are served but three are stored, which leaves d and e for tests to add.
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
    // Taken down in the reverse of the order in which they were built. The controller was given a
    // reference to the window, and the window a plain pointer to the model, so neither may be
    // destroyed before its user.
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
    // Flushes pending changes, then reads the defaults file through a separate store, so the
    // answer comes from the disk and not from what the first store holds in memory.
    QStringList stored() {
        QStringList out;
        h.store().flush();
        DefaultsStore reread(h.home.defaultsPath());
        for (const QVariant& entry : reread.object(RSSList::SiteAddressesKey).toList())
            out.append(toRecord(entry).value(RSSList::AddressKey).toString());
        return out;
    }
    // In the same order as feeds(), so the two lists match by position. Straight after SetUp() it
    // is true, false, true.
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
    // The panel must exist when this is called, since the pointers are followed without a check.
    QPushButton* okButton() const {
        return panel()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    // The point is in the coordinates of the table's viewport, so mouse and drag events that use
    // it belong on view()->viewport().
    QPoint rowCenter(int row) const { return view()->visualRect(model->index(row, 1)).center(); }

    // Declared first and so destroyed last, after the objects below that use its feed list and
    // server.
    MessageListHarness h;
    FakeControl control;
    Dialogs::TestHook dialogs;
    std::unique_ptr<RSSListModel> model;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FeedListController> controller;
};
