// Load and save of a defaults store holding 20,000 message records: the store's own code
// (nlohmann's event parser building the tree, its own writer), the RapidJSON code it replaced,
// Qt's QJsonDocument, simdjson's DOM (read only; it has no writer), nlohmann's ordered_json
// document and the hand-written reader and writer of the first version. The summary gives every
// time as a ratio to the store's own code, and the store's save beside its goal.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#ifdef ORVANTA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include "LegacyDefaultsJson.h"
#include "RapidJsonDefaults.h"
#include "TimesReporter.h"
#include "platform/DefaultsStore.h"

namespace {

constexpr int kRecords = 20000;

// Builds a store with the kinds of value the converters below handle: integer, double, boolean,
// string, byte array, list and nested record. The quotes, line feeds and Japanese text make the
// writers deal with escapes and multi-byte characters.
DefaultsRecord storeWithMessages() {
    QVariantList messages;
    messages.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // The numbers in the text follow from i, so each run measures the same content. For i = 13
        // the date is "02/14 13:13", and NewRSSMessage is false because 13 is not a multiple of 3.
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
    // The byte array is given its length of 11 because it holds zero bytes; without the length it
    // would end at the first of them, after 5 bytes.
    return DefaultsRecord{{"OlderHours", qint64(72)},
                          {"PlaySoundVolume", 0.5},
                          {"MSGListColumnWidths", QVariantList{30.0, 90.5, 120.25}},
                          {"LightLEDColor", QByteArray("\x01\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00", 11)},
                          {"LastRSSMessages", messages}};
}

// Built on the first call and then shared. main() makes that call before the benchmarks run, so
// building the records is in no measured time.
const DefaultsRecord& values() {
    static const DefaultsRecord v = storeWithMessages();
    return v;
}

// The one text that all the loaders read, in the store's own spelling. It is also first made in
// main(), outside the measured loops.
const QByteArray& file() {
    static const QByteArray f = DefaultsStore::serialize(values());
    return f;
}

// ---- nlohmann: the same value tree through ordered_json ----

using Json = nlohmann::ordered_json;

// Declared ahead because the two overloads call each other: a record converts its values, and a
// value may hold a record.
Json toJson(const QVariant& v);

// ordered_json keeps its keys in the order they were added, so the dump follows the record's own
// order. The default json type would sort them.
Json toJson(const DefaultsRecord& record) {
    Json object = Json::object();
    for (const auto& [key, value] : record.entries())
        object.emplace(key.toStdString(), toJson(value));
    return object;
}

Json toJson(const QVariant& v) {
    // Records are taken out before the switch, which has no case for them; they would otherwise
    // end as null.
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
        // JSON has no binary type, so bytes become an object with the single key "$bytes" and
        // base64 text: the 11 bytes of LightLEDColor take 16 characters. The readers below rely on
        // this exact shape.
        case QMetaType::QByteArray: {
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
        // A type not listed above is written as null, and its value is lost.
        default:
            return nullptr;
    }
}

// The reverse of toJson(): it walks the parsed document and builds a second tree of variants, so a
// load through nlohmann pays for both trees.
QVariant fromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            // Only an object with "$bytes" as its sole key is a byte array. With a second key
            // beside it, it stays an ordinary record.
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
        // The spelling in the text decides the type: 72 comes back as a 64-bit integer, 0.5 as a
        // double. Both integer kinds are joined because the parser marks numbers without a minus
        // sign as unsigned.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return qint64(j.get<std::int64_t>());
        case Json::value_t::number_float:
            return j.get<double>();
        case Json::value_t::string:
            // get_ref() reads the string in place, which saves a std::string copy for each text.
            return QString::fromStdString(j.get_ref<const std::string&>());
        // Null becomes an invalid QVariant.
        default:
            return {};
    }
}

QByteArray nlohmannSave(const DefaultsRecord& record) {
    // dump(2) indents by two spaces and ends without a line feed, so one is added to match the
    // file's form.
    return QByteArray::fromStdString(toJson(record).dump(2) + '\n');
}

DefaultsRecord nlohmannLoad(const QByteArray& text) {
    // The parser gets the range of the bytes, so it needs no terminating zero. Malformed text
    // makes parse() throw, and nothing here catches it.
    return toRecord(fromJson(Json::parse(text.constData(), text.constData() + text.size())));
}

// ---- Qt: QJsonObject sorts its keys, so records come back in another order ----

QJsonValue toQt(const QVariant& v);

QJsonObject toQt(const DefaultsRecord& record) {
    QJsonObject object;
    for (const auto& [key, value] : record.entries())
        object.insert(key, toQt(value));
    return object;
}

