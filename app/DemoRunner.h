#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/SampleFeedServer.h"

class BoardSimulator;
class DefaultsStore;
class HeadlessRunner;

// The demo: the bundled sample feeds served from 127.0.0.1, the simulated board in this process
// (drawn live in the terminal), and the application run against both with settings of its own in
// a temporary folder. HOME and XDG_CONFIG_HOME point there while it lives, so nothing the user
// stored is read or written; the caches and data folders stay the user's, read only.
class DemoRunner {
public:
    struct Options {
        // Draw the board on this stream (null: not drawn).
        FILE* boardView = stdout;
        // The board's pace; tests run it fast.
        bool paced = true;
        std::chrono::microseconds stepUnit{8000};
        int scmodeDiv = 2;
        // Where the sample feeds are; empty: the bundled ones.
        QString samplesFolder;
        // The desktop application runs the demo's settings itself: no headless runner is made.
        bool windowed = false;
    };

    DemoRunner();
    explicit DemoRunner(Options options);
    // Stops everything and gives the environment back.
    ~DemoRunner();
    DemoRunner(const DemoRunner&) = delete;
    DemoRunner& operator=(const DemoRunner&) = delete;

    // The folder, the environment, the feed server, the board and the settings. False with
    // errorString() when the folder or the server cannot be had; a board that cannot start
    // leaves the demo on the virtual LED.
    bool prepare();
    // HeadlessRunner::run() on the demo's objects (prepare() first).
    int run();
    // run() serves the web page there too (empty: not).
    void setWebAddress(const QString& address) { m_webAddress = address; }

    QString errorString() const { return m_error; }
    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    bool hasBoard() const;
    BoardSimulator* board() { return m_board.get(); }
    SampleFeedServer& server() { return m_server; }
    HeadlessRunner* runner() { return m_runner.get(); }
    // The demo's settings (after prepare()).
    DefaultsStore* store() { return m_store.get(); }
    // Draws the board in the terminal once the event loop turns (run() does it itself).
    void startBoardView();

    // The serial link of the demo's board inside its folder.
    QString boardLinkPath() const;

private:
    void redirectEnvironment();
    void restoreEnvironment();
    void writeSettings(DefaultsStore& store) const;
    void drawBoardLoop(std::stop_token stop);

    Options m_options;
    QString m_error;
    QString m_webAddress;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
    SampleFeedServer m_server;
    std::unique_ptr<BoardSimulator> m_board;
    std::unique_ptr<DefaultsStore> m_store;
    std::unique_ptr<HeadlessRunner> m_runner;
    std::stop_source m_drawStop;
    std::thread m_drawThread;
};
