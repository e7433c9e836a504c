// Load and save of a defaults store holding 20,000 message records: the store's own code
// (RapidJSON), nlohmann's ordered_json and the hand-written reader and writer it replaced.
// The summary gives every time as a ratio to the store's own code.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "LegacyDefaultsJson.h"
#include "platform/DefaultsStore.h"

namespace {

// Times loading and saving one settings tree through three implementations. values() holds the
// tree and file() its serialized text; both are built once and shared, so the implementations work
// on equal data. main touches both before a benchmark runs, which keeps their construction out of
// the timings. It then hands the library a SummaryReporter, and printSummary turns the times kept
// there into ratios, finding them by the spelling of the benchmark names.
constexpr int kRecords = 20000;

// The small entries bring an integer, doubles, a list and a byte array; the messages add strings,
// a bool and nested records. Between them they reach the record, bool, integer, double, string,
// bytes and list paths of toJson.
DefaultsRecord storeWithMessages() {
    QVariantList messages;
    messages.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // Quotes and a newline force escaping, and the Japanese text gives multi-byte UTF-8. The
        // modulos keep the date fields in range: i = 13 gives "02/14 13:13".
        messages.append(toVariant(DefaultsRecord{
            {"HeadlineString", QStringLiteral("【速報】ニュース見出し %1 \"quoted\" headline").arg(i)},
            {"DateString", QStringLiteral("%1/%2 %3:%4")
                               .arg(i % 12 + 1, 2, 10, QChar(u'0'))
                               .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                               .arg(i % 24, 2, 10, QChar(u'0'))
                               .arg(i % 60, 2, 10, QChar(u'0'))},
            {"DescriptionString",
             QStringLiteral("本文の説明文です。Description text of item %1,\nwith a second line.").arg(i)},
            {"RSSNameString", QStringLiteral("サイト名 %1").arg(i % 100)},
            {"LinkString", QStringLiteral("http://127.0.0.1/items/%1?ref=feed&x=1").arg(i)},
            {"NewRSSMessage", i % 3 == 0},
        }));
    }
    return DefaultsRecord{{"OlderHours", qint64(72)},
                          {"PlaySoundVolume", 0.5},
                          {"MSGListColumnWidths", QVariantList{30.0, 90.5, 120.25}},
                          {"LightLEDColor", QByteArray("\x01\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00", 11)},
                          {"LastRSSMessages", messages}};
}

const DefaultsRecord& values() {
    static const DefaultsRecord v = storeWithMessages();
    return v;
}

// The loaders all read this text, which the store's own writer produced.
const QByteArray& file() {
    static const QByteArray f = DefaultsStore::serialize(values());
    return f;
}

// ---- nlohmann: the same value tree through ordered_json ----

using Json = nlohmann::ordered_json;

// Declared ahead because the record overload below calls this one for its values, and this one
// calls back for nested records.
Json toJson(const QVariant& v);

// ordered_json keeps keys in insertion order, so the dump follows the order of entries(). A
// sorting Json type would break the byte comparison in main.
Json toJson(const DefaultsRecord& record) {
    Json object = Json::object();
    for (const auto& [key, value] : record.entries())
        object.emplace(key.toStdString(), toJson(value));
    return object;
}

Json toJson(const QVariant& v) {
    // Tested first because the switch has no case of its own for records.
    if (isRecord(v))
        return toJson(toRecord(v));
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
            return v.toLongLong();
        case QMetaType::Double:
            return v.toDouble();
        case QMetaType::QString:
            return v.toString().toStdString();
        case QMetaType::QByteArray: {
            // JSON has no byte type, so bytes become an object with the single key "$bytes" and
            // base64 text: 01 ff ff is stored as "Af//". fromJson looks for the same shape.
            Json bytes = Json::object();
            bytes.emplace("$bytes", v.toByteArray().toBase64().toStdString());
            return bytes;
        }
        case QMetaType::QVariantList: {
            Json array = Json::array();
            for (const QVariant& item : v.toList())
                array.push_back(toJson(item));
            return array;
        }
        default:
            return nullptr;
    }
}

