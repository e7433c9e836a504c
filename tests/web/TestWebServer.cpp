/*
 * Tests the web side from outside: address parsing alone, the idle timeout on a server inside the
 * test process, and the rest over HTTP and WebSocket against the real program as a child process.
 * The fixture serves feeds, stores settings, launches the program and reads the chosen port from
 * its standard error, so start() has to run before client, origin or port are used. Results are
 * then compared between independent sides: the JSON answers, the lines the board received, the
 * dots another tool renders and the files in the test's own home. Many effects arrive late, so the
 * tests poll for them with a time limit.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include "app/AppHarness.h"
#include "support/ProgramRun.h"
#include "support/QtTestMain.h"
#include "web/LiveView.h"
#include "web/WebApi.h"
#include "web/WebServer.h"

namespace {

using namespace std::chrono_literals;

// A failed request or a body that is not a JSON object gives an empty object. Lookups then return
// their defaults, so a polling caller simply tries again and a comparison fails without a crash.
QJsonObject jsonOf(const httplib::Result& result) {
    return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object() : QJsonObject();
}

// Column words of the dots orvanta-render prints for text ("o" lit), bit 15 the top row.
std::vector<std::uint16_t> renderedColumns(const QString& text) {
    const ProgramRun run =
        runProgram(QStringLiteral(ORVANTA_BINARY_DIR "/tools/orvanta-render/orvanta-render"), {text});
    std::vector<std::uint16_t> columns;
    // Keeps just the lines made wholly of dots, so other output of the tool cannot be taken for a
    // row of the picture.
    const QStringList rows = run.lines().filter(QRegularExpression("^[o.]+$"));
    // A failed run gives an empty vector, which callers have to check before they search for the
    // words.
    if (run.exitCode != 0 || rows.isEmpty())
        return columns;
    columns.assign(std::size_t(rows.first().size()), 0);
    // A column word has 16 bits, so rows after the sixteenth are left out.
    for (int y = 0; y < rows.size() && y < 16; ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            // Row 0 sets 0x8000 and row 15 sets 0x0001, so a column lit at the top and the bottom
            // becomes 0x8001.
            if (rows[y][x] == u'o')
                columns[std::size_t(x)] |= std::uint16_t(0x8000u >> y);
        }
    }
    return columns;
}

// Every word the board was sent with sc_data, in order, as hex.
QString wireWords(const QStringList& lines) {
    QString words;
    for (const QString& line : lines) {
        // The prefix is 8 characters long, counting its space. With the other spaces removed as
        // well, the words of successive commands join into one run, so a text split over several
        // commands can still be found.
        if (line.startsWith(QLatin1String("sc_data ")))
            words += line.mid(8).remove(u' ');
    }
    return words;
}

// Four digits for each word, padded with zeros and in lower case: 0x0101 becomes "0101". The fixed
// width keeps columns aligned, and the case matters because the search in the board's lines is
// case-sensitive.
QString hexWords(const std::vector<std::uint16_t>& columns) {
    QString hex;
    for (const std::uint16_t word : columns)
        hex += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0'));
    return hex;
}

TEST(WebServerAddress, ReadsPortsAndAddresses) {
    struct Case {
        const char* text;
        const char* host;  // empty: refused
        int port;
    };
    // A port alone means the IPv4 loopback. 65536 is one above the largest port, a name other than
    // localhost is refused, and an address in brackets or with a colon still needs its port.
    const std::vector<Case> cases = {
        {"8686", "127.0.0.1", 8686},
        {"0", "127.0.0.1", 0},
        {"0.0.0.0:8686", "0.0.0.0", 8686},
        {"localhost:80", "127.0.0.1", 80},
        {"[::1]:8686", "::1", 8686},
        {"[::]:0", "::", 0},
        {"65536", "", 0},
        {"-1", "", 0},
        {"web", "", 0},
        {"example.org:80", "", 0},
        {"[::1]", "", 0},
        {"1.2.3.4:", "", 0},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<WebServer::Address> address = WebServer::parseAddress(c.text, &error);
        // A refusal has to come with a sentence in error, not just an empty result.
        if (*c.host == 0) {
            EXPECT_FALSE(address) << c.text;
            EXPECT_FALSE(error.isEmpty()) << c.text;
            continue;
        }
        ASSERT_TRUE(address) << c.text << ": " << error.toStdString();
        EXPECT_EQ(address->host, QHostAddress(QString::fromLatin1(c.host))) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}

// The server in this process over the application's objects, with a short idle time.
TEST(WebServerIdle, ASilentConnectionIsClosedButALiveViewerStays) {
    // The server is built on the api and the live view, which rest on the harness's objects.
    // Declared last of these, it is also destroyed before them.
    AppHarness h;
    h.build();
    WebApi api(*h.objects);
    LiveView live(h.objects->setup());
    WebServer server(api, live, {});
    server.setIdleTimeout(200ms);
    QString error;
    // Port 0 asks the system for a free one, so tests can run side by side. The return value is
    // the port really taken, or 0 when the server could not listen.
    const quint16 port = server.start({QHostAddress(QHostAddress::LocalHost), 0}, &error);
    ASSERT_NE(port, 0) << error.toStdString();

    // This socket connects and never sends a byte, so nothing but the idle time can end it.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QWebSocket viewer;
    viewer.open(QUrl(QString("ws://127.0.0.1:%1/api/live").arg(port)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return viewer.state() == QAbstractSocket::ConnectedState; }));
    // The idle watch is a timer on each connection the server holds; the upgrade ended the
    // viewer's, so nothing is left that could close it.
    const auto watchedPorts = [&] {
        // The server's peer port is the client's local port, and that is how the viewer's
        // connection is recognised among those still watched.
        QList<quint16> ports;
        for (const QTimer* idle : server.findChildren<QTimer*>(QStringLiteral("orvanta-idle")))
            if (const auto* socket = qobject_cast<const QTcpSocket*>(idle->parent()))
                ports.append(socket->peerPort());
        return ports;
    };
    EXPECT_FALSE(watchedPorts().contains(viewer.localPort()));
    EXPECT_TRUE(AppHarness::waitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));

    // By now the idle time has run out for the silent socket, so the checks are repeated: the
    // viewer has lasted at least as long as the timer needed to act.
    EXPECT_FALSE(watchedPorts().contains(viewer.localPort()));
    EXPECT_EQ(viewer.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(live.viewerCount(), 1);
}

// orvanta-rss --headless --web ... in a process of its own, on the simulated board, with a home
// of its own and the feeds on the loopback.
class WebServerTest : public ::testing::Test {
protected:
    // The second headline is markup on purpose, so a test can see that it passes through the JSON
    // unchanged. The board starts here because start() hands the serial port setting on to the
    // child process.
    void SetUp() override {
        h.serve("/a.xml", "Site A", {"Harbour opens", "<img src=x onerror=alert(1)>"});
        h.startBoard();
    }
    void TearDown() override {
        // The program is first asked to end and gets 10 seconds for it before it is killed. The
        // last wait makes sure that it is gone before the harness takes down its home and the
        // board.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished();
        }
    }

    // Stores the settings first, since the program finds them in its home when it starts, then
    // launches it and waits for the line that names its address. It returns void because the
    // ASSERT macros leave a function with a plain return.
    void start(const QString& web, const DefaultsRecord& extra = {}) {
        h.storeSettings({"/a.xml"}, extra);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", h.home.path());
        env.insert("XDG_CONFIG_HOME", h.home.configHome());
        env.insert("ORVANTA_SERIAL_PORTS", qEnvironmentVariable("ORVANTA_SERIAL_PORTS"));
        // The platform plugin chosen for the tests must not reach the child, which has to manage
        // with --headless alone.
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss"), {"--headless", "--web", web});
        ASSERT_TRUE(process.waitForStarted(10000));
        // With port 0 the real port is known only from this line, so it is captured from there.
        // The host part may be whatever has no colon in it.
        static const QRegularExpression listening("web page on http://[^:]+:(\\d+)/");
        QRegularExpressionMatch match;
        ASSERT_TRUE(AppHarness::waitFor(
            [&] {
                process.waitForReadyRead(10);
                // Output can arrive in pieces, so it is collected and the whole text is matched
                // each time; a line cut in two is found once its rest is there.
                err += QString::fromUtf8(process.readAllStandardError());
                match = listening.match(err);
                // Also stops when the program has ended, so a failed start is reported at once
                // with its error text instead of after 20 seconds.
                return match.hasMatch() || process.state() == QProcess::NotRunning;
            },
            20s));
        ASSERT_TRUE(match.hasMatch()) << err.toStdString();
        port = match.captured(1).toInt();
        // The loopback address is used even when the program listens on all interfaces, and the
        // origin has to carry the same host and port as the requests.
        origin = "http://127.0.0.1:" + std::to_string(port);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(30, 0);
    }

    // The origin a page from this server would send. Changing requests without it are refused with
    // 403, so the helpers and the direct Put and Delete calls pass it along.
    httplib::Headers originHeaders() const { return {{"Origin", origin}}; }
    httplib::Result post(const std::string& path, const std::string& body) {
        return client->Post(path, originHeaders(), body, "application/json");
    }
    // Fetches the state afresh on each try, for up to 30 seconds. The condition has to cope with
    // an empty object, which is what a failed request gives.
    bool waitForState(const std::function<bool(const QJsonObject&)>& condition) {
        return AppHarness::waitFor([&] { return condition(jsonOf(client->Get("/api/state"))); }, 30s);
    }

    AppHarness h;
    QProcess process;
    QString err;
    int port = 0;
    std::string origin;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(WebServerTest, EachReadingEndpointAnswersJson) {
    start("0");
    // Both headlines must have been read before the lists are checked, or the counts below would
    // depend on timing.
    ASSERT_TRUE(waitForState([](const QJsonObject& s) { return s.value("count").toInt() == 2; }));

    const QJsonObject state = jsonOf(client->Get("/api/state"));
    for (const char* key : {"state", "running", "reading", "board", "headline", "site", "position", "speed",
                            "brightness", "pushes"})
        EXPECT_TRUE(state.contains(key)) << key;
    EXPECT_TRUE(state.value("board").toBool());

    const QJsonArray messages = jsonOf(client->Get("/api/messages")).value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    // The headline comes as the characters it is: the page inserts it as text.
    QStringList headlines;
    for (const QJsonValue& message : messages)
        headlines.append(message.toObject().value("headline").toString());
    EXPECT_TRUE(headlines.contains("<img src=x onerror=alert(1)>")) << headlines.join(" | ").toStdString();
    EXPECT_EQ(messages[0].toObject().value("site").toString(), "/a.xml");

    const QJsonObject feed = jsonOf(client->Get("/api/feeds/0"));
    EXPECT_EQ(feed.value("address").toString(), h.server.url("/a.xml"));
    // The default of -1 keeps a missing result from passing as 0.
    EXPECT_EQ(feed.value("result").toInt(-1), 0);
    EXPECT_EQ(feed.value("reason").toString(), "read");
    EXPECT_EQ(jsonOf(client->Get("/api/feeds")).value("feeds").toArray().size(), 1);
    EXPECT_TRUE(jsonOf(client->Get("/api/logbook")).value("lines").toArray().size() > 0);

    const auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<canvas id=\"board\""), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"),
              std::string::npos);
}

TEST_F(WebServerTest, ErrorsAreJsonWithTheirStatusAndASentence) {
    start("0");
    // One byte more than 64 KiB, before the JSON around it is even counted.
    const std::string big(64 * 1024 + 1, ' ');
    struct Case {
        const char* name;
        std::function<httplib::Result()> send;
        int status;
    };
    const std::vector<Case> cases = {
        {"unknown path", [&] { return client->Get("/api/nothing"); }, 404},
        {"no such feed", [&] { return client->Get("/api/feeds/99"); }, 404},
        {"wrong method", [&] { return client->Delete("/api/state", originHeaders()); }, 405},
        {"live view without upgrade", [&] { return client->Get("/api/live"); }, 426},
        {"no origin", [&] { return client->Post("/api/read", "{}", "application/json"); }, 403},
        {"other site's origin",
         [&] {
             return client->Post("/api/display", {{"Origin", "http://evil.example"}}, R"({"run":false})",
                                 "application/json");
         },
         403},
        {"body over 64 KiB", [&] { return post("/api/messages", "{\"text\":\"" + big + "\"}"); }, 413},
        {"not json", [&] { return post("/api/messages", "text=hello"); }, 400},
        {"push without text", [&] { return post("/api/messages", R"({"times":2})"); }, 400},
        {"push times 11", [&] { return post("/api/messages", R"({"text":"a","times":11})"); }, 400},
        {"push times 0", [&] { return post("/api/messages", R"({"text":"a","times":0})"); }, 400},
        {"push end time past",
         [&] { return post("/api/messages", R"({"text":"a","until":"2001-01-01T00:00:00Z"})"); }, 400},
        {"push only control characters", [&] { return post("/api/messages", R"({"text":"\u0007\u001b"})"); },
         400},
        {"speed out of range", [&] { return post("/api/display", R"({"speed":10})"); }, 400},
        {"brightness not a number", [&] { return post("/api/display", R"({"brightness":"max"})"); }, 400},
        {"feed without address", [&] { return post("/api/feeds", R"({"enabled":true})"); }, 400},
        {"feed of another scheme", [&] { return post("/api/feeds", R"({"address":"gopher://x/"})"); }, 400},
        {"edit of no feed",
         [&] { return client->Put("/api/feeds/7", originHeaders(), "{}", "application/json"); }, 404},
        {"delete of no feed", [&] { return client->Delete("/api/feeds/7", originHeaders()); }, 404},
        {"another host name",
         [&] {
             // The connection still goes to the loopback; only the Host header names another site,
             // and the answer is 421.
             return client->Get("/api/state", {{"Host", "evil.example:80"}});
         },
         421},
    };
    for (const Case& c : cases) {
        const httplib::Result result = c.send();
        // A refusal still has to be a full HTTP answer: a connection that was just dropped gives
        // no result and stops the test here.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name << ": " << result->body;
        const QJsonObject body = jsonOf(result);
        // The status stands in the body as well, so a reader of the JSON alone can tell what
        // happened.
        EXPECT_EQ(body.value("status").toInt(), c.status) << c.name;
        EXPECT_FALSE(body.value("error").toString().isEmpty()) << c.name;
    }
    // None of the refused requests changed anything.
    EXPECT_EQ(jsonOf(client->Get("/api/state")).value("pushes").toArray().size(), 0);
    // One feed is what start() stored, so neither the refused additions nor the edit and delete of
    // feed 7 touched the list.
    EXPECT_EQ(jsonOf(client->Get("/api/feeds")).value("feeds").toArray().size(), 1);
}

TEST_F(WebServerTest, TenPushesAMinuteThenTooMany) {
    start("0", {{MessageList::DispInfoMessagesKey, false}});
    for (int i = 1; i <= 10; ++i) {
        // The raw string stops in the middle of the text so that the number can follow: for i = 3
        // the body is {"text":"note 3"}.
        const httplib::Result result = post("/api/messages", R"({"text":"note )" + std::to_string(i) + "\"}");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 202) << i << ": " << result->body;
    }
    // Sent right after the ten, so it falls into the same minute as long as the loop was quick.
    // Its body is as valid as theirs, which leaves the count as the reason for the 429.
    const httplib::Result eleventh = post("/api/messages", R"({"text":"one more"})");
    ASSERT_TRUE(eleventh);
    EXPECT_EQ(eleventh->status, 429);
}

TEST_F(WebServerTest, APushedMessageReachesTheWireAsTheRenderedDotsAndIsDone) {
    start("0");
    // The push is made while the feed's messages are already running, so the end of the test can
    // tell whether they carry on after it.
    ASSERT_TRUE(waitForState([](const QJsonObject& s) { return s.value("state").toString() == "showing"; }));
    // A control character and a character without a Shift-JIS form never reach the board.
    const httplib::Result pushed =
        post("/api/messages", R"({"text":"Ferry\u0007 at 5 \ud83d\ude00","times":2})");
    ASSERT_TRUE(pushed);
    ASSERT_EQ(pushed->status, 202) << pushed->body;
    const QString shownText = jsonOf(pushed).value("text").toString();
    // The control character vanishes without leaving a gap, and the surrogate pair counts as one
    // character, so a single 〓 takes its place.
    EXPECT_EQ(shownText, QStringLiteral("Ferry at 5 〓"));

    // The expected dots come from a separate program that is given the text the server says it
    // shows, so both paths have to agree column by column.
    const QString expected = hexWords(renderedColumns(shownText));
    // An empty string is found at every position, so without this check the wait below would
    // succeed at once.
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(
        h.board->waitFor([&] { return wireWords(h.board->receivedLines()).count(expected) >= 2; }, 60s))
        << "the pushed text's dots did not reach the board twice";
    // The dots on the wire come before the bookkeeping is sure to be finished, so the done state
    // and the count of 2 are waited for separately.
    ASSERT_TRUE(waitForState([](const QJsonObject& s) {
        const QJsonArray pushes = s.value("pushes").toArray();
        return pushes.size() == 1 && pushes[0].toObject().value("state").toString() == "done" &&
               pushes[0].toObject().value("shown").toInt() == 2;
    }));
    // The rotation went on: the feed's messages come again after it.
    const int before = int(wireWords(h.board->receivedLines()).size());
    const QString harbour = hexWords(renderedColumns("Harbour opens"));
    // The first 64 hex digits are 16 columns, enough to know the headline by without waiting for
    // all of it.
    EXPECT_TRUE(h.board->waitFor(
        [&] { return wireWords(h.board->receivedLines()).mid(before).contains(harbour.left(64)); }, 60s));
    EXPECT_TRUE(AppHarness::waitFor([&] { return h.logbook().contains("Ferry at 5 〓"); }));
}

TEST_F(WebServerTest, AFeedAddedOverTheApiIsInTheDefaultsFileAtOnce) {
    start("0");
    // Served after the program has started and absent from its stored settings, so the address can
    // reach the defaults file only through the API.
    h.serve("/b.xml", "Site B", {"Bridge closed"});
    const std::string address = h.server.url("/b.xml").toStdString();
    const httplib::Result added = post("/api/feeds", R"({"address":")" + address + "\"}");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 201) << added->body;
    // The feed stored by start() has index 0, and the new one is added behind it.
    EXPECT_EQ(jsonOf(added).value("index").toInt(), 1);

    // Opens the file anew on each call to see what is on disk at that moment. A file that cannot
    // be opened reads as empty text.
    const auto stored = [&] {
        QFile file(h.home.defaultsPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // There is no waiting here on purpose: the file has to be written by the time the 201 arrives.
    EXPECT_TRUE(stored().contains(QString::fromStdString(address)));

    const httplib::Result disabled =
        client->Put("/api/feeds/1", originHeaders(), R"({"enabled":false})", "application/json");
    ASSERT_TRUE(disabled);
    EXPECT_EQ(disabled->status, 200);
    // With true as the default, an answer that leaves the key out fails the check too.
    EXPECT_FALSE(jsonOf(disabled).value("enabled").toBool(true));

    const httplib::Result removed = client->Delete("/api/feeds/0", originHeaders());
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 200);
    // Checking both addresses shows that the right feed went, and that the list was written again
    // after the delete.
    EXPECT_FALSE(stored().contains(h.server.url("/a.xml")));
    EXPECT_TRUE(stored().contains(QString::fromStdString(address)));
}

TEST_F(WebServerTest, BeyondTheLoopbackEveryRequestShowsTheToken) {
    // Listening on all interfaces is what makes the token necessary, even though the client below
    // still comes over the loopback.
    start("0.0.0.0:0");
    const QString tokenPath = h.home.configHome() + "/OrvantaRSS/web-token";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(tokenPath).constData(), &info), 0);
    // The mask drops the file type and leaves the permission bits: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(tokenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file may end in a line break, which is not part of the token.
    const std::string token = file.readAll().trimmed().toStdString();
    ASSERT_EQ(token.size(), 64u);

    // --web-token prints the same one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same home and configuration directory lead this second process to the file that the
    // running server uses.
    env.insert("XDG_CONFIG_HOME", h.home.configHome());
    env.insert("HOME", h.home.path());
    const ProgramRun printed =
        runProgram(QStringLiteral(ORVANTA_BINARY_DIR "/app/orvanta-rss"), {"--web-token"}, env);
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.out.trimmed().toStdString(), token);

    // Only to the loopback, though it listens everywhere.
    EXPECT_EQ(client->Get("/api/state")->status, 401);
    EXPECT_EQ(client->Get("/api/state", {{"Authorization", "Bearer " + std::string(64, '0')}})->status, 401);
    EXPECT_EQ(client->Get("/api/state", {{"Authorization", "Bearer " + token}})->status, 200);
    const auto page = client->Get("/");
    // The client does not follow redirects unless told to, so the 302 and its target can be seen
    // here.
    EXPECT_EQ(page->status, 302);
    EXPECT_EQ(page->get_header_value("Location"), "/login");
    EXPECT_EQ(client->Get("/login")->status, 200);

    EXPECT_EQ(post("/login", R"({"token":"wrong"})")->status, 401);
    const httplib::Result login = post("/login", R"({"token":")" + token + "\"}");
    ASSERT_EQ(login->status, 200);
    const std::string cookie = login->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    // Cuts at the first semicolon, which leaves the name=value pair that a browser sends back;
    // HttpOnly and SameSite are instructions to the browser and stay behind.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(client->Get("/api/feeds", {{"Cookie", pair}})->status, 200);

    // The live view asks for it too: without it the socket is closed before any frame.
    QWebSocket refused;
    QStringList received;
    QObject::connect(&refused, &QWebSocket::textMessageReceived,
                     [&](const QString& m) { received.append(m); });
    refused.open(QUrl(QString("ws://127.0.0.1:%1/api/live").arg(port)));
    bool failed = false;
    QObject::connect(&refused, &QWebSocket::disconnected, [&] { failed = true; });
    EXPECT_TRUE(AppHarness::waitFor([&] { return failed; }));
    // This also leaves the shared list empty, so whatever arrives in it later belongs to the
    // allowed socket.
    EXPECT_TRUE(received.isEmpty());

    QWebSocket allowed;
    QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/api/live").arg(port)));
    // A WebSocket begins as an HTTP request, so the token can travel in the same header as for the
    // other paths.
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
    QObject::connect(&allowed, &QWebSocket::textMessageReceived,
                     [&](const QString& m) { received.append(m); });
    allowed.open(request);
    EXPECT_TRUE(AppHarness::waitFor([&] { return !received.isEmpty(); }));
}

TEST_F(WebServerTest, TheLiveViewShowsTheBoardsOwnDotsAndTakesAtMost32Viewers) {
    // The date stands still for a while after each message: a moment the two can be compared.
    start("0", {{MessageList::ShowCalendarDateKey, true}});
    const QUrl live(QString("ws://127.0.0.1:%1/api/live").arg(port));
    QWebSocket viewer;
    std::vector<std::uint16_t> lastFrame;
    QObject::connect(&viewer, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // The socket may carry other types of message too, and one without columns must not wipe
        // the last frame.
        if (message.value("type").toString() != "frame")
            return;
        const QByteArray words = QByteArray::fromBase64(message.value("columns").toString().toLatin1());
        lastFrame.assign(std::size_t(words.size() / 2), 0);
        // Puts the high byte first again: 0x80 and 0x01 become 0x8001. The bound i + 1 keeps an
        // odd last byte from being read as half a pair.
        for (qsizetype i = 0; i + 1 < words.size(); i += 2)
            lastFrame[std::size_t(i / 2)] = std::uint16_t((quint8(words[i]) << 8) | quint8(words[i + 1]));
    });
    viewer.open(live);
    ASSERT_TRUE(AppHarness::waitFor(
        [&] {
            // Three things have to hold in the same try. A lit dot rules out two dark or empty
            // pictures matching by chance, mode 0 means the board stands still, and only then can
            // a frame sent a moment ago equal what the board shows now.
            const std::vector<std::uint16_t> board = h.board->shownColumns();
            const bool lit = std::any_of(board.begin(), board.end(), [](std::uint16_t w) { return w != 0; });
            return lit && h.board->status().scrollMode == 0 && lastFrame == board;
        },
        60s))
        << "the live frame never matched the board's still picture";

    // Sockets can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QWebSocket>> more;
    for (int i = 0; i < 32; ++i) {
        more.push_back(std::make_unique<QWebSocket>());
        more.back()->open(live);
    }
    // 31 more are taken; the one over the limit is closed with a reason.
    EXPECT_TRUE(AppHarness::waitFor([&] {
        // Counts sockets that are closed with a code other than the normal one. Those still
        // connecting or open are left out, and the wait ends when exactly one of the 32 has been
        // turned away.
        return std::count_if(more.begin(), more.end(), [](const auto& s) {
                   return s->state() == QAbstractSocket::UnconnectedState &&
                          s->closeCode() != QWebSocketProtocol::CloseCodeNormal;
               }) == 1;
    }));
    EXPECT_EQ(viewer.state(), QAbstractSocket::ConnectedState);
}

class WebServerWithoutBoardTest : public WebServerTest {
protected:
    // Replaces the base's SetUp without calling it, so no board is started; start() and TearDown()
    // are used as they are.
    void SetUp() override { h.serve("/a.xml", "Site A", {"Harbour opens"}); }
};

TEST_F(WebServerWithoutBoardTest, TheLiveViewShowsTheVirtualLEDsDots) {
    start("0");
    const QUrl live(QString("ws://127.0.0.1:%1/api/live").arg(port));
    QWebSocket viewer;
    int width = 0;
    bool lit = false;
    QObject::connect(&viewer, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value("type").toString() != "frame")
            return;
        width = message.value("width").toInt();
        const QByteArray words = QByteArray::fromBase64(message.value("columns").toString().toLatin1());
        // Once true it stays true: a scroll can have dark frames before and after the text, and a
        // single lit one is enough.
        lit = lit || std::any_of(words.begin(), words.end(), [](char byte) { return byte != 0; });
    });
    viewer.open(live);
    EXPECT_TRUE(AppHarness::waitFor([&] { return lit; }, 60s)) << "no lit frame came from the virtual LED";
    // The frame is as wide as the configured modules, 32 columns each, so 4 modules would give
    // 128.
    EXPECT_EQ(width, 32 * jsonOf(client->Get("/api/state")).value("modules").toInt());
    const QJsonObject state = jsonOf(client->Get("/api/state"));
    EXPECT_EQ(state.value("state").toString(), "board missing");
    EXPECT_EQ(state.value("shownOn").toString(), "virtual LED");
}

}  // namespace

int main(int argc, char** argv) {
    return runQtTests<QGuiApplication>(argc, argv);
}
