/*
 * Checks that a batch of concurrent transfers gives the same answers as fetching the addresses one
 * by one, and that it keeps to its bounds on transfers, connections and held bytes. The tests
 * start local servers, hand a list of requests to DocumentBatch and collect the results with take
 * by index, which waits for that one document. What the servers counted, such as hits and requests
 * in flight, then shows what the batch really asked for. The fetch limits are static state shared
 * by single fetches and batches, so a test sets them before it starts its transfers. The last
 * tests end running transfers from another thread through a stop token.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/DocumentBatch.h"
#include "support/Http2TestServer.h"
#include "support/HttpTestServer.h"
#include "support/TestFiles.h"

namespace {

class DocumentBatchTest : public ::testing::Test {
protected:
    // The limits outlive a test, so a short timeout or a small body bound would leak into the next
    // one. TearDown runs even when an ASSERT has left the test body early.
    void TearDown() override { DocumentFetcher::resetLimits(); }
};

// A fetch's outcome as one comparable line; libcurl's elapsed times vary from run to run.
QString outcome(const std::optional<FetchedDocument>& document, const DocumentError& error) {
    if (!document) {
        // Static, so the pattern is compiled once. It turns "1001 ms" and "1003 milliseconds" both
        // into "N ms", while domain and code stay exact.
        static const QRegularExpression elapsed(QStringLiteral("\\d+ (ms|milliseconds)"));
        return QStringLiteral("error %1 %2 %3")
            .arg(error.domain)
            .arg(error.code)
            .arg(QString(error.message).replace(elapsed, QStringLiteral("N ms")));
    }
    // The last field is notModified, printed as 0 or 1; a line that ends in 1 is a document the
    // server did not send again.
    return QStringLiteral("document %1 [%2] %3 %4 %5 %6")
        .arg(QString::fromUtf8(document->body), QString::fromUtf8(document->charset), document->effectiveUrl,
             QString::fromUtf8(document->etag), QString::fromUtf8(document->lastModified))
        .arg(document->notModified);
}

// Lets requests through only once count of them are being answered at the same time.
class Gate {
public:
    explicit Gate(int count) : m_count(count) {}
    HttpTestServer::Handler handler(const QByteArray& body) {
        // The handler keeps a pointer to this Gate and runs on behalf of a server, so the Gate has
        // to outlive the servers that use it.
        return [this, body](const HttpTestServer::Request&) {
            std::unique_lock lock(m_mutex);
            // The count never goes down. With a count of 8, the first seven requests wait, the
            // eighth wakes them, and the ones after it pass at once.
            ++m_arrived;
            m_changed.notify_all();
            // A generous wait: a batch that never reaches count fails the test, not the run.
            const bool opened =
                m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_arrived >= m_count; });
            return HttpTestServer::Reply{opened ? 200 : 503, "application/xml", body, {}};
        };
    }

private:
    const int m_count;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
};

}  // namespace

TEST_F(DocumentBatchTest, EveryOutcomeEqualsTheSingleFetchOfTheSameAddress) {
    HttpTestServer server;
    QTemporaryDir dir;
    server.setBody(QStringLiteral("/feed.xml"), "<rss/>", "application/rss+xml; charset=EUC-JP");
    server.setConditionalBody(QStringLiteral("/cond.xml"), "<rss>c</rss>", "application/xml", "\"v7\"",
                              "Sun, 01 Jun 2025 00:00:00 GMT");
    server.setStatus(QStringLiteral("/gone"), 410);
    server.setRedirect(QStringLiteral("/moved"), server.url(QStringLiteral("/feed.xml")));
    server.setRedirect(QStringLiteral("/to-file"), QStringLiteral("file:///etc/hostname"));
    server.setBody(QStringLiteral("/big"), QByteArray(4096, 'x'));
    server.setStall(QStringLiteral("/stall"));
    server.setStatus(QStringLiteral("/unasked"), 304);
    DocumentFetcher::Limits limits;
    // One second without progress ends /stall, which would otherwise hold up both runs, and the
    // 4096 bytes of /big go past a bound of 1000.
    limits.lowSpeedTime = std::chrono::seconds(1);
    limits.maxBodyBytes = 1000;
    DocumentFetcher::setLimits(limits);
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The checks below pick out entries 2, 4, 5 and 16 by position, so a new request belongs at
    // the end or those numbers have to move with it.
    const QList<FetchRequest> requests = {
        {server.url(QStringLiteral("/feed.xml")), {}, {}},
        {server.url(QStringLiteral("/cond.xml")), {}, {}},
        {server.url(QStringLiteral("/cond.xml")), "\"v7\"", {}},
        {server.url(QStringLiteral("/cond.xml")), {}, "Sun, 01 Jun 2025 00:00:00 GMT"},
        {server.url(QStringLiteral("/cond.xml")), "\"v6\"", {}},
        {server.url(QStringLiteral("/unasked")), {}, {}},
        {server.url(QStringLiteral("/gone")), {}, {}},
        {server.url(QStringLiteral("/moved")), {}, {}},
        {server.url(QStringLiteral("/to-file")), {}, {}},
        {server.url(QStringLiteral("/big")), {}, {}},
        {server.url(QStringLiteral("/stall")), {}, {}},
        {server.url(QStringLiteral("/missing")), {}, {}},
        {QStringLiteral("http://127.0.0.1:%1/").arg(HttpTestServer::unusedPort()), {}, {}},
        {QUrl::fromLocalFile(writeTestFile(dir, QStringLiteral("local.xml"), "<feed/>")).toString(), {}, {}},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("absent.xml"))).toString(), {}, {}},
        {QStringLiteral("gopher://127.0.0.1/"), {}, {}},
        // A FIFO would block the transfer for ever: refused before it starts.
        {QUrl::fromLocalFile(fifo).toString(), {}, {}},
    };
    QStringList single;
    // The single fetches are done before the batch exists, under the same limits, so they serve as
    // the expected answers and the two runs do not disturb each other.
    for (const FetchRequest& request : requests) {
        DocumentError error;
        const auto document = DocumentFetcher::fetch(request, &error);
        single.append(outcome(document, error));
    }
    DocumentBatch batch(requests);
    QStringList batched;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        DocumentError error;
        const auto document = batch.take(i, &error);
        batched.append(outcome(document, error));
    }
    EXPECT_EQ(batched, single);
    // Entry 2 sent the current tag and so got no new body: the trailing 1 is notModified, and tag
    // and date are still filled in.
    EXPECT_TRUE(single[2].endsWith(QStringLiteral("\"v7\" Sun, 01 Jun 2025 00:00:00 GMT 1")))
        << single[2].toStdString();
    // A tag that no longer matches, "v6" against "v7", brings the whole body again.
    EXPECT_TRUE(single[4].startsWith(QStringLiteral("document <rss>c</rss>"))) << single[4].toStdString();
    EXPECT_TRUE(single[16].contains(QStringLiteral("not a regular file"))) << single[16].toStdString();
    EXPECT_TRUE(single[5].startsWith(QStringLiteral("error http 304")))
        << "a 304 nobody asked for is a failure";
}

TEST_F(DocumentBatchTest, RunsEightAtOnceAndTwoPerHost) {
    // Five hosts (ports) of three feeds each; every answer waits until eight requests are in,
    // so a batch that ran fewer at once would hold them all up.
    Gate gate(8);
    // Declared after the gate and so destroyed before it: no handler can reach a Gate that is
    // gone.
    std::vector<std::unique_ptr<HttpTestServer>> servers;
    QList<FetchRequest> requests;
    // Five hosts at two transfers each would allow ten, so the overall bound of eight is the one
    // that bites. With three hosts at most six could run, and the gate would not open.
    for (int s = 0; s < 5; ++s) {
        servers.push_back(std::make_unique<HttpTestServer>());
        for (int f = 0; f < 3; ++f) {
            const QString path = QStringLiteral("/f%1.xml").arg(f);
            servers.back()->setHandler(path, gate.handler(QByteArray::number(s * 10 + f)));
            requests.append({servers.back()->url(path), {}, {}});
        }
    }
    DocumentBatch batch(requests);
    // Taken last to first: each take waits for its own document only.
    for (qsizetype i = requests.size() - 1; i >= 0; --i) {
        DocumentError error;
        const auto document = batch.take(i, &error);
        ASSERT_TRUE(document) << error.message.toStdString();
        // Request i came from server i / 3 and feed i % 3: request 14 is server 4, feed 2, and its
        // body is "42". A document handed out under the wrong index would show here.
        EXPECT_EQ(document->body, QByteArray::number(int(i / 3) * 10 + int(i % 3)));
    }
    // The gate proves that eight ran at once, and this that there were never more.
    EXPECT_EQ(batch.peakTransfers(), 8);
    for (const auto& server : servers)
        EXPECT_LE(server->peakInFlight(), 2);
    // A document is handed over once; asking for index 0 again gives an error, not the same
    // document a second time.
    DocumentError again;
    EXPECT_FALSE(batch.take(0, &again));
    EXPECT_EQ(again.domain, QStringLiteral("OrvantaRSS"));
}

TEST_F(DocumentBatchTest, ManyFeedsOfAnHttp2HostShareOneConnection) {
    Http2TestServer server;
    for (int f = 0; f < 30; ++f)
        server.addFile(QStringLiteral("f%1.xml").arg(f), "<rss>" + QByteArray::number(f) + "</rss>");
    // Without what the server needs to run, the test is skipped with the reason and does not count
    // as failed.
    if (!server.start())
        GTEST_SKIP() << server.missing().toStdString();
    QList<FetchRequest> requests;
    for (int f = 0; f < 30; ++f)
        requests.append({server.url(QStringLiteral("/f%1.xml").arg(f)), {}, {}});
    // Starts from the limits in force and changes only the CA file, so that the test server's
    // certificate is accepted. It has to be set before the batch starts its transfers.
    DocumentFetcher::Limits limits = DocumentFetcher::limits();
    limits.caFile = server.caFile();
    DocumentFetcher::setLimits(limits);

    DocumentBatch batch(requests);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        DocumentError error;
        const auto document = batch.take(i, &error);
        ASSERT_TRUE(document) << i << ": " << error.message.toStdString();
        EXPECT_EQ(document->body, "<rss>" + QByteArray::number(i) + "</rss>");
    }
    // Streams of one connection, more than the two a host gets over HTTP/1.1.
    EXPECT_EQ(batch.connectionsOpened(), 1);
    // One connection alone would also fit transfers run one after another; more than two at a time
    // shows that they shared it.
    EXPECT_GT(batch.peakTransfers(), 2);
}

TEST_F(DocumentBatchTest, DocumentsNotYetTakenHoldBackAllButTheOneWaitedFor) {
    HttpTestServer server;
    QList<FetchRequest> requests;
    for (int f = 0; f < 6; ++f) {
        const QString path = QStringLiteral("/f%1").arg(f);
        server.setBody(path, QByteArray(600, char('a' + f)));
        requests.append({server.url(path), {}, {}});
    }
    DocumentBatch::Limits limits;
    // One transfer at a time makes the order predictable. With f0 held, 600 bytes are under 1000
    // and f1 may still start; with both, 1200 are held and f2 has to wait. The room is checked
    // before a start, so the sum can go over the bound.
    limits.maxTransfers = 1;
    limits.maxHeldBytes = 1000;  // full after two documents
    DocumentBatch batch(requests, limits);

    // Document 5 has to come although the room is full. If the bound held for it too, this take
    // would wait for ever, as nobody else takes f0 or f1.
    ASSERT_TRUE(batch.take(5));
    // Whatever the timing, two documents filled the room, and only the one waited for came next.
    EXPECT_EQ(server.hits(QStringLiteral("/f0")), 1);
    EXPECT_EQ(server.hits(QStringLiteral("/f1")), 1);
    for (const char* path : {"/f2", "/f3", "/f4"})
        EXPECT_EQ(server.hits(QString::fromLatin1(path)), 0) << path;

    // Holding back is not dropping: f2 to f4 had not been asked for until here, and they still
    // arrive whole once earlier documents are taken.
    for (qsizetype i = 0; i < 5; ++i) {
        DocumentError error;
        const auto document = batch.take(i, &error);
        ASSERT_TRUE(document) << i << error.message.toStdString();
        EXPECT_EQ(document->body, QByteArray(600, char('a' + i)));
    }
}

TEST_F(DocumentBatchTest, ABatchLeftWithTransfersRunningLetsGo) {
    HttpTestServer server;
    server.setStall(QStringLiteral("/stall"));
    server.setDelay(QStringLiteral("/late"), std::chrono::seconds(30));
    server.setBody(QStringLiteral("/late"), "<late/>");
    {
        // Nothing is taken, so the closing brace destroys the batch while its requests are
        // unanswered. The server is declared outside the block and is still there at that moment.
        DocumentBatch batch({{server.url(QStringLiteral("/stall")), {}, {}},
                             {server.url(QStringLiteral("/late")), {}, {}},
                             {server.url(QStringLiteral("/late")), {}, {}}});
    }
    // A batch of no requests is valid, and index 0, already past its end, answers with nothing
    // instead of waiting.
    DocumentBatch empty({});
    EXPECT_EQ(empty.size(), 0);
    DocumentError error;
    EXPECT_FALSE(empty.take(0, &error));
}

// Limits far beyond the test's bound: only the stop can end a trickling transfer in time.
void patientLimits() {
    // Both bounds become ten minutes, 600 s and 600'000 ms; the other limits stay as they were,
    // and the fixture's TearDown puts these back.
    DocumentFetcher::Limits limits = DocumentFetcher::limits();
    limits.lowSpeedTime = std::chrono::seconds(600);
    limits.totalTimeout = std::chrono::milliseconds(600'000);
    DocumentFetcher::setLimits(limits);
}

TEST_F(DocumentBatchTest, AStopEndsEveryTransferAndEachTakeAnswersThatTheReadWasStopped) {
    patientLimits();
    HttpTestServer server;
    server.setTrickle(QStringLiteral("/slow"));
    server.setBody(QStringLiteral("/quick"), "<quick/>");
    std::stop_source stop;
    DocumentBatch batch({{server.url(QStringLiteral("/quick")), {}, {}},
                         {server.url(QStringLiteral("/slow")), {}, {}},
                         {server.url(QStringLiteral("/slow")), {}, {}}},
                        DocumentBatch::Limits{}, stop.get_token());
    // The quick document is taken before the stopper thread exists, so the stop cannot reach it
    // and its success is certain to come first.
    DocumentError error;
    ASSERT_TRUE(batch.take(0, &error)) << error.message.toStdString();
    // Two hits mean that both slow transfers have reached the server, so the stop meets running
    // transfers and not waiting ones.
    std::thread stopper([&] {
        while (server.hits(QStringLiteral("/slow")) < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    // Waits for a document that would trickle in for minutes.
    EXPECT_FALSE(batch.take(1, &error));
    // Between the start of the thread and this join the checks are EXPECT: an ASSERT would return
    // from the test, and destroying a thread not yet joined ends the whole process.
    stopper.join();
    EXPECT_EQ(outcome(std::nullopt, error), QStringLiteral("error libcurl 42 the read was stopped"));
    EXPECT_FALSE(batch.take(2, &error));
    EXPECT_EQ(error.message, QStringLiteral("the read was stopped"));
}

TEST_F(DocumentBatchTest, AStopScopeRefusesTheNextFetchAndAbortsTheRunningOne) {
    patientLimits();
    HttpTestServer server;
    server.setTrickle(QStringLiteral("/slow"));
    server.setBody(QStringLiteral("/quick"), "<quick/>");
    std::stop_source stop;
    // fetch takes no token of its own; it finds this one through the scope, which has to stay
    // alive across both fetches below.
    const DocumentFetcher::StopScope scope(stop.get_token());
    std::thread stopper([&] {
        while (server.hits(QStringLiteral("/slow")) < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    DocumentError error;
    EXPECT_FALSE(DocumentFetcher::fetch(server.url(QStringLiteral("/slow")), &error));
    stopper.join();
    EXPECT_EQ(error.message, QStringLiteral("the read was stopped"));
    // A stop once requested cannot be taken back, so under the same scope this fetch is refused
    // before anything is sent: the server counts no hit for /quick.
    EXPECT_FALSE(DocumentFetcher::fetch(server.url(QStringLiteral("/quick")), &error));
    EXPECT_EQ(server.hits(QStringLiteral("/quick")), 0);
    EXPECT_EQ(error.message, QStringLiteral("the read was stopped"));
}
