/*
 * Reads one RSS 1.0, RSS 2.0 or Atom feed: fetches its document, recognises the format by where
 * the title stands, and turns its items into headlines with date, description and link. The format
 * must be known before items can be extracted, so reading the name comes before reading headlines.
 * All per-feed data sits in one State under m_mutex, which is released while a document is fetched
 * or parsed and taken again to store the outcome. A read marks the status as failed at its start
 * and as read at its end, so an early return leaves the error standing.
 */
#include "feeds/RSSReader.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/DateText.h"
#include "core/LogbookWriter.h"
#include "feeds/FeedDate.h"
#include "feeds/FeedTextCleaner.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "platform/SystemLog.h"
#include "platform/XmlDocument.h"

// Reached through m_state and guarded by m_mutex; methods copy values out rather than hand out
// references into it.
struct RSSReader::State {
    QString address;
    std::optional<QString> name;
    bool validate = true;
    FeedFormat format = FormatNone;
    // 0 is not read yet, 1 is read; -1 stands both for a read under way and for one that failed.
    int status = 0;
    std::optional<QString> date;
    QList<FeedItem> items;
    // Validators of the last successful read; they belong to the address they came from.
    QByteArray etag;
    QByteArray lastModified;
};

namespace {

// A child of each item that carries its date, and how the date is written.
struct ItemDate {
    const char* name;
    // Null when the element's name is written without a namespace prefix.
    const char* prefix;
    // Passed on to FeedDate::convert, which needs it to know how the text is written.
    int type;
};

struct ChannelDate {
    const char* path;
    int type;
};

// The reader's fixed paths, split at the item: items are found once and everything else is a
// child of an item, looked up on the tree.
struct FormatQueries {
    const char* items;
    const char* title;
    std::initializer_list<ItemDate> itemDates;
    // Atom: an entry without its first date child takes its next one (<updated> is required,
    // <published> optional). Otherwise the first child name any item has decides for all.
    bool datePerItem;
    // Tried in this order, and the first path that finds a node ends the search.
    std::initializer_list<ChannelDate> channelDates;
    const char* description;
    const char* link;
    const char* linkAttribute;  // none: the link element's text
};

// The tables are static, so the pointer stays valid; null means the format is unknown and no item
// can be looked up.
const FormatQueries* queriesFor(FeedFormat format) {
    static const FormatQueries rss10{"/rdf:RDF/item",
                                     "title",
                                     {{"date", "dc", 1}},
                                     false,
                                     {{"/rdf:RDF/channel/dc:date", 1}},
                                     "description",
                                     "link",
                                     nullptr};
    // The order of the date children is their priority: pubDate is preferred, and dc:date counts
    // when no item has a pubDate.
    static const FormatQueries rss20{"/rss/channel/item",
                                     "title",
                                     {{"pubDate", nullptr, 2}, {"date", "dc", 1}},
                                     false,
                                     {{"/rss/channel/lastBuildDate", 2}, {"/rss/channel/pubDate", 2}},
                                     "description",
                                     "link",
                                     nullptr};
    static const FormatQueries atom{"/feed/entry",
                                    "title",
                                    {{"published", nullptr, 3}, {"updated", nullptr, 3}},
                                    true,
                                    {{"/feed/updated", 3}},
                                    "summary",
                                    "link",
                                    "href"};
    switch (format) {
        case FormatRSS10:
            return &rss10;
        case FormatRSS20:
            return &rss20;
        case FormatAtom:
            return &atom;
        default:
            return nullptr;
    }
}

// The source used by the overloads that are given none.
std::optional<FetchedDocument> fetchItself(const FetchRequest& request, DocumentError* error) {
    return DocumentFetcher::fetch(request, error);
}

// When parsing fails the result is empty and the reason is left in error, the same variable a
// failed fetch fills, so callers report both in one way.
std::optional<XmlDocument> parseFetched(const FetchedDocument& fetched, const QString& address,
                                        DocumentError* error) {
    std::optional<XmlDocument> document = XmlDocument::parse(fetched.body, fetched.charset, error);
    if (document && document->wasNotUtf8())
        SystemLog::write(
            QStringLiteral("RSSReader: %1 is not UTF-8 as labelled; read as windows-1252").arg(address));
    return document;
}

// Pretty-printed feeds wrap titles and addresses in line breaks, and a feed could forge extra
// lines in the text output with them: every C0 and C1 control (and DEL) becomes a space.
QString oneLine(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Each control becomes its own space, so "A\r\nB" turns into "A", two spaces, "B"; nothing
        // is collapsed, and just the ends are trimmed.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

// True when UTF-8 text may hold a control character: a C0 one, DEL, or a byte 0xC2 (C1 ones are
// written 0xC2 0x80-0x9F; other characters that begin with it only take the longer way).
bool mayHoldControls(QByteArrayView utf8) {
    const char* p = utf8.data();
    const qsizetype n = utf8.size();
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i highestControl = _mm_set1_epi8(0x1f);
    const __m128i del = _mm_set1_epi8(0x7f);
    const __m128i c1Lead = _mm_set1_epi8(static_cast<char>(0xc2));
    // Takes whole blocks of 16 and leaves the rest to the loop below: of 37 bytes, blocks start at
    // 0 and 16, and bytes 32 to 36 are checked one by one.
    for (; i + 16 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // SSE2 has no unsigned "less or equal" for bytes. The minimum with 0x1f equals the byte
        // itself exactly when the byte is at most 0x1f: 0x0a stays 0x0a, while 0x41 becomes 0x1f
        // and differs. A signed comparison would take bytes from 0x80 up as negative and report
        // every non-ASCII letter.
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(here, highestControl), here),
                         _mm_or_si128(_mm_cmpeq_epi8(here, del), _mm_cmpeq_epi8(here, c1Lead)));
        if (_mm_movemask_epi8(hits) != 0)
            return true;
    }
#endif
    // Carries on from i, so without SSE2 this loop checks the whole text.
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c <= 0x1f || c == 0x7f || c == 0xc2)
            return true;
    }
    return false;
}