QVariant fromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            // Only an object with "$bytes" as its sole key is read as bytes; with further keys
            // beside it, it stays a record. A value there that is not a string makes get throw.
            if (j.size() == 1 && j.contains("$bytes"))
                return QByteArray::fromBase64(QByteArray::fromStdString(j.at("$bytes").get<std::string>()));
            DefaultsRecord record;
            for (const auto& [key, value] : j.items())
                record.insert(QString::fromStdString(key), fromJson(value));
            return toVariant(record);
        }
        case Json::value_t::array: {
            QVariantList list;
            list.reserve(qsizetype(j.size()));
            for (const Json& item : j)
                list.append(fromJson(item));
            return list;
        }
        case Json::value_t::boolean:
            return j.get<bool>();
        // The parser types 72 as unsigned and -72 as signed, so both cases are needed to bring
        // integers back as qint64.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return qint64(j.get<std::int64_t>());
        case Json::value_t::number_float:
            return j.get<double>();
        case Json::value_t::string:
            return QString::fromStdString(j.get_ref<const std::string&>());
        default:
            return {};
    }
}

// The two-space indent and the final newline count, since main compares this text byte for byte
// with the hand-written writer's.
QByteArray nlohmannSave(const DefaultsRecord& record) {
    return QByteArray::fromStdString(toJson(record).dump(2) + '\n');
}

// Parses straight from the array's memory, without a std::string copy. Malformed text makes
// Json::parse throw.
DefaultsRecord nlohmannLoad(const QByteArray& text) {
    return toRecord(fromJson(Json::parse(text.constData(), text.constData() + text.size())));
}

// ---- the benchmarks ----

void BM_Load_Store(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DefaultsStore::parse(file()));
    state.counters["bytes"] = double(file().size());
}
BENCHMARK(BM_Load_Store)->Unit(benchmark::kMillisecond);

void BM_Load_Nlohmann(benchmark::State& state) {
    // The time covers both the parse and the conversion to a DefaultsRecord, so that the result
    // matches what the store's loader is asked for.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmannLoad(file()));
}
BENCHMARK(BM_Load_Nlohmann)->Unit(benchmark::kMillisecond);

void BM_Load_HandWritten(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(legacy::parse(file()));
}
BENCHMARK(BM_Load_HandWritten)->Unit(benchmark::kMillisecond);

void BM_Save_Store(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DefaultsStore::serialize(values()));
}
BENCHMARK(BM_Save_Store)->Unit(benchmark::kMillisecond);

void BM_Save_Nlohmann(benchmark::State& state) {
    // Building the Json tree is timed together with the dump.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmannSave(values()));
}
BENCHMARK(BM_Save_Nlohmann)->Unit(benchmark::kMillisecond);

void BM_Save_HandWritten(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(legacy::serialize(values()));
}
BENCHMARK(BM_Save_HandWritten)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Skips aggregates such as the mean and runs that failed. A repeated name overwrites the
        // earlier time, so the last repetition counts.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

void printSummary(const std::map<std::string, double>& times) {
    for (const char* step : {"Load", "Save"}) {
        const std::string base = std::string("BM_") + step + "_";
        const auto own = times.find(base + "Store");
        // A command-line filter can leave the store's benchmark out; without its time there is
        // nothing to divide by, so the step is skipped.
        if (own == times.end())
            continue;
        std::printf("%s, time as a ratio to the store's RapidJSON code:", step);
        for (const char* peer : {"Store", "Nlohmann", "HandWritten"}) {
            // Peers that did not run are left out. With 10 ms for the store and 25 ms for a peer,
            // the line shows 1.00 and 2.50.
            const auto it = times.find(base + peer);
            if (it != times.end())
                std::printf("  %s %.2f", peer, it->second / own->second);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const QByteArray before = legacy::serialize(values());
    std::printf(
        "store file: %lld bytes, %d message records; the store writes %s bytes as the "
        "hand-written writer; nlohmann's dump differs in %s\n",
        static_cast<long long>(file().size()), kRecords, file() == before ? "the same" : "OTHER",
        nlohmannSave(values()) == before ? "nothing" : "its spelling of floats and escapes");
    SummaryReporter reporter;
    // Fills reporter.times, so it has to come before printSummary.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.times);
    benchmark::Shutdown();
    return 0;
}
