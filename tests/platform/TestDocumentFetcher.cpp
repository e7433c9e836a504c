/*
 * Runs DocumentFetcher::fetch against a small HTTP server owned by each test and against local
 * file addresses, and checks either the returned document or the code, domain and message of the
 * error. A test first registers its answers on the server, by path, and then fetches from the
 * address the server gives for that path. Expected failures go through the fixture's failure(),
 * which hands the error back for closer checks. The fetcher's limits are static state shared by
 * the whole process, so a test that changes them relies on the fixture to put them back.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <future>
#include <thread>

#include "platform/DocumentFetcher.h"
#include "support/HttpTestServer.h"
#include "support/TestFiles.h"

namespace {

class DocumentFetcherTest : public ::testing::Test {
protected:
    // Limits set by one test would otherwise still hold for the next one in the same process, for
    // example the 800 ms total time of the stall test.
    void TearDown() override { DocumentFetcher::resetLimits(); }

    // The error of a fetch that is expected to fail.
    DocumentError failure(const QString& address) {
        // Passed by address so that fetch can fill it in. The checks below are EXPECT and not
        // ASSERT because a gtest ASSERT returns without a value, which does not compile in a
        // function that returns one.
        DocumentError error;
        const auto document = DocumentFetcher::fetch(address, &error);
        EXPECT_FALSE(document) << address.toStdString();
        EXPECT_FALSE(error.message.isEmpty());
        return error;
    }

    // gtest builds a new fixture for every test, so each test registers its paths on a server
    // object of its own.
    HttpTestServer server;
};

}  // namespace

TEST_F(DocumentFetcherTest, DefaultLimitsAreTheDocumentedOnes) {
    const DocumentFetcher::Limits limits = DocumentFetcher::limits();
    EXPECT_EQ(limits.connectTimeout, std::chrono::seconds(10));
    EXPECT_EQ(limits.lowSpeedBytesPerSecond, 100);
    EXPECT_EQ(limits.lowSpeedTime, std::chrono::seconds(20));
    EXPECT_EQ(limits.totalTimeout, std::chrono::seconds(60));
    // 16777216 bytes. The cap test below reads this limit instead of repeating the number.
    EXPECT_EQ(limits.maxBodyBytes, 16 * 1024 * 1024);
    EXPECT_EQ(limits.maxRedirects, 5);
}

TEST_F(DocumentFetcherTest, FetchesTheBodyAndNamesItself) {
    // The charset is quoted in the header, as HTTP allows, and is expected back without its
    // quotes.
    server.setBody(QStringLiteral("/feed.xml"), "<rss/>", "application/rss+xml; charset=\"Shift_JIS\"");
    DocumentError error;
    const auto document = DocumentFetcher::fetch(server.url(QStringLiteral("/feed.xml")), &error);
    ASSERT_TRUE(document) << error.message.toStdString();
    EXPECT_EQ(document->body, QByteArray("<rss/>"));
    EXPECT_EQ(document->charset, QByteArray("Shift_JIS"));
    const HttpTestServer::Request request = server.lastRequest(QStringLiteral("/feed.xml"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("OrvantaRSS/" ORVANTA_VERSION));
    // Checked with contains, so that a libcurl built with further decoders, which may offer more
    // encodings, still passes.
    EXPECT_TRUE(request.header("Accept-Encoding").contains("gzip"));
    EXPECT_TRUE(request.header("Accept-Encoding").contains("deflate"));
}

TEST_F(DocumentFetcherTest, DecodesACompressedBody) {
    const QByteArray body = QByteArray("<rss>") + QByteArray(50000, 'x') + "</rss>";
    // qCompress is a zlib stream behind a four-byte length: the stream is HTTP's "deflate".
    const QByteArray deflated = qCompress(body).mid(4);
    // The handler refers to the local deflated bytes. That holds because the fetch below finishes
    // before the test leaves this scope.
    server.setHandler(QStringLiteral("/z"), [&](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, "application/xml", deflated, {{"Content-Encoding", "deflate"}}};
    });
    const auto document = DocumentFetcher::fetch(server.url(QStringLiteral("/z")));
    ASSERT_TRUE(document);
    // The full 50011 bytes (5 + 50000 + 6) must come back, not the compressed stream that went
    // over the wire.
    EXPECT_EQ(document->body, body);
}

TEST_F(DocumentFetcherTest, FollowsFiveRedirectsButNotSix) {
    server.setBody(QStringLiteral("/r0"), "<end/>");
    // Builds a chain in which each path points to the one below it: /r6 to /r5 and so on down to
    // /r1 to /r0. Starting at /r5 therefore takes five hops, exactly the default maxRedirects, and
    // starting at /r6 takes one too many.
    for (int i = 1; i <= 6; ++i)
        server.setRedirect(QStringLiteral("/r%1").arg(i), server.url(QStringLiteral("/r%1").arg(i - 1)));
    const auto five = DocumentFetcher::fetch(server.url(QStringLiteral("/r5")));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->body, QByteArray("<end/>"));
    // The effective address is that of the last hop, not the one that was asked for.
    EXPECT_EQ(five->effectiveUrl, server.url(QStringLiteral("/r0")));
    EXPECT_EQ(failure(server.url(QStringLiteral("/r6"))).code, CURLE_TOO_MANY_REDIRECTS);
}

TEST_F(DocumentFetcherTest, ARedirectToAnotherSchemeIsRefused) {
    QTemporaryDir dir;
    // The file really exists, so a redirect that was followed would deliver its body and failure()
    // would report the unexpected document. A missing file would fail either way and prove
    // nothing.
    const QString local = writeTestFile(dir, QStringLiteral("local.xml"), "<local-secret/>");
    ASSERT_FALSE(local.isEmpty());
    server.setRedirect(QStringLiteral("/to-file"), QUrl::fromLocalFile(local).toString());
    server.setRedirect(QStringLiteral("/to-ftp"), QStringLiteral("ftp://127.0.0.1/x"));
    for (const char* path : {"/to-file", "/to-ftp"}) {
        const DocumentError error = failure(server.url(QString::fromLatin1(path)));
        // The code shows that the scheme itself was turned down. For the ftp address, an attempt
        // to connect to a port without a listener would give CURLE_COULDNT_CONNECT instead. File
        // addresses do work when they are asked for directly, as ReadsLocalFiles shows, so this
        // rule concerns redirects.
        EXPECT_EQ(error.code, CURLE_UNSUPPORTED_PROTOCOL) << path;
        EXPECT_EQ(error.domain, QStringLiteral("libcurl"));
    }
}

TEST_F(DocumentFetcherTest, FailuresCarryTheirCodes) {
    server.setStatus(QStringLiteral("/gone"), 404);
    server.setStatus(QStringLiteral("/broken"), 500);
    // An HTTP error status counts as a failed fetch. The domain says which numbering the code
    // belongs to: "http" for a status, "libcurl" for a CURLcode.
    const DocumentError notFound = failure(server.url(QStringLiteral("/gone")));
    EXPECT_EQ(notFound.code, 404);
    EXPECT_EQ(notFound.domain, QStringLiteral("http"));
    EXPECT_EQ(failure(server.url(QStringLiteral("/broken"))).code, 500);

    // With nobody listening on the port, the loopback connection is refused at once, so the result
    // is a connect error and not a timeout.
    const DocumentError refused =
        failure(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(HttpTestServer::unusedPort()));
    EXPECT_EQ(refused.code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(refused.domain, QStringLiteral("libcurl"));

    EXPECT_EQ(failure(QStringLiteral("gopher://127.0.0.1/")).code, CURLE_UNSUPPORTED_PROTOCOL);
    // The scheme is accepted here and only the file is missing, hence a different code from the
    // gopher address above.
    EXPECT_EQ(failure(QStringLiteral("file:///no/such/orvanta/file.xml")).code, CURLE_FILE_COULDNT_READ_FILE);
}

// libcurl keeps its own time. Each bound is ten times the rule under test and far below the
// other rule, so a busy machine cannot fail it and a rule that does not act still does.
TEST_F(DocumentFetcherTest, AStallingServerIsAbandoned) {
    DocumentFetcher::Limits limits;
    // Low speed may last one second while the total time stays at a minute, so an end within ten
    // seconds can only come from the low-speed rule.
    limits.lowSpeedTime = std::chrono::seconds(1);
    limits.totalTimeout = std::chrono::seconds(60);
    DocumentFetcher::setLimits(limits);
    server.setStall(QStringLiteral("/stall"));
    QElapsedTimer timer;
    timer.start();
    const DocumentError error = failure(server.url(QStringLiteral("/stall")));
    // libcurl reports both time rules with this one code. Only the elapsed time below tells which
    // of them acted.
    EXPECT_EQ(error.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(timer.elapsed(), 10000);

    // A transfer that keeps the low-speed rule but not the total time is abandoned too.
    limits.lowSpeedTime = std::chrono::seconds(60);
    // Now the roles are swapped: 800 ms in total against 60 s of low speed, with a bound of 8 s.
    limits.totalTimeout = std::chrono::milliseconds(800);
    DocumentFetcher::setLimits(limits);
    timer.restart();
    EXPECT_EQ(failure(server.url(QStringLiteral("/stall"))).code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(timer.elapsed(), 8000);
}

TEST_F(DocumentFetcherTest, ABodyOverTheCapIsRefused) {
    // The limits are the defaults here, because the fixture resets them after every test.
    const qint64 cap = DocumentFetcher::limits().maxBodyBytes;
    const QByteArray atCap(cap, 'a');
    // A single byte more than the cap. Together with the body of exactly cap bytes, which must
    // pass, it pins the edge: 16777216 bytes are accepted and 16777217 are not.
    const QByteArray overCap(cap + 1, 'a');
    server.setBody(QStringLiteral("/at"), atCap);
    server.setBody(QStringLiteral("/over"), overCap);
    const auto document = DocumentFetcher::fetch(server.url(QStringLiteral("/at")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->body.size(), cap);
    const DocumentError error = failure(server.url(QStringLiteral("/over")));
    // libcurl gives this code when the write callback does not take all the bytes it was offered.
    // The message check below tells the cap apart from other write errors.
    EXPECT_EQ(error.code, CURLE_WRITE_ERROR);
    EXPECT_TRUE(error.message.contains(QStringLiteral("larger than")));

    // The cap holds for the decoded body, so a small compressed answer cannot inflate past it.
    const QByteArray deflated = qCompress(overCap, 9).mid(4);
    server.setHandler(QStringLiteral("/bomb"), [&](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, "application/xml", deflated, {{"Content-Encoding", "deflate"}}};
    });
    // Guards the test itself: the answer must be far smaller than the cap on the wire, so that
    // only counting decoded bytes can refuse it. Deflate shrinks a run of one repeated byte about
    // a thousandfold, which leaves some 16 KB of the 16 MB.
    EXPECT_LT(deflated.size(), 100 * 1024);
    EXPECT_EQ(failure(server.url(QStringLiteral("/bomb"))).code, CURLE_WRITE_ERROR);
}

TEST_F(DocumentFetcherTest, ReadsLocalFiles) {
    QTemporaryDir dir;
    const QString file = writeTestFile(dir, QStringLiteral("feed with space.xml"), "<rss/>");
    ASSERT_FALSE(file.isEmpty());
    // FullyEncoded turns the spaces of the file name into %20, so the fetcher has to decode the
    // path before it opens the file.
    const auto document = DocumentFetcher::fetch(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->body, QByteArray("<rss/>"));
    // A local file comes without a Content-Type header, so there is no charset to report.
    EXPECT_TRUE(document->charset.isEmpty());
}

TEST_F(DocumentFetcherTest, ThreadsFetchAtTheSameTime) {
    // Echoes the query back as the body, so each caller can tell its own answer from that of
    // another thread.
    server.setHandler(QStringLiteral("/n"), [](const HttpTestServer::Request& request) {
        return HttpTestServer::Reply{200, "text/plain", request.query, {}};
    });
    // Atomic because six threads count into it at the same time.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads
        // start. The server and the counter are captured by reference and outlive the threads,
        // which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Unique across all threads: thread 0 uses 0 to 14, thread 1 uses 100 to 114, up
                // to 500 to 514 for thread 5. A mixed-up answer therefore never matches.
                const QByteArray tag = QByteArray::number(t * 100 + i);
                const auto document =
                    DocumentFetcher::fetch(server.url(QStringLiteral("/n?") + QString::fromLatin1(tag)));
                if (document && document->body == tag)
                    ++good;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Six threads times fifteen fetches.
    EXPECT_EQ(good.load(), 90);
}

TEST_F(DocumentFetcherTest, NonAsciiAddressesAreSentEncoded) {
    // The blanks around the address are dropped, the host becomes punycode, and the path and query
    // are percent-encoded as UTF-8: ä gives %C3%A4 and the inner space %20.
    EXPECT_EQ(DocumentFetcher::encodedAddress(QStringLiteral(" http://bücher.example/ä/b c?q=é ")),
              QByteArray("http://xn--bcher-kva.example/%C3%A4/b%20c?q=%C3%A9"));
    // An ASCII address goes as written, escapes and all.
    EXPECT_EQ(DocumentFetcher::encodedAddress(QStringLiteral("http://example.org/a%2Fb?x=[1]|2")),
              QByteArray("http://example.org/a%2Fb?x=[1]|2"));

    // Filled in by the handler while the fetch below runs, and read only after that fetch has
    // returned.
    HttpTestServer::Request seen;
    server.setHandler(QStringLiteral("/フィード"), [&seen](const auto& request) {
        seen = request;
        return HttpTestServer::Reply{200, "application/rss+xml", "<rss/>", {}};
    });
    const auto document = DocumentFetcher::fetch(server.url(QStringLiteral("/フィード?q=港")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->body, QByteArray("<rss/>"));
    // The query arrives as sent: percent-encoded, not raw UTF-8.
    EXPECT_EQ(seen.query, QByteArray("q=%E6%B8%AF"));
}

TEST_F(DocumentFetcherTest, AFileAddressThatIsNotARegularFileIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("feed.xml"));
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
    // It carries a feed's file name, so the name gives no hint.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Three ways a file address can go wrong: the FIFO would block, /dev/zero would never end, and
    // a folder has no body to read.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        std::promise<std::optional<DocumentError>> done;
        std::future<std::optional<DocumentError>> result = done.get_future();
        // The fetch runs in its own thread so that one that blocks fails this test after ten
        // seconds instead of hanging the whole run. The path is copied because the thread works on
        // its own.
        std::thread reader([&done, path] {
            DocumentError error;
            const bool fetched =
                DocumentFetcher::fetch(QUrl::fromLocalFile(path).toString(), &error).has_value();
            // Empty stands for a fetch that succeeded, which is the failing outcome here.
            done.set_value(fetched ? std::nullopt : std::optional(error));
        });
        const bool answered = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!answered) {
            // Let a reader blocked on the FIFO go before failing.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            ::close(writer);
        }
        // Must come before the ASSERT below: a failed ASSERT returns from the test, and destroying
        // a thread that was not joined ends the process.
        reader.join();
        ASSERT_TRUE(answered) << path.toStdString();
        const std::optional<DocumentError> error = result.get();
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error->code, CURLE_READ_ERROR);
        EXPECT_TRUE(error->message.contains(QStringLiteral("not a regular file")))
            << error->message.toStdString();
    }
}