// oneLine of a document's UTF-8 text: most titles and addresses hold no control character and
// are converted once and trimmed in place.
QString oneLine(QByteArrayView utf8) {
    if (mayHoldControls(utf8))
        return oneLine(QString::fromUtf8(utf8));
    // Visible ASCII at both ends proves there is nothing to trim. Any other end byte may belong to
    // a wide space such as U+3000, written 0xE3 0x80 0x80, so that text goes through trimmed().
    // The empty check must come first, as front() and back() need a byte.
    const auto graphic = [](char c) { return c > 0x20 && c < 0x7f; };
    if (!utf8.isEmpty() && graphic(utf8.front()) && graphic(utf8.back()))
        return QString::fromUtf8(utf8);  // nothing to trim
    return QString::fromUtf8(utf8).trimmed();
}

// An Atom link's rel names the alternate one when it is missing, blank or "alternate".
bool isAlternate(const std::optional<QByteArrayView>& rel) {
    // The comparison is exact after trimming: " alternate " matches, "self" and "Alternate" don't.
    if (!rel)
        return true;
    const QString trimmed = QString::fromUtf8(*rel).trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("alternate");
}

QString describe(const DocumentError& error) {
    return QStringLiteral("%1 error %2: %3").arg(error.domain).arg(error.code).arg(error.message);
}

// Fetches and parses a full document. fetched is handed back as well, because its validators are
// stored after the headlines have been extracted; on failure error says why.
std::optional<XmlDocument> fetchWhole(const RSSReader::DocumentSource& source, const QString& address,
                                      std::optional<FetchedDocument>& fetched, DocumentError& error) {
    // The name needs the document itself, never a 304.
    fetched = source(FetchRequest{address, {}, {}}, &error);
    // A "not modified" answer carries no document to parse, so it is turned into an ordinary error
    // even though no validators were sent.
    if (fetched && fetched->notModified) {
        error =
            DocumentError{304, QStringLiteral("http"), QStringLiteral("the server answered HTTP status 304")};
        return std::nullopt;
    }
    return fetched ? parseFetched(*fetched, address, &error) : std::nullopt;
}

}  // namespace

RSSReader::RSSReader() : m_state(std::make_unique<State>()) {}

// May fetch: unless a non-empty name and a known format are both given, the constructor reads the
// feed through the source and returns after that. The validate switch doesn't prevent this fetch.
RSSReader::RSSReader(const QString& address, bool validate, const std::optional<QString>& name,
                     FeedFormat format)
    : RSSReader() {
    m_state->address = address;
    m_state->validate = validate;
    if (name && !name->isEmpty() && format > FormatNone && format <= FormatAtom) {
        m_state->name = name;
        m_state->format = format;
    } else {
        setNameOnWeb();
    }
}