// Follows the same cases as toJson(), including the "$bytes" object and null for types not listed,
// so both libraries are given the same content.
QJsonValue toQt(const QVariant& v) {
    if (isRecord(v))
        return toQt(toRecord(v));
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
            return v.toLongLong();
        case QMetaType::Double:
            return v.toDouble();
        case QMetaType::QString:
            return v.toString();
        case QMetaType::QByteArray:
            // Base64 is plain ASCII, so going through Latin-1 changes no character.
            return QJsonObject{{"$bytes", QString::fromLatin1(v.toByteArray().toBase64())}};
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& item : v.toList())
                array.append(toQt(item));
            return array;
        }
        default:
            return QJsonValue::Null;
    }
}

QVariant fromQt(const QJsonValue& j) {
    switch (j.type()) {
        case QJsonValue::Object: {
            const QJsonObject object = j.toObject();
            if (object.size() == 1 && object.contains("$bytes"))
                return QByteArray::fromBase64(object.value("$bytes").toString().toLatin1());
            DefaultsRecord record;
            for (auto it = object.begin(); it != object.end(); ++it)
                record.insert(it.key(), fromQt(it.value()));
            return toVariant(record);
        }
        case QJsonValue::Array: {
            QVariantList list;
            for (const QJsonValue& item : j.toArray())
                list.append(fromQt(item));
            return list;
        }
        case QJsonValue::Bool:
            return j.toBool();
        // Qt reports every JSON number as Double. toVariant() shows whether it is held as an
        // integer; if so, it is passed on as a 64-bit one, which keeps large values that a double
        // would round.
        case QJsonValue::Double: {
            const QVariant n = j.toVariant();
            return n.metaType().id() == QMetaType::LongLong ? n : QVariant(j.toDouble());
        }
        case QJsonValue::String:
            return j.toString();
        default:
            return {};
    }
}

DefaultsRecord qtLoad(const QByteArray& text) {
    // Malformed text gives a null document and so an empty object, and the load returns an empty
    // record where the nlohmann one throws.
    return toRecord(fromQt(QJsonDocument::fromJson(text).object()));
}

QByteArray qtSave(const DefaultsRecord& record) {
    return QJsonDocument(toQt(record)).toJson(QJsonDocument::Indented);
}

// ---- simdjson: its DOM turned into the same tree ----

#ifdef ORVANTA_HAVE_SIMDJSON
QVariant fromSimd(simdjson::dom::element e) {
    switch (e.type()) {
        case simdjson::dom::element_type::OBJECT: {
            DefaultsRecord record;
            // Keys and strings are views into the parser's memory, so they are copied into
            // QStrings here; the finished tree doesn't depend on the parser.
            for (const auto field : simdjson::dom::object(e))
                record.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                              fromSimd(field.value));
            // Tested after the record has been filled, unlike in the other readers, so each byte
            // array costs a short-lived record.
            if (record.size() == 1 && record.contains("$bytes"))
                return QByteArray::fromBase64(record.value("$bytes").toString().toLatin1());
            return toVariant(record);
        }
        case simdjson::dom::element_type::ARRAY: {
            QVariantList list;
            for (const auto item : simdjson::dom::array(e))
                list.append(fromSimd(item));
            return list;
        }
        case simdjson::dom::element_type::BOOL:
            return bool(e.get_bool());
        case simdjson::dom::element_type::INT64:
            return qint64(int64_t(e.get_int64()));
        // simdjson gives this type only to integers above the signed 64-bit range, which qint64
        // can't hold. As a double, such a value is rounded to 53 significant bits.
        case simdjson::dom::element_type::UINT64:
            return double(uint64_t(e.get_uint64()));
        case simdjson::dom::element_type::DOUBLE:
            return double(e.get_double());
        case simdjson::dom::element_type::STRING: {
            const std::string_view s = e.get_string();
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        default:
            return {};
    }
}

// The caller owns the parser so its buffers can be used again. root points into them and is valid
// only until the next parse, so it is turned into a tree before returning. A parse error gives an
// empty record.
DefaultsRecord simdLoad(simdjson::dom::parser& parser, const QByteArray& text) {
    simdjson::dom::element root;
    if (parser.parse(text.constData(), size_t(text.size())).get(root) != simdjson::SUCCESS)
        return {};
    return toRecord(fromSimd(root));
}
#endif

// ---- the benchmarks ----

void BM_Load_Store(benchmark::State& state) {
    // DoNotOptimize() keeps the compiler from dropping the unused result. The tree is also
    // destroyed inside the loop, so its release is part of the time, here and in the other loads.
    for (auto _ : state)
        benchmark::DoNotOptimize(DefaultsStore::parse(file()));
    state.counters["bytes"] = double(file().size());
}
BENCHMARK(BM_Load_Store)->Unit(benchmark::kMillisecond);

