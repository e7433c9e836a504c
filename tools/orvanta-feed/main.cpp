// orvanta-feed: reads feeds the way the application does and shows what each one yields, so a
// user can see why a feed shows nothing.

#include <QStringList>
#include <cstdio>

#include "feeds/RSSReader.h"
#include "platform/DefaultsStore.h"
#include "platform/DocumentFetcher.h"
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

// Does not flush, unlike the report loop in main, which flushes stdout once per feed.
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// One feed as a record, keys in the order the JSON form promises.
DefaultsRecord feedRecord(const RSSReader& reader, int result) {
    QVariantList items;
    // Headlines are copied only after a complete read. With any other result the record still has
    // the items key, but its list is empty, so a consumer of the JSON form can rely on the key.
    if (result == ReadOK) {
        for (const MessageRecord& record : reader.headlines())
            items.append(toVariant(record));
    }
    // A missing name is stored as an invalid QVariant, not as an empty string. textReport tells
    // the two apart with isValid(): a missing name prints "(none)", an empty one prints nothing.
    const std::optional<QString> name = reader.name();
    return DefaultsRecord{{QStringLiteral("address"), reader.address()},
                          {QStringLiteral("format"), reader.format()},
                          {QStringLiteral("name"), name ? QVariant(*name) : QVariant()},
                          {QStringLiteral("result"), result},
                          {QStringLiteral("status"), reader.statusString()},
                          {QStringLiteral("items"), items}};
}

// Works from the finished record instead of the reader, so the text and JSON forms draw on the
// same values. A field added for both has to go into feedRecord first.
QString textReport(const DefaultsRecord& feed) {
    QString out;
    const QVariant name = feed.value(QStringLiteral("name"));
    out += feed.value(QStringLiteral("address")).toString() + QLatin1Char('\n');
    out += QStringLiteral("  name:   %1\n").arg(name.isValid() ? name.toString() : QStringLiteral("(none)"));
    out += QStringLiteral("  format: %1\n").arg(feed.value(QStringLiteral("format")).toInt());
    const int result = feed.value(QStringLiteral("result")).toInt();
    out += QStringLiteral("  result: %1 (%2)\n").arg(result).arg(QLatin1String(readResultText(result)));
    out += QStringLiteral("  status: %1\n").arg(feed.value(QStringLiteral("status")).toString());
    const QVariantList items = feed.value(QStringLiteral("items")).toList();
    out += QStringLiteral("  items:  %1\n").arg(items.size());
    for (const QVariant& entry : items) {
        const MessageRecord item = toRecord(entry);
        out +=
            QStringLiteral("  - %1  %2\n")
                .arg(item.value(MessageKeys::Date).toString(), item.value(MessageKeys::Headline).toString());
        // An item without a link gets no link line at all, and the same holds for the description
        // below.
        if (const QString link = item.value(MessageKeys::Link).toString(); !link.isEmpty())
            out += QStringLiteral("      %1\n").arg(link);
        // The text report shows at most the first 200 UTF-16 units of a description. The JSON form
        // does not pass through here and keeps the full string.
        if (const QString text = item.value(MessageKeys::Description).toString(); !text.isEmpty())
            out += QStringLiteral("      %1\n").arg(text.left(200));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    QStringList addresses;
    // The loop finishes before any feed is read, so --json may stand after the addresses and still
    // applies to all of them. Arguments are handled from left to right: --help ends the run at
    // once, unless an unknown option came before it.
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
    // 64 lies above the read results 0 to 6, so a calling script can tell a usage error from a
    // feed that failed.
    if (addresses.isEmpty()) {
        std::fputs("orvanta-feed: no address given\n", stderr);
        std::fputs(usage, stderr);
        return 64;
    }

    // Fetcher and log echo are set up once, before the first feed is read, so that diagnostics
    // from that first read reach stderr too.
    DocumentFetcher::initialize();
    SystemLog::setEchoToStderr(true);
    // Holds the highest result so far and becomes the exit status. Results 0, 3 and 1 give 3. A
    // failing feed does not end the loop; the remaining addresses are still read.
    int worst = ReadOK;
    for (const QString& address : addresses) {
        // One fetch and one parse serve both the name and the headlines.
        RSSReader reader;
        reader.setAddress(address);
        // The reader gets its documents through this callback, which passes the request and the
        // error slot straight on to the fetcher.
        const int result = reader.readNameAndHeadlines([](const FetchRequest& request, DocumentError* error) {
            return DocumentFetcher::fetch(request, error);
        });
        // A failed feed gets this line on stderr and also its normal record on stdout, so the JSON
        // output has one line per address whatever the results.
        if (result != ReadOK)
            print(
                stderr,
                QStringLiteral("orvanta-feed: %1: %2\n").arg(address, QLatin1String(readResultText(result))));
        worst = std::max(worst, result);
        const DefaultsRecord feed = feedRecord(reader, result);
        print(stdout, json ? QString::fromUtf8(DefaultsStore::serializeLine(feed) + '\n') : textReport(feed));
        // Pushes each report out before the next fetch, which may take long. Without it, output to
        // a pipe would sit in the buffer, because stdout is then not line buffered.
        std::fflush(stdout);
    }
    return worst;
}