// With no name and FormatNone, this constructor takes the fetching branch every time.
RSSReader::RSSReader(const QString& address, bool validate)
    : RSSReader(address, validate, QString(), FormatNone) {}

RSSReader::RSSReader(const QString& address) : RSSReader(address, true) {}

RSSReader::~RSSReader() = default;

QString RSSReader::address() const {
    std::lock_guard lock(m_mutex);
    return m_state->address;
}

std::optional<QString> RSSReader::name() const {
    std::lock_guard lock(m_mutex);
    return m_state->name;
}

bool RSSReader::validate() const {
    std::lock_guard lock(m_mutex);
    return m_state->validate;
}

FeedFormat RSSReader::format() const {
    std::lock_guard lock(m_mutex);
    return m_state->format;
}

int RSSReader::status() const {
    std::lock_guard lock(m_mutex);
    return m_state->status;
}

std::optional<QString> RSSReader::date() const {
    std::lock_guard lock(m_mutex);
    return m_state->date;
}

int RSSReader::count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_state->items.size());
}

// Reads the status through status(), which takes the lock itself; any value besides 0 and 1, such
// as the -1 of a running read, gives the error text.
QString RSSReader::statusString() const {
    switch (status()) {
        case 0:
            return QStringLiteral("未読込");
        case 1:
            return QStringLiteral("読込済み");
        default:
            return QStringLiteral("読込エラー");
    }
}

void RSSReader::setAddress(const QString& address) {
    std::lock_guard lock(m_mutex);
    // Validators sent to a different address could bring a "not modified" answer, and the old
    // feed's items would then pass for the new one's. Setting the same address again keeps them.
    if (address != m_state->address) {
        m_state->etag.clear();
        m_state->lastModified.clear();
    }
    m_state->address = address;
}

void RSSReader::setName(const std::optional<QString>& name) {
    std::lock_guard lock(m_mutex);
    m_state->name = name;
}

void RSSReader::setValidate(bool validate) {
    std::lock_guard lock(m_mutex);
    m_state->validate = validate;
}

void RSSReader::setMessageList(LogbookWriter* writer) {
    msgList.store(writer);
}

// The name is cleared before the fetch, so name() is empty while it runs and stays empty if it
// fails.
void RSSReader::setNameOnWeb() {
    setName(std::nullopt);
    const std::optional<QString> title = readName();
    setName(title);
}

// Address and validators are copied under one lock, so they belong together even if the address is
// changed from another thread.
FetchRequest RSSReader::fetchRequest() const {
    std::lock_guard lock(m_mutex);
    return FetchRequest{m_state->address, m_state->etag, m_state->lastModified};
}

std::optional<QString> RSSReader::readName() {
    return readName(&fetchItself);
}

// The system log gets the error in any case; the logbook writer is optional and skipped when none
// is set.
void RSSReader::reportNameFetchError(const QString& address, const DocumentError& error) const {
    SystemLog::write(QStringLiteral("RSSReader::readName: cannot read %1: %2").arg(address, describe(error)));
    if (LogbookWriter* writer = msgList.load())
        writer->writeReadRSSErrorLog(address, error);
}

// Works on a copy of the address so that no lock is held during the fetch. A failed fetch returns
// before the recognition, so the format known so far is kept.
std::optional<QString> RSSReader::readName(const DocumentSource& source) {
    const QString address = this->address();
    std::optional<FetchedDocument> fetched;
    DocumentError error;
    const std::optional<XmlDocument> document = fetchWhole(source, address, fetched, error);
    if (!document) {
        reportNameFetchError(address, error);
        return std::nullopt;
    }
    return readNameFromDocument(*document);
}

