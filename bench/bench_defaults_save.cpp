// What a preference change costs the thread that makes it, with 17,000 messages stored: the set
// itself (the writer thread saves later), the same change saved and waited for (flush), and, as
// the peer, the whole store serialized and written with fsync as every change did before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "TimesReporter.h"
#include "platform/DefaultsStore.h"

namespace {

// The list in the store and the one BM_WholeStoreRewrite writes are both this long, so their times
// compare the same load.
constexpr int kMessages = 17000;

// Equal salts build equal lists: salt only shifts the number in the headline, so item 5 reads 5
// with salt 0 and 6 with salt 1. BM_SameMessageList depends on this.
QVariantList messages(int salt) {
    QVariantList list;
    list.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i)
        list.append(toVariant(DefaultsRecord{
            {"HeadlineString", QStringLiteral("【速報】ニュース見出し %1 \"quoted\" headline").arg(i + salt)},
            {"DateString", QStringLiteral("12/%1 09:%2").arg(i % 28 + 1).arg(i % 60)},
            {"DescriptionString",
             QStringLiteral("本文の説明文です。Description text of item %1,\nsecond line.").arg(i)},
            {"RSSNameString", QStringLiteral("サイト名 %1").arg(i % 100)},
            {"LinkString", QStringLiteral("http://127.0.0.1/items/%1?ref=feed").arg(i)},
            {"NewRSSMessage", i % 3 == 0},
        }));
    return list;
}

// The store's path comes from dir, so dir must be declared first. Destruction then runs the other
// way: the store goes before its folder is removed.
struct Fixture {
    QTemporaryDir dir;
    DefaultsStore store{dir.filePath("defaults.json")};
    Fixture() {
        store.setObject("LastRSSMessages", messages(0));
        for (int i = 0; i < 40; ++i)
            store.setInteger(QStringLiteral("Preference%1").arg(i), i);
        // The seed data is saved here, so no timed loop pays for it.
        store.flush();
    }
};

// Built at the first call and shared by the benchmarks, which call it before their timed loops.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PreferenceChange(benchmark::State& state) {
    DefaultsStore& store = fixture().store;
    // Counting up gives every pass of the loop a value different from the one before, so each is a
    // real change.
    qint64 n = 0;
    for (auto _ : state)
        store.setInteger("OlderHours", ++n);
    // Outside the timed loop: the pending save is finished here, not during the next benchmark.
    store.flush();
}
BENCHMARK(BM_PreferenceChange)->Unit(benchmark::kMillisecond);

void BM_PreferenceChangeFlushed(benchmark::State& state) {
    DefaultsStore& store = fixture().store;
    qint64 n = 0;
    for (auto _ : state) {
        store.setInteger("OlderHours", ++n);
        store.flush();
    }
}
BENCHMARK(BM_PreferenceChangeFlushed)->Unit(benchmark::kMillisecond);

// A pass that finds the same messages: compared, not written.
void BM_SameMessageList(benchmark::State& state) {
    DefaultsStore& store = fixture().store;
    // Salt 0 matches what Fixture stored, and building the list before the loop keeps that cost
    // out of the figure.
    const QVariantList same = messages(0);
    for (auto _ : state)
        store.setObject("LastRSSMessages", same);
}
BENCHMARK(BM_SameMessageList)->Unit(benchmark::kMillisecond);

void BM_WholeStoreRewrite(benchmark::State& state) {
    DefaultsRecord all{{"LastRSSMessages", messages(0)}};
    const QByteArray path = QFile::encodeName(fixture().dir.filePath("whole.json"));
    qint64 n = 0;
    for (auto _ : state) {
        all.insert("OlderHours", ++n);
        const QByteArray content = DefaultsStore::serialize(all);
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(fd, content.constData(), size_t(content.size())));
        // Without the fsync the figure would mostly be a copy into the page cache.
        fsync(fd);
        close(fd);
    }
}
BENCHMARK(BM_WholeStoreRewrite)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the summary needs the reporter's times after the
// run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Gives -1 for a benchmark that has no time, for example one left out by --benchmark_filter,
    // so a negative figure below means not measured.
    const auto at = [&](const char* name) {
        const auto it = t.find(name);
        return it == t.end() ? -1.0 : it->second;
    };
    std::printf("with %d stored messages, main-thread time of a preference change: %.4f ms (goal < 5 ms)\n",
                kMessages, at("BM_PreferenceChange"));
    std::printf("  the same change saved and waited for: %.2f ms; a pass with the same list: %.2f ms\n",
                at("BM_PreferenceChangeFlushed"), at("BM_SameMessageList"));
    std::printf("  before, the whole store rewritten at every change: %.1f ms (%.0fx the change)\n",
                at("BM_WholeStoreRewrite"), at("BM_WholeStoreRewrite") / at("BM_PreferenceChange"));
    benchmark::Shutdown();
    return 0;
}
