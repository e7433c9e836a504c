// A whole read of 100 feeds over the loopback, each answered after 100 ms, once one by one and
// once fetching ahead, in the same run. The slowest single step (its fetch, parse and taking,
// from the one-by-one read) is the floor a read of unlimited width would reach; with at most
// 8 transfers at once (2 per host) the floor is ceil(100 / 8) rounds of the delay.

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "FeedBench.h"
#include "platform/DocumentBatch.h"
#include "platform/DocumentFetcher.h"
#include "support/HttpTestServer.h"

int main() {
    constexpr int feeds = 100;
    constexpr int perServer = 4;  // hosts are told apart by port: 25 of them
    constexpr int items = 40;
    constexpr std::chrono::milliseconds delay(100);
    DocumentFetcher::initialize();

    std::vector<std::unique_ptr<HttpTestServer>> servers;
    QStringList addresses;
    for (int f = 0; f < feeds; ++f) {
        if (f % perServer == 0)
            servers.push_back(std::make_unique<HttpTestServer>());
        const QString path = QStringLiteral("/feed%1.xml").arg(f);
        servers.back()->setBody(path, feedbench::rss20(f, items), "application/rss+xml");
        servers.back()->setDelay(path, delay);
        addresses.append(servers.back()->url(path));
    }
    feedbench::Reading reading(addresses);

    reading.msgList->setFetchAhead(false);
    const double oneByOne = reading.timeRead();
    const double slowest =
        *std::max_element(reading.phases.feedSeconds.begin(), reading.phases.feedSeconds.end());
    const int messages = reading.msgList->messageCount();

    reading.msgList->setFetchAhead(true);
    const double ahead = reading.timeRead();
    if (reading.msgList->messageCount() != messages)
        std::fprintf(stderr, "the two reads built different lists (%d, %d messages)\n", messages,
                     reading.msgList->messageCount());

    const DocumentBatch::Limits limits;
    const double rounds = std::ceil(double(feeds) / limits.maxTransfers);
    const double floor = rounds * double(delay.count()) / 1000.0;
    std::printf("%d feeds over the loopback, %lld ms delay each, %d messages\n", feeds,
                static_cast<long long>(delay.count()), messages);
    std::printf("one by one:     %7.3f s\n", oneByOne);
    std::printf("fetching ahead: %7.3f s   (%.1fx faster)\n", ahead, oneByOne / ahead);
    std::printf("slowest single fetch + parse: %.3f s; fetching ahead takes %.2fx that (goal: 1.5x)\n",
                slowest, ahead / slowest);
    std::printf(
        "at %d transfers at once the floor is %.0f rounds = %.3f s; fetching ahead takes %.2fx that\n",
        limits.maxTransfers, rounds, floor, ahead / floor);
    return 0;
}