// The path that finds a title decides the format, which is stored as a side effect for extract. A
// title element without text still counts: the name is then an empty string, not a missing one.
std::optional<QString> RSSReader::readNameFromDocument(const XmlDocument& document) {
    static const struct {
        const char* path;
        FeedFormat format;
    } recognition[] = {{"/rss/channel/title", FormatRSS20},
                       {"/rdf:RDF/channel/title", FormatRSS10},
                       {"/feed/title", FormatAtom}};
    // A later query that merely finds nothing must not hide an earlier one that failed.
    int failureCode = 0;
    qsizetype found = 0;
    for (const auto& candidate : recognition) {
        int code = 0;
        const std::optional<QList<XmlNode>> nodes =
            document.query(QString::fromLatin1(candidate.path), &code);
        if (!nodes)
            failureCode = code;
        // Holds the count of the latest query, while failureCode keeps the last failure: if the
        // first query fails with code 5 and the others find nothing, the log shows code 5 and
        // count 0.
        found = nodes ? nodes->size() : 0;
        if (nodes && !nodes->isEmpty()) {
            {
                std::lock_guard lock(m_mutex);
                m_state->format = candidate.format;
            }
            return oneLine(nodes->first().stringValue());
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // An unrecognised document also clears the format found earlier, so a following extract
        // has no queries and reports a headline error.
        m_state->format = FormatNone;
    }
    SystemLog::write(QStringLiteral("Title get error."));
    SystemLog::write(QStringLiteral("error code = %1").arg(failureCode));
    SystemLog::write(QStringLiteral("nodes count = %1").arg(found));
    return std::nullopt;
}

// Gets name and headlines from a single fetch. The validate switch is checked after the name,
// since it stops the reading of headlines but not of the name; a disabled reader keeps its status,
// date and items.
ReadResult RSSReader::readNameAndHeadlines(const DocumentSource& source) {
    const QString address = this->address();
    std::optional<FetchedDocument> fetched;
    DocumentError error;
    const std::optional<XmlDocument> document = fetchWhole(source, address, fetched, error);
    if (!document) {
        setName(std::nullopt);
        reportNameFetchError(address, error);
        {
            std::lock_guard lock(m_mutex);
            if (!m_state->validate)
                return ReadDisabled;
            m_state->status = -1;
        }
        SystemLog::write(QStringLiteral("RSS read error.(%1)").arg(address));
        SystemLog::write(QStringLiteral("RSSReader::readHeadlines: %1").arg(describe(error)));
        return ReadFetchError;
    }
    setName(readNameFromDocument(*document));
    {
        std::lock_guard lock(m_mutex);
        if (!m_state->validate)
            return ReadDisabled;
        m_state->status = -1;
    }
    // A parsed document implies a fetched one, so the dereference holds here.
    return finishRead(*document, address, &*fetched);
}

ReadResult RSSReader::readHeadlines() {
    return readHeadlines(&fetchItself);
}

// Each outcome is remembered for lastResult, including that of a disabled reader.
ReadResult RSSReader::readHeadlines(const DocumentSource& source) {
    const ReadResult result = readWithSource(source);
    m_lastResult.store(result);
    return result;
}

std::optional<ReadResult> RSSReader::lastResult() const {
    // A negative number means no result has been stored, so the results themselves must stay at 0
    // or above.
    const int result = m_lastResult.load();
    return result < 0 ? std::nullopt : std::optional<ReadResult>(ReadResult(result));
}

// The switch, the status change and the request share one lock, so the request is a consistent
// copy. The lock is then dropped, and the getters can answer while the source is working.
ReadResult RSSReader::readWithSource(const DocumentSource& source) {
    FetchRequest request;
    {
        std::lock_guard lock(m_mutex);
        if (!m_state->validate)
            return ReadDisabled;
        m_state->status = -1;
        request = FetchRequest{m_state->address, m_state->etag, m_state->lastModified};
    }
    const QString& address = request.address;

    DocumentError error;
    const std::optional<FetchedDocument> fetched = source(request, &error);
    // The server confirmed the items already held: they stay as they are, and the status and date
    // are renewed as after a full read.
    if (fetched && fetched->notModified) {
        const QString stamp = DateText::stringWithLocalDate(Clock::nowLocal());
        std::lock_guard lock(m_mutex);
        m_state->status = 1;
        m_state->date = stamp;
        // An answer without a validator doesn't erase the stored one, which still describes the
        // items held.
        if (!fetched->etag.isEmpty())
            m_state->etag = fetched->etag;
        if (!fetched->lastModified.isEmpty())
            m_state->lastModified = fetched->lastModified;
        return ReadOK;
    }
    const std::optional<XmlDocument> document =
        fetched ? parseFetched(*fetched, address, &error) : std::optional<XmlDocument>();
    // Status stays -1 and the old items, date and validators remain, so the headlines of the last
    // good read can still be shown.
    if (!document) {
        SystemLog::write(QStringLiteral("RSS read error.(%1)").arg(address));
        SystemLog::write(QStringLiteral("RSSReader::readHeadlines: %1").arg(describe(error)));
        return ReadFetchError;
    }
    return finishRead(*document, address, &*fetched);
}

// For a document that came without a fetch: the null passed to finishRead leaves the stored
// validators alone.
ReadResult RSSReader::readHeadlinesFromDocument(const XmlDocument& document) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_state->validate)
            return ReadDisabled;
        m_state->status = -1;
    }
    return finishRead(document, QString(), nullptr);
}