void BM_Load_RapidJSON(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rapid::parse(file()));
}
BENCHMARK(BM_Load_RapidJSON)->Unit(benchmark::kMillisecond);

// Includes the step from Qt's document to a DefaultsRecord. Each load ends in the store's own kind
// of tree, so the times compare the same result.
void BM_Load_Qt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qtLoad(file()));
}
BENCHMARK(BM_Load_Qt)->Unit(benchmark::kMillisecond);

#ifdef ORVANTA_HAVE_SIMDJSON
void BM_Load_Simdjson(benchmark::State& state) {
    // Kept outside the loop, so that later iterations reuse the buffers the first one allocated.
    simdjson::dom::parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(simdLoad(parser, file()));
}
BENCHMARK(BM_Load_Simdjson)->Unit(benchmark::kMillisecond);
#endif

void BM_Load_Nlohmann(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmannLoad(file()));
}
BENCHMARK(BM_Load_Nlohmann)->Unit(benchmark::kMillisecond);

void BM_Load_HandWritten(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(legacy::parse(file()));
}
BENCHMARK(BM_Load_HandWritten)->Unit(benchmark::kMillisecond);

// Only the writing is timed: the records exist already, and the text is built in memory without
// touching a file.
void BM_Save_Store(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DefaultsStore::serialize(values()));
}
BENCHMARK(BM_Save_Store)->Unit(benchmark::kMillisecond);

void BM_Save_RapidJSON(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rapid::serialize(values()));
}
BENCHMARK(BM_Save_RapidJSON)->Unit(benchmark::kMillisecond);

void BM_Save_Qt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qtSave(values()));
}
BENCHMARK(BM_Save_Qt)->Unit(benchmark::kMillisecond);

// Covers building the ordered_json document from the records as well as dumping it.
void BM_Save_Nlohmann(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmannSave(values()));
}
BENCHMARK(BM_Save_Nlohmann)->Unit(benchmark::kMillisecond);

void BM_Save_HandWritten(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(legacy::serialize(values()));
}
BENCHMARK(BM_Save_HandWritten)->Unit(benchmark::kMillisecond);

// The names are put together from step and peer, as in "BM_" + "Load" + "_" + "Qt", so a benchmark
// renamed above drops out of the summary without a message. The times are in milliseconds because
// each benchmark sets that unit.
void printSummary(const std::map<std::string, double>& times) {
    for (const char* step : {"Load", "Save"}) {
        const std::string base = std::string("BM_") + step + "_";
        const auto own = times.find(base + "Store");
        // Without the store's own time there is nothing to divide by, so the whole line is left
        // out, for example when a filter on the command line excludes it.
        if (own == times.end())
            continue;
        std::printf("%s: the store %.1f ms; time as a ratio to it:", step, own->second);
        for (const char* peer : {"Store", "RapidJSON", "Qt", "Simdjson", "Nlohmann", "HandWritten"}) {
            const auto it = times.find(base + peer);
            // A peer that didn't run is passed over; Simdjson has no save, so it is never in that
            // line. With the store at 40 ms and a peer at 60 ms, the ratio is 1.50; below 1 the
            // peer is faster.
            if (it != times.end())
                std::printf("  %s %.2f", peer, it->second / own->second);
        }
        std::printf("\n");
    }
    // The goal is only printed beside the time; missing it doesn't change the exit code.
    if (const auto save = times.find("BM_Save_Store"); save != times.end())
        std::printf("store save of %d records: %.1f ms (goal < 50 ms)\n", kRecords, save->second);
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of the arguments before anything is measured.
    benchmark::Initialize(&argc, argv);
    // The hand-written writer's text is the reference for the byte comparisons below, except the
    // one that sets RapidJSON against the store's file.
    const QByteArray before = legacy::serialize(values());
    std::printf(
        "store file: %lld bytes, %d message records; the store writes %s bytes as the hand-written "
        "writer and %s as RapidJSON; nlohmann's dump differs in %s; Qt's in %s\n",
        static_cast<long long>(file().size()), kRecords, file() == before ? "the same" : "OTHER",
        file() == rapid::serialize(values()) ? "the same" : "OTHER",
        nlohmannSave(values()) == before ? "nothing" : "its spelling of floats and escapes",
        qtSave(values()) == before ? "nothing" : "key order, indents and escapes");
#ifndef ORVANTA_HAVE_SIMDJSON
    std::printf("simdjson: not measured (libsimdjson-dev is not installed)\n");
#endif
    // The reporter collects the times while the benchmarks run, so the summary can be printed only
    // after they have finished.
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.times);
    benchmark::Shutdown();
    return 0;
}
