// A document from memory through the parser and the reader's extraction in every dialect. The
// first byte picks a transport charset, so the encoding paths are reached without a declaration.

#include <cstddef>
#include <cstdint>

#include "feeds/RSSReader.h"
#include "platform/SystemLog.h"
#include "platform/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const charsets[] = {"", "UTF-8", "Shift_JIS", "EUC-JP", "windows-1252", "UTF-16"};
    if (size == 0)
        return 0;
    const QByteArray charset = charsets[data[0] % (sizeof charsets / sizeof *charsets)];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    SystemLog::Capture quiet;
    const std::optional<XmlDocument> document = XmlDocument::parse(bytes, charset);
    if (!document)
        return 0;
    for (const char* path : {"/rss/channel/title", "/rdf:RDF/channel/title", "/feed/title"})
        if (const auto nodes = document->query(QLatin1String(path)))
            for (const XmlNode& node : *nodes)
                node.stringValue();
    for (FeedFormat format : {FormatRSS10, FormatRSS20, FormatAtom}) {
        RSSReader reader(QStringLiteral("file:///fuzz"), true, QStringLiteral("Fuzz"), format);
        if (reader.readHeadlinesFromDocument(*document) == ReadOK)
            reader.headlines();
    }
    return 0;
}
