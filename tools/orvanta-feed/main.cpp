// orvanta-feed: reads feeds the way the application does and shows what each one yields, so a
// user can see why a feed shows nothing.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>

#include "feeds/RSSReader.h"
#include "platform/SystemLog.h"

namespace {

const char usage[] =
    "Usage: orvanta-feed [--json] ADDRESS...\n"
    "\n"
    "Reads each feed (http, https or file address) as OrvantaRSS does: learns its name and\n"
    "format, reads its headlines and prints what every item yields.\n"
    "\n"
    "  --json   print one JSON object per feed and line: address, format, name, result,\n"
    "           status and items (each with HeadlineString, DateString, DescriptionString,\n"
    "           RSSNameString, LinkString; a missing key is left out)\n"
    "  --help   show this text\n"
    "\n"
    "Formats: 0 not recognised, 1 RSS 1.0/RDF, 2 RSS 2.0, 3 Atom.\n"
    "Results: 0 read, 1 fetch or parse failed, 2 no headlines, 3 date query failed,\n"
    "         4 description query failed, 5 link query failed, 6 feed disabled.\n"
    "Diagnostics go to stderr. The exit status is 0 when every feed was read, else the\n"
    "highest result; 64 for a usage error.\n";

const char* resultText(int result) {
    switch (result) {
        case ReadOK:
            return "read";
        case ReadFetchError:
            return "the document could not be fetched or parsed";
        case ReadHeadlineError:
            return "no headlines found";
        case ReadDateError:
            return "the date query failed";
        case ReadDescriptionError:
            return "the description query failed";
        case ReadLinkError:
            return "the link query failed";
        case ReadDisabled:
            return "the feed is disabled";
        default:
            return "unknown result";
    }
}

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QJsonObject feedObject(const RSSReader& reader, int result) {
    QJsonObject feed;
    feed.insert(QStringLiteral("address"), reader.address());
    feed.insert(QStringLiteral("format"), reader.format());
    const std::optional<QString> name = reader.name();
    feed.insert(QStringLiteral("name"), name ? QJsonValue(*name) : QJsonValue());
    feed.insert(QStringLiteral("result"), result);
    feed.insert(QStringLiteral("status"), reader.statusString());
    QJsonArray items;
    if (result == ReadOK) {
        for (const MessageRecord& record : reader.headlines()) {
            QJsonObject item;
            for (const auto& [key, value] : record.entries())
                item.insert(key, value.toString());
            items.append(item);
        }
    }
    feed.insert(QStringLiteral("items"), items);
    return feed;
}

// JSON objects do not keep key order; the lines are written by hand in the documented order.
QString jsonLine(const QJsonObject& feed) {
    auto value = [](const QJsonValue& v) {
        QJsonArray wrapper{v};
        const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    };
    static const char* const feedKeys[] = {"address", "format", "name", "result", "status"};
    static const QStringList itemKeys = {QStringLiteral("HeadlineString"), QStringLiteral("DateString"),
                                         QStringLiteral("DescriptionString"), QStringLiteral("RSSNameString"),
                                         QStringLiteral("LinkString")};
    QStringList parts;
    for (const char* key : feedKeys)
        parts.append(
            QStringLiteral("\"%1\":%2").arg(QLatin1String(key), value(feed.value(QLatin1String(key)))));
    QStringList items;
    for (const QJsonValue& entry : feed.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = entry.toObject();
        QStringList fields;
        for (const QString& key : itemKeys)
            if (item.contains(key))
                fields.append(QStringLiteral("\"%1\":%2").arg(key, value(item.value(key))));
        items.append(QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    parts.append(QStringLiteral("\"items\":[") + items.join(QLatin1Char(',')) + QLatin1Char(']'));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QStringLiteral("}\n");
}

QString textReport(const QJsonObject& feed) {
    QString out;
    const QJsonValue name = feed.value(QStringLiteral("name"));
    out += feed.value(QStringLiteral("address")).toString() + QLatin1Char('\n');
    out += QStringLiteral("  name:   %1\n").arg(name.isNull() ? QStringLiteral("(none)") : name.toString());
    out += QStringLiteral("  format: %1\n").arg(feed.value(QStringLiteral("format")).toInt());
    const int result = feed.value(QStringLiteral("result")).toInt();
    out += QStringLiteral("  result: %1 (%2)\n").arg(result).arg(QLatin1String(resultText(result)));
    out += QStringLiteral("  status: %1\n").arg(feed.value(QStringLiteral("status")).toString());
    const QJsonArray items = feed.value(QStringLiteral("items")).toArray();
    out += QStringLiteral("  items:  %1\n").arg(items.size());
    for (const QJsonValue& entry : items) {
        const QJsonObject item = entry.toObject();
        out += QStringLiteral("  - %1  %2\n")
                   .arg(item.value(QStringLiteral("DateString")).toString(),
                        item.value(QStringLiteral("HeadlineString")).toString());
        if (const QString link = item.value(QStringLiteral("LinkString")).toString(); !link.isEmpty())
            out += QStringLiteral("      %1\n").arg(link);
        if (const QString text = item.value(QStringLiteral("DescriptionString")).toString(); !text.isEmpty())
            out += QStringLiteral("      %1\n").arg(text.left(200));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    QStringList addresses;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            print(stderr, QStringLiteral("orvanta-feed: unknown option %1\n").arg(arg));
            std::fputs(usage, stderr);
            return 64;
        } else {
            addresses.append(arg);
        }
    }
    if (addresses.isEmpty()) {
        std::fputs("orvanta-feed: no address given\n", stderr);
        std::fputs(usage, stderr);
        return 64;
    }

    SystemLog::setEchoToStderr(true);
    int worst = ReadOK;
    for (const QString& address : addresses) {
        RSSReader reader(address);
        const int result = reader.readHeadlines();
        if (result != ReadOK)
            print(stderr,
                  QStringLiteral("orvanta-feed: %1: %2\n").arg(address, QLatin1String(resultText(result))));
        worst = std::max(worst, result);
        const QJsonObject feed = feedObject(reader, result);
        print(stdout, json ? jsonLine(feed) : textReport(feed));
        std::fflush(stdout);
    }
    return worst;
}