// Extraction fills a local list without the lock and is swapped in at the end, so other threads
// see the old items or the new ones, not a mix. When it fails, nothing is stored and the status
// the caller set to -1 remains.
ReadResult RSSReader::finishRead(const XmlDocument& document, const QString& address,
                                 const FetchedDocument* fetched) {
    QList<FeedItem> items;
    const ReadResult result = extract(document, format(), items);
    if (result != ReadOK)
        return result;

    // This is the local time of the read, not a date taken from the feed.
    const QString stamp = DateText::stringWithLocalDate(Clock::nowLocal());
    std::lock_guard lock(m_mutex);
    m_state->status = 1;
    m_state->date = stamp;
    m_state->items = std::move(items);
    // A feed edited meanwhile keeps no validators of its old address.
    if (fetched && m_state->address == address) {
        // Unlike after a "not modified" answer, empty validators are stored too: the old ones
        // describe a document that has just been replaced.
        m_state->etag = fetched->etag;
        m_state->lastModified = fetched->lastModified;
    }
    return ReadOK;
}

// Every list is built per title, from the item element that holds the title, so an item that
// lacks a date, description or link never takes a neighbour's. The child steps are resolved once
// and each item's children are visited once: on a large feed the walk over the tree, not the
// comparisons, is what costs.
ReadResult RSSReader::extract(const XmlDocument& document, FeedFormat format, QList<FeedItem>& out) const {
    const FormatQueries* queries = queriesFor(format);
    const std::optional<QList<XmlNode>> items =
        queries ? document.query(QString::fromLatin1(queries->items)) : std::nullopt;
    // Covers an unknown format, a failed query and a feed without items alike.
    if (!items || items->isEmpty()) {
        SystemLog::write(QStringLiteral("Headline get error."));
        return ReadHeadlineError;
    }
    const XmlStep titleStep = document.step(queries->title);
    const XmlStep descriptionStep = document.step(queries->description);
    const XmlStep linkStep = document.step(queries->link);
    // Position q here, in itemDates and in ItemParts::dates means the same date child. The array
    // has two places, so a format with a third date child needs a larger one.
    std::vector<std::pair<XmlStep, int>> dateSteps;
    for (const ItemDate& d : queries->itemDates)
        dateSteps.emplace_back(document.step(d.name, d.prefix), d.type);
    // Of the three formats just Atom names a link attribute, so its presence serves as the Atom
    // test.
    const bool atom = queries->linkAttribute != nullptr;

    struct ItemParts {
        std::array<XmlNode, 2> dates;  // the first child of each per-item date step
        XmlNode description;
        XmlNode link;
    };
    std::vector<ItemParts> parts(static_cast<size_t>(items->size()));
    std::vector<std::pair<size_t, XmlNode>> titled;  // (item, title) in document order
    titled.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        ItemParts& p = parts[i];
        XmlNode firstLink;
        for (XmlNode child = document.firstChildElement(items->at(static_cast<qsizetype>(i)));
             !child.isNull(); child = document.nextSiblingElement(child)) {
            if (document.matches(child, titleStep)) {
                // Every title counts, not just the first: if the second of two items holds two
                // titles, titled becomes (0), (1), (1) and the list gets three entries. An item
                // without a title adds none.
                titled.emplace_back(i, child);
                continue;
            }
            bool isDate = false;
            for (size_t q = 0; q < dateSteps.size() && !isDate; ++q)
                if (p.dates[q].isNull() && document.matches(child, dateSteps[q].first)) {
                    // The first child of a kind wins; a second pubDate finds its place taken and
                    // is passed over.
                    p.dates[q] = child;
                    isDate = true;
                }
            if (isDate)
                continue;
            if (p.description.isNull() && document.matches(child, descriptionStep)) {
                p.description = child;
            } else if (document.matches(child, linkStep)) {
                if (!atom) {
                    if (p.link.isNull())
                        p.link = child;
                } else if (p.link.isNull() && child.attributeUtf8(queries->linkAttribute)) {
                    // An Atom entry's link: its rel="alternate" one (no rel means alternate),
                    // else its first one.
                    if (isAlternate(child.attributeUtf8("rel")))
                        p.link = child;
                    else if (firstLink.isNull())
                        firstLink = child;
                }
            }
        }
        // For the RSS formats firstLink is null too, so this changes nothing there.
        if (p.link.isNull())
            p.link = firstLink;
    }
    if (titled.empty()) {
        SystemLog::write(QStringLiteral("Headline get error."));
        return ReadHeadlineError;
    }
    // Sized before the loops below, which fill the entries by position and look back at out[t -
    // 1].
    out.resize(static_cast<qsizetype>(titled.size()));
    for (qsizetype t = 0; t < out.size(); ++t)
        out[t].title = oneLine(titled[static_cast<size_t>(t)].second.stringValueUtf8());

    // Dates: the first per-item step that any item has decides for all (Atom: per entry, its
    // first of published and updated). A prefix the document never declares (an RSS 1.0 feed
    // without dc) finds nothing. With no item dates, one channel date stands for every item.
    qsizetype chosen = -1;
    for (qsizetype q = 0; q < static_cast<qsizetype>(dateSteps.size()) && chosen < 0; ++q)
        if (std::any_of(parts.begin(), parts.end(), [q](const ItemParts& p) { return !p.dates[q].isNull(); }))
            chosen = q;
    QString fallbackDate;
    // Reached when no item has a date child at all. As soon as one item has one, fallbackDate
    // stays empty, and undated items get no date instead of the channel's.
    if (chosen < 0) {
        for (const ChannelDate& d : queries->channelDates) {
            const auto nodes = document.query(QString::fromLatin1(d.path));
            if (nodes && !nodes->isEmpty()) {
                fallbackDate = dateFormatChange(nodes->first().stringValue(), d.type);
                break;
            }
        }
    }
    // Descriptions and links once per item even when an item holds two titles. The description
    // child is a "description" or a "summary", so isExistSummary holds whenever it is found.
    const FeedTextCleaner cleaner(msgList.load());
    // No item has this index, so the first title can't be mistaken for a repeat and out[t - 1]
    // isn't read at t = 0.
    size_t previous = parts.size();
    for (qsizetype t = 0; t < out.size(); ++t) {
        const size_t item = titled[static_cast<size_t>(t)].first;
        const ItemParts& p = parts[item];
        FeedItem& entry = out[t];
        entry.date = fallbackDate;
        // Starts at the chosen step. In Atom with published chosen, an entry that has just an
        // updated date goes on to q = 1 and takes it; in RSS 2.0 with pubDate chosen, an item that
        // has just dc:date stops after the first round and keeps the empty fallback.
        for (qsizetype q = chosen; q >= 0 && q < static_cast<qsizetype>(dateSteps.size()); ++q) {
            if (!p.dates[q].isNull()) {
                entry.date = FeedDate::convert(p.dates[q].stringValueUtf8(), dateSteps[q].second);
                break;
            }
            if (!queries->datePerItem)
                break;
        }
        // Two titles of one item stand next to each other in titled, so comparing with the
        // previous item is enough to reuse its cleaned text.
        if (item == previous) {
            entry.description = out[t - 1].description;
            entry.link = out[t - 1].link;
            continue;
        }
        previous = item;
        // A missing child and a cleaner that returns nothing both end as an empty description.
        if (!p.description.isNull())
            entry.description =
                cleaner.pulloutTextString(p.description.stringValueUtf8()).value_or(QString());
        if (!p.link.isNull())
            entry.link =
                oneLine(atom ? p.link.attributeUtf8(queries->linkAttribute).value_or(QByteArrayView())
                             : p.link.stringValueUtf8());
    }
    return ReadOK;
}

