// The whole read of file:// feeds at about 1k, 4k and 17k messages: its time per message should
// stay flat as the list grows. "reads alone" is every reader's readHeadlines() one after the
// other in the same run (fetch, parse, extraction); the builder is what the whole read costs
// beyond them.

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "FeedBench.h"
#include "feeds/RSSReader.h"
#include "platform/DocumentFetcher.h"

namespace {

struct Figures {
    int feedCount = 0;
    int messages = 0;
    double read = 0;   // best whole read, s
    double alone = 0;  // the readers' own reads, s
    double feeds = 0;  // of the best read: the feeds one after another, s
    double list = 0;   // of the best read: the steps over the whole list, s
};

Figures measure(int feeds, int messages, int order = MessageList::OldestFirst) {
    QTemporaryDir files;
    QStringList addresses;
    for (int f = 0; f < feeds; ++f) {
        const int count = messages / feeds + (f < messages % feeds ? 1 : 0);
        const QString path = files.filePath(QStringLiteral("feed%1.xml").arg(f));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(feedbench::rss20(f, count)) < 0)
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        addresses.append(QUrl::fromLocalFile(path).toString());
    }
    feedbench::Reading reading(addresses, order);
    Figures figures;
    figures.feedCount = feeds;
    figures.read = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double read = reading.timeRead();
        if (read < figures.read) {
            figures.read = read;
            figures.feeds = reading.phases.feedsEnd;
            figures.list = reading.phases.listEnd - reading.phases.feedsEnd;
        }
    }
    figures.messages = reading.msgList->messageCount();

    figures.alone = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const auto& reader : reading.rssList->readerList())
            reader->readHeadlines();
        figures.alone = std::min(figures.alone, double(timer.nsecsElapsed()) / 1e9);
    }
    return figures;
}

}  // namespace

int main() {
    DocumentFetcher::initialize();
    const Figures sizes[] = {measure(23, 1000), measure(100, 4330), measure(400, 17320)};
    std::printf("%6s %8s %8s %9s %8s %13s %10s %12s %15s\n", "feeds", "messages", "read s", "feeds s",
                "list s", "reads alone s", "builder s", "read us/msg", "builder us/msg");
    for (const Figures& f : sizes) {
        const double builder = std::max(0.0, f.read - f.alone);
        std::printf("%6d %8d %8.3f %9.3f %8.3f %13.3f %10.3f %12.2f %15.2f\n", f.feedCount, f.messages,
                    f.read, f.feeds, f.list, f.alone, builder, f.read / f.messages * 1e6,
                    builder / f.messages * 1e6);
    }
    std::printf(
        "(feeds s: the feeds in turn, their reads included; list s: duplicates, order, new marks, "
        "storing)\n");
    const Figures& small = sizes[0];
    const Figures& large = sizes[2];
    std::printf("time per message, 17k against 1k: read %.2fx, builder %.2fx (goal: at most 1.5x)\n",
                (large.read / large.messages) / (small.read / small.messages),
                (std::max(1e-9, large.read - large.alone) / large.messages) /
                    (std::max(1e-9, small.read - small.alone) / small.messages));
    std::printf("17k messages from 400 feeds: whole read %.3f s, builder %.3f s (goal: under 1 s)\n",
                large.read, std::max(0.0, large.read - large.alone));
    for (const int order : {int(MessageList::NewestFirst), int(MessageList::RandomOrder)}) {
        const Figures other = measure(400, 17320, order);
        std::printf("the same 17k in order %d (%s): whole read %.3f s, builder %.3f s\n", order,
                    order == MessageList::NewestFirst ? "newest first" : "random", other.read,
                    std::max(0.0, other.read - other.alone));
    }
    return 0;
}
