#pragma once

// What the window benchmarks share: a home of their own with 100 stored feeds (named and typed,
// so a start fetches nothing) on file:// fixtures of 41 items each, and the main window built
// over the application's objects as the desktop application builds it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/AppObjects.h"
#include "bench/FeedBench.h"
#include "feeds/RSSListModel.h"
#include "gui/AddressPanel.h"
#include "gui/FeedListController.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/MainWindowCommands.h"
#include "gui/MessageViewController.h"
#include "gui/PreferencesController.h"
#include "gui/TimerPanel.h"
#include "gui/TimerTabController.h"
#include "messages/MessageListModel.h"
#include "platform/DefaultsStore.h"

namespace windowbench {

constexpr int FeedCount = 100;
constexpr int ItemsPerFeed = 41;  // 4,001 messages once the shared stories are merged

// Nanoseconds on the system-wide monotonic clock, comparable between processes.
inline qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A temporary HOME and XDG_CONFIG_HOME holding the feed fixtures and the defaults store.
class BenchHome {
public:
    BenchHome() {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        QDir().mkpath(m_dir.filePath(QStringLiteral("feeds")));
        QDir().mkpath(configHome() + QStringLiteral("/OrvantaRSS"));
        QVariantList entries;
        for (int feed = 0; feed < FeedCount; ++feed) {
            const QString path = m_dir.filePath(QStringLiteral("feeds/%1.xml").arg(feed));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(feedbench::rss20(feed, ItemsPerFeed)) < 0)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            entries.append(
                toVariant(DefaultsRecord{{RSSList::ValidateKey, true},
                                         {RSSList::AddressKey, QUrl::fromLocalFile(path).toString()},
                                         {RSSList::NameKey, QStringLiteral("Site %1").arg(feed)},
                                         {RSSList::FormatKey, qint64(FormatRSS20)}}));
        }
        DefaultsStore store(defaultsPath());
        store.setObject(RSSList::SiteAddressesKey, entries);
        store.flush();
    }
    QString path() const { return m_dir.path(); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    QString defaultsPath() const { return DefaultsStore::standardPath(); }

private:
    QTemporaryDir m_dir;
};

// The application's objects read from the store, then the main window with its tab controllers
// and models, in the order the desktop application builds them.
class Desk {
public:
    Desk() : store(DefaultsStore::standardPath()), objects(store) {
        objects.messageList().setReadCompletePause(std::chrono::milliseconds(0));
    }
    void startObjects() { objects.awakeFromNibx(); }
    void buildWindow() {
        feedModel = std::make_unique<RSSListModel>(objects.rssList());
        messageModel = std::make_unique<MessageListModel>(objects.messageList());
        ledWindow = std::make_unique<LEDWindow>();
        window = std::make_unique<MainWindow>();
        window->setFeedModel(feedModel.get());
        window->setMessageModel(messageModel.get());
        feedList = std::make_unique<FeedListController>(*window, objects.rssList(), &objects.setup());
        messageView =
            std::make_unique<MessageViewController>(*window, objects.messageList(), ledWindow.get());
        commands =
            std::make_unique<MainWindowCommands>(*window, objects.rssList(), *messageView, ledWindow.get());
        timerTab = std::make_unique<TimerTabController>(*window, objects.rssTimer());
        preferences = std::make_unique<PreferencesController>(*window, objects.setup(), store);
        messageView->awakeFromNibx();
        preferences->awakeFromNibx();
        timerTab->awakeFromNibx();
        window->resize(900, 700);
    }
    ~Desk() {
        // The controllers hold the window; the window holds the models' views.
        preferences.reset();
        timerTab.reset();
        commands.reset();
        messageView.reset();
        feedList.reset();
        window.reset();
        ledWindow.reset();
        messageModel.reset();
        feedModel.reset();
    }

    DefaultsStore store;
    AppObjects objects;
    std::unique_ptr<RSSListModel> feedModel;
    std::unique_ptr<MessageListModel> messageModel;
    std::unique_ptr<LEDWindow> ledWindow;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FeedListController> feedList;
    std::unique_ptr<MessageViewController> messageView;
    std::unique_ptr<MainWindowCommands> commands;
    std::unique_ptr<TimerTabController> timerTab;
    std::unique_ptr<PreferencesController> preferences;
};

}  // namespace windowbench