// Accepts either element name whatever the format, and looks at direct children of the item.
bool RSSReader::isExistSummary(const XmlDocument& document, const XmlNode& item) {
    return !document.firstChildElement(item, "description").isNull() ||
           !document.firstChildElement(item, "summary").isNull();
}

// Takes the state as a parameter and doesn't lock: the caller must hold m_mutex, which lets
// headlines() build its whole list under one lock.
std::optional<MessageRecord> RSSReader::recordAt(const State& state, unsigned index) {
    if (static_cast<qsizetype>(index) >= state.items.size())
        return std::nullopt;
    const FeedItem& item = state.items.at(static_cast<qsizetype>(index));
    MessageRecord record;
    record.insert(MessageKeys::Headline, item.title);
    record.insert(MessageKeys::Date, item.date);
    record.insert(MessageKeys::Description, item.description);
    // Without a feed name the record lacks the link as well, so readers of a record must expect
    // both keys to be absent.
    if (!state.name)
        return record;  // the record ends at its first missing value
    record.insert(MessageKeys::RSSName, *state.name);
    record.insert(MessageKeys::Link, item.link);
    return record;
}

// The record is a copy, and the log is written after the lock is released.
std::optional<MessageRecord> RSSReader::headlineAtIndex(unsigned index) const {
    std::optional<MessageRecord> record;
    {
        std::lock_guard lock(m_mutex);
        record = recordAt(*m_state, index);
    }
    // One list of items: only the first of the four index checks can fail.
    if (!record)
        SystemLog::write(QStringLiteral("headlineAtIndex1:index error"));
    return record;
}

