/*
 * Tests the demo from the outside: the loopback server's answers to single requests, a whole run
 * on the simulated board, and the status line drawn under that board. Both demo runs work alike. A
 * TempHome stands in for the user's home, prepare() must succeed before anything else is asked of
 * the demo, and run() then blocks in the event loop. A 10 ms poll timer inside that loop looks for
 * the awaited sign and calls actQuit. If the sign stays away, a 30 s timer leaves the loop with
 * code 7, so the check for 0 fails instead of hanging.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QTimer>

#include "AppHarness.h"
#include "app/DemoRunner.h"
#include "app/HeadlessRunner.h"
#include "app/SampleFeedServer.h"
#include "boardsim/BoardSimulator.h"
#include "support/QtTestMain.h"

namespace {

using namespace std::chrono_literals;

// Sorted because QDirIterator promises no order, so two listings can be compared directly. Hidden
// files count too, but only paths are listed: a file changed in place goes unnoticed here.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

TEST(SampleFeedServerTest, AnswersTheSampleFilesAndRefusesEverythingElse) {
    SampleFeedServer server;
    ASSERT_TRUE(server.start(ORVANTA_SOURCE_DIR "/resources/samples")) << server.errorString().toStdString();
    ASSERT_EQ(server.urls().size(), 3);
    for (const QString& url : server.urls())
        EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())));

    struct Case {
        QByteArray head;
        QByteArray statusLine;
        bool body;
    };
    // A query string must not hide the file, HEAD gets the status of a GET without the feed, and a
    // path that climbs out of the folder is refused both plainly and percent-encoded.
    const QList<Case> cases = {
        {"GET /workshop-atom.xml HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET /workshop-atom.xml?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"HEAD /workshop-atom.xml HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
        {"GET /../CMakeLists.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"GET /%2e%2e/CMakeLists.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
        {"POST /workshop-atom.xml HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", false},
        {"nonsense\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.toStdString());
        const QByteArray answer = server.answer(c.head);
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << answer.left(80).toStdString();
        // The Atom root element stands for the whole body, so this fails both for a missing body
        // and for one sent where none belongs.
        EXPECT_EQ(answer.contains("<feed"), c.body);
    }

    // Over a real connection, on the loopback.
    QTcpSocket socket;
    // This thread blocks in the waitFor calls and runs no event loop meanwhile, so the server has
    // to answer without its help.
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /library-rss10.xml HTTP/1.0\r\n\r\n");
    QByteArray reply;
    // Ends when the server closes the connection, or after 5 s without data. The read after the
    // loop collects what may still be buffered then.
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.left(80).toStdString();
    EXPECT_TRUE(reply.contains("rdf:RDF"));
    EXPECT_GE(server.hits(), 1);
}

// An unpaced board, so a test needs no real scroll time.
DemoRunner::Options fastDemo(std::FILE* boardView) {
    DemoRunner::Options options;
    options.boardView = boardView;
    options.paced = false;
    options.stepUnit = 1ms;
    options.scmodeDiv = 1;
    return options;
}

TEST(DemoRunnerTest, ShowsTheSampleHeadlinesOnTheSimulatedBoardAndLeavesTheUsersSettingsAlone) {
    TempHome user;
    // Opening a file for writing does not create its folder, so the folder has to come first.
    QDir().mkpath(user.configHome() + "/OrvantaRSS");
    QFile mine(user.defaultsPath());
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("{\"DisplayAuto\": false}\n");
    mine.close();
    // Taken after the user's file is written and before the demo exists, so that anything the demo
    // leaves in this home shows up as a difference.
    const QStringList before = filesBelow(user.path());

    // Declared outside the block because the path is needed once the demo is destroyed, when the
    // folder must be gone.
    QString folder;
    {
        DemoRunner demo(fastDemo(nullptr));
        ASSERT_TRUE(demo.prepare()) << demo.errorString().toStdString();
        folder = demo.folder();
        EXPECT_FALSE(folder.startsWith(user.path()));
        ASSERT_TRUE(demo.hasBoard());
        ASSERT_NE(demo.runner(), nullptr);

        // The run ends itself once a message scrolls on the board (the LED progress of the read
        // shows still pictures, which move no column).
        BoardSimulator& board = *demo.board();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (board.status().columnSteps > 0)
                demo.runner()->controller().actQuit();
        });
        poll.start(10);
        QTimer::singleShot(30000, [] { QCoreApplication::exit(7); });
        EXPECT_EQ(demo.run(), 0);
        EXPECT_GE(demo.server().hits(), 3);  // names first, then the read
        EXPECT_TRUE(demo.runner()->controller().isOutputLED());
        EXPECT_GE(demo.runner()->messageList().messageCount(), 3);
        // The demo's board counts what it hears and keeps none of it.
        EXPECT_GT(board.status().lines, 0);
        EXPECT_TRUE(board.receivedLines().isEmpty());
    }
    EXPECT_FALSE(QDir(folder).exists()) << "the demo's folder goes with it";
    EXPECT_EQ(filesBelow(user.path()), before);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "{\"DisplayAuto\": false}\n");
    // Checked after the demo's destruction: the process must then point at the user's home, not at
    // the demo's folder.
    EXPECT_EQ(qEnvironmentVariable("HOME"), user.path());
    EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_HOME"), user.configHome());
}

// The line under the board in the terminal says which headline of how many, from which site.
TEST(DemoRunnerTest, TheBoardsStatusLineNamesTheHeadlineShown) {
    TempHome user;
    const QString viewPath = user.path() + QStringLiteral("/view.txt");
    // The demo draws through its own handle; the test reads the file through another.
    std::FILE* view = std::fopen(QFile::encodeName(viewPath).constData(), "w");
    ASSERT_NE(view, nullptr);
    // Captures the position, the total, the site and the board's state: "2/7 Workshop Notes" gives
    // 2, 7 and "Workshop Notes". The site is followed by more fixed text, so a half-drawn name
    // does not match.
    const QRegularExpression shown(QStringLiteral("OrvantaRSS demo \\| (\\d+)/(\\d+) (.+) \\| board (\\w+)"));
    QRegularExpressionMatch match;
    {
        DemoRunner demo(fastDemo(view));
        ASSERT_TRUE(demo.prepare()) << demo.errorString().toStdString();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Opened afresh on each tick, so the search covers the file from its start. A tick
            // that comes before the first drawing finds no match and leaves the work to the next
            // one.
            QFile drawn(viewPath);
            if (!drawn.open(QIODevice::ReadOnly))
                return;
            match = shown.match(QString::fromUtf8(drawn.readAll()));
            if (match.hasMatch())
                demo.runner()->controller().actQuit();
        });
        poll.start(10);
        QTimer::singleShot(30000, [] { QCoreApplication::exit(7); });
        EXPECT_EQ(demo.run(), 0);
    }
    // The demo draws through this handle, so it is closed only after the block has destroyed the
    // demo.
    std::fclose(view);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_GE(match.captured(1).toInt(), 1);
    EXPECT_LE(match.captured(1).toInt(), match.captured(2).toInt());
    // Which site comes up first is left open; the name just has to be one of the samples.
    EXPECT_TRUE(
        QStringList({"港町ニュース", "Hillside Library", "Workshop Notes"}).contains(match.captured(3)))
        << match.captured(3).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