QList<MessageRecord> RSSReader::headlines() const {
    QList<MessageRecord> records;
    // One lock over the whole loop keeps the item count valid, so recordAt can't come back empty
    // and its result may be dereferenced.
    std::lock_guard lock(m_mutex);
    const unsigned n = static_cast<unsigned>(m_state->items.size());
    records.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        records.append(*recordAt(*m_state, i));
    return records;
}

QList<FeedItem> RSSReader::items() const {
    std::lock_guard lock(m_mutex);
    return m_state->items;
}

// Shared by the four accessors below; accessor serves just to name the caller in the log. The item
// is copied under the lock, so a read finishing meanwhile can't change it.
std::optional<FeedItem> RSSReader::itemAtIndex(unsigned index, const char* accessor) const {
    {
        std::lock_guard lock(m_mutex);
        if (static_cast<qsizetype>(index) < m_state->items.size())
            return m_state->items.at(static_cast<qsizetype>(index));
    }
    SystemLog::write(QStringLiteral("%1:index error").arg(QLatin1String(accessor)));
    return std::nullopt;
}

// No value means the index lies past the end; an item whose title is blank gives an empty string.
std::optional<QString> RSSReader::titleAtIndex(unsigned index) const {
    const std::optional<FeedItem> item = itemAtIndex(index, "titleAtIndex");
    return item ? std::optional<QString>(item->title) : std::nullopt;
}

std::optional<QString> RSSReader::dateAtIndex(unsigned index) const {
    const std::optional<FeedItem> item = itemAtIndex(index, "dateAtIndex");
    return item ? std::optional<QString>(item->date) : std::nullopt;
}

std::optional<QString> RSSReader::descriptionAtIndex(unsigned index) const {
    const std::optional<FeedItem> item = itemAtIndex(index, "descriptionAtIndex");
    return item ? std::optional<QString>(item->description) : std::nullopt;
}

std::optional<QString> RSSReader::linkAtIndex(unsigned index) const {
    const std::optional<FeedItem> item = itemAtIndex(index, "linkAtIndex");
    return item ? std::optional<QString>(item->link) : std::nullopt;
}

QString RSSReader::dateFormatChange(const QString& date, int dateType) {
    return FeedDate::convert(date, dateType);
}

// This and the two methods below build a cleaner for each call, so a writer set in the meantime is
// picked up.
std::optional<QString> RSSReader::pulloutTextString(const QString& text) const {
    return FeedTextCleaner(msgList.load()).pulloutTextString(text);
}

std::optional<QString> RSSReader::removeHeadSpace(const QString& text) const {
    return FeedTextCleaner(msgList.load()).removeHeadSpace(text);
}

std::optional<QString> RSSReader::removeTailSpace(const QString& text) const {
    return FeedTextCleaner(msgList.load()).removeTailSpace(text);
}
