#include "feeds/RSSReader.h"

#include <QHash>

#include "core/DateText.h"
#include "core/LogbookWriter.h"
#include "feeds/FeedDate.h"
#include "feeds/FeedTextCleaner.h"
#include "platform/Clock.h"
#include "platform/DocumentFetcher.h"
#include "platform/SystemLog.h"
#include "platform/XmlDocument.h"

struct RSSReader::State {
    QString address;
    std::optional<QString> name;
    bool validate = true;
    FeedFormat format = FormatNone;
    int status = 0;
    std::optional<QString> date;
    QStringList titles;
    QStringList dates;
    QStringList descriptions;
    QStringList links;
    // Validators of the last successful read; they belong to the address they came from.
    QByteArray etag;
    QByteArray lastModified;
};

struct RSSReader::Lists {
    QStringList titles, dates, descriptions, links;
};

namespace {

struct DateQuery {
    const char* path;
    int type;
};

struct FormatQueries {
    const char* titles;
    std::initializer_list<DateQuery> itemDates;
    std::initializer_list<DateQuery> channelDates;
    const char* items;
    const char* descriptions;
    const char* links;
};

const FormatQueries* queriesFor(FeedFormat format) {
    static const FormatQueries rss10{
        "/rdf:RDF/item/title", {{"/rdf:RDF/item/dc:date", 1}}, {{"/rdf:RDF/channel/dc:date", 1}},
        "rdf:RDF/item",        "/rdf:RDF/item/description",    "/rdf:RDF/item/link"};
    static const FormatQueries rss20{"/rss/channel/item/title",
                                     {{"/rss/channel/item/pubDate", 2}, {"/rss/channel/item/dc:date", 1}},
                                     {{"/rss/channel/lastBuildDate", 2}, {"/rss/channel/pubDate", 2}},
                                     "/rss/channel/item",
                                     "/rss/channel/item/description",
                                     "/rss/channel/item/link"};
    static const FormatQueries atom{"/feed/entry/title",    {{"/feed/entry/published", 3}},
                                    {{"/feed/updated", 3}}, "feed/entry",
                                    "feed/entry/summary",   "/feed/entry/link/@href"};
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

std::optional<FetchedDocument> fetchItself(const FetchRequest& request, DocumentError* error) {
    return DocumentFetcher::fetch(request, error);
}

std::optional<XmlDocument> parseFetched(const FetchedDocument& fetched, DocumentError* error) {
    return XmlDocument::parse(fetched.body, fetched.charset, error);
}

QString describe(const DocumentError& error) {
    return QStringLiteral("%1 error %2: %3").arg(error.domain).arg(error.code).arg(error.message);
}

// The first node of each parent element, keyed by that parent.
QHash<const void*, XmlNode> firstByParent(const QList<XmlNode>& nodes) {
    QHash<const void*, XmlNode> byParent;
    byParent.reserve(nodes.size());
    for (const XmlNode& node : nodes) {
        const XmlNode parent = node.parent();
        if (!parent.isNull() && !byParent.contains(parent.key()))
            byParent.insert(parent.key(), node);
    }
    return byParent;
}

// An Atom entry's link: its rel="alternate" link (no rel means alternate), else its first one.
// The nodes are href attributes; their parents are link elements inside the entries.
QHash<const void*, XmlNode> atomLinksByEntry(const QList<XmlNode>& hrefs) {
    QHash<const void*, XmlNode> chosen;
    QHash<const void*, bool> isAlternate;
    for (const XmlNode& href : hrefs) {
        const XmlNode link = href.parent();
        const XmlNode entry = link.parent();
        if (entry.isNull())
            continue;
        const std::optional<QString> rel = link.attribute(QStringLiteral("rel"));
        const bool alternate =
            !rel || rel->trimmed().isEmpty() || rel->trimmed() == QLatin1String("alternate");
        if (!chosen.contains(entry.key()) || (alternate && !isAlternate.value(entry.key()))) {
            chosen.insert(entry.key(), href);
            isAlternate.insert(entry.key(), alternate);
        }
    }
    return chosen;
}

}  // namespace

RSSReader::RSSReader() : m_state(std::make_unique<State>()) {}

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
    return static_cast<int>(m_state->titles.size());
}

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

void RSSReader::setNameOnWeb() {
    setName(std::nullopt);
    const std::optional<QString> title = readName();
    setName(title);
}

FetchRequest RSSReader::fetchRequest() const {
    std::lock_guard lock(m_mutex);
    return FetchRequest{m_state->address, m_state->etag, m_state->lastModified};
}

std::optional<QString> RSSReader::readName() {
    return readName(&fetchItself);
}

std::optional<QString> RSSReader::readName(const DocumentSource& source) {
    const QString address = this->address();
    DocumentError error;
    // The name needs the document itself, never a 304.
    const std::optional<FetchedDocument> fetched = source(FetchRequest{address, {}, {}}, &error);
    std::optional<XmlDocument> document;
    if (fetched && fetched->notModified)
        error =
            DocumentError{304, QStringLiteral("http"), QStringLiteral("the server answered HTTP status 304")};
    else if (fetched)
        document = parseFetched(*fetched, &error);
    if (!document) {
        SystemLog::write(
            QStringLiteral("RSSReader::readName: cannot read %1: %2").arg(address, describe(error)));
        if (LogbookWriter* writer = msgList.load())
            writer->writeReadRSSErrorLog(address, error);
        return std::nullopt;
    }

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
            document->query(QString::fromLatin1(candidate.path), &code);
        if (!nodes)
            failureCode = code;
        found = nodes ? nodes->size() : 0;
        if (nodes && !nodes->isEmpty()) {
            {
                std::lock_guard lock(m_mutex);
                m_state->format = candidate.format;
            }
            return nodes->first().stringValue();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_state->format = FormatNone;
    }
    SystemLog::write(QStringLiteral("Title get error."));
    SystemLog::write(QStringLiteral("error code = %1").arg(failureCode));
    SystemLog::write(QStringLiteral("nodes count = %1").arg(found));
    return std::nullopt;
}

ReadResult RSSReader::readHeadlines() {
    return readHeadlines(&fetchItself);
}

ReadResult RSSReader::readHeadlines(const DocumentSource& source) {
    FetchRequest request;
    FeedFormat format = FormatNone;
    {
        std::lock_guard lock(m_mutex);
        if (!m_state->validate)
            return ReadDisabled;
        m_state->status = -1;
        request = FetchRequest{m_state->address, m_state->etag, m_state->lastModified};
        format = m_state->format;
    }
    const QString& address = request.address;

    DocumentError error;
    const std::optional<FetchedDocument> fetched = source(request, &error);
    if (fetched && fetched->notModified) {
        const QString stamp = DateText::stringWithLocalDate(Clock::nowLocal());
        std::lock_guard lock(m_mutex);
        m_state->status = 1;
        m_state->date = stamp;
        if (!fetched->etag.isEmpty())
            m_state->etag = fetched->etag;
        if (!fetched->lastModified.isEmpty())
            m_state->lastModified = fetched->lastModified;
        return ReadOK;
    }
    const std::optional<XmlDocument> document =
        fetched ? parseFetched(*fetched, &error) : std::optional<XmlDocument>();
    if (!document) {
        SystemLog::write(QStringLiteral("RSS read error.(%1)").arg(address));
        SystemLog::write(QStringLiteral("RSSReader::readHeadlines: %1").arg(describe(error)));
        return ReadFetchError;
    }

    Lists lists;
    const ReadResult result = extract(*document, format, lists);
    if (result != ReadOK)
        return result;

    const QString stamp = DateText::stringWithLocalDate(Clock::nowLocal());
    std::lock_guard lock(m_mutex);
    m_state->status = 1;
    m_state->date = stamp;
    m_state->titles = std::move(lists.titles);
    m_state->dates = std::move(lists.dates);
    m_state->descriptions = std::move(lists.descriptions);
    m_state->links = std::move(lists.links);
    // A feed edited meanwhile keeps no validators of its old address.
    if (m_state->address == address) {
        m_state->etag = fetched->etag;
        m_state->lastModified = fetched->lastModified;
    }
    return ReadOK;
}

// Every list is built per title, from the item element that holds the title, so an item that
// lacks a date, description or link never takes a neighbour's.
ReadResult RSSReader::extract(const XmlDocument& document, FeedFormat format, Lists& lists) const {
    const FormatQueries* queries = queriesFor(format);
    const std::optional<QList<XmlNode>> titleNodes =
        queries ? document.query(QString::fromLatin1(queries->titles)) : std::nullopt;
    if (!titleNodes || titleNodes->isEmpty()) {
        SystemLog::write(QStringLiteral("Headline get error."));
        return ReadHeadlineError;
    }
    QList<XmlNode> itemOfTitle;
    itemOfTitle.reserve(titleNodes->size());
    for (const XmlNode& title : *titleNodes) {
        lists.titles.append(title.stringValue());
        itemOfTitle.append(title.parent());
    }

    // Dates: the first per-item query that finds nodes fixes the type; with none, one channel
    // date stands for every item.
    bool lastFailed = false;
    QList<XmlNode> itemDates;
    int itemDateType = 0;
    for (const DateQuery& q : queries->itemDates) {
        const auto nodes = document.query(QString::fromLatin1(q.path));
        lastFailed = !nodes;
        if (nodes && !nodes->isEmpty()) {
            itemDates = *nodes;
            itemDateType = q.type;
            break;
        }
    }
    QString fallbackDate;
    if (itemDates.isEmpty()) {
        for (const DateQuery& q : queries->channelDates) {
            const auto nodes = document.query(QString::fromLatin1(q.path));
            lastFailed = !nodes;
            if (nodes && !nodes->isEmpty()) {
                fallbackDate = dateFormatChange(nodes->first().stringValue(), q.type);
                break;
            }
        }
    }
    if (lastFailed) {
        SystemLog::write(QStringLiteral("Date get error."));
        return ReadDateError;
    }
    const QHash<const void*, XmlNode> dateOfItem = firstByParent(itemDates);
    for (const XmlNode& item : itemOfTitle) {
        const auto it = dateOfItem.constFind(item.key());
        lists.dates.append(it != dateOfItem.cend() ? dateFormatChange(it->stringValue(), itemDateType)
                                                   : fallbackDate);
    }

    // Descriptions.
    const auto itemNodes = document.query(QString::fromLatin1(queries->items));
    const auto descriptionNodes =
        itemNodes ? document.query(QString::fromLatin1(queries->descriptions)) : std::nullopt;
    if (!itemNodes || !descriptionNodes) {
        SystemLog::write(QStringLiteral("Description get error."));
        return ReadDescriptionError;
    }
    const QHash<const void*, XmlNode> descriptionOfItem = firstByParent(*descriptionNodes);
    QHash<const void*, QString> cleaned;
    for (const XmlNode& item : *itemNodes) {
        QString text;
        const auto it = descriptionOfItem.constFind(item.key());
        if (isExistSummary(document, item) && it != descriptionOfItem.cend())
            text = pulloutTextString(it->stringValue()).value_or(QString());
        cleaned.insert(item.key(), text);
    }
    for (const XmlNode& item : itemOfTitle)
        lists.descriptions.append(cleaned.value(item.key()));

    // Links.
    int code = 0;
    const auto linkNodes = document.query(QString::fromLatin1(queries->links), &code);
    if (!linkNodes) {
        SystemLog::write(QStringLiteral("Link get error %1").arg(code));
        return ReadLinkError;
    }
    const QHash<const void*, XmlNode> linkOfItem =
        format == FormatAtom ? atomLinksByEntry(*linkNodes) : firstByParent(*linkNodes);
    for (const XmlNode& item : itemOfTitle) {
        const auto it = linkOfItem.constFind(item.key());
        // Pretty-printed feeds wrap the address in line breaks, which no address holds and which
        // would keep a browser from opening it.
        lists.links.append(it != linkOfItem.cend() ? it->stringValue().trimmed() : QString());
    }
    return ReadOK;
}

bool RSSReader::isExistSummary(const XmlDocument& document, const XmlNode& item) {
    return !document.childElements(item, QStringLiteral("description")).isEmpty() ||
           !document.childElements(item, QStringLiteral("summary")).isEmpty();
}

std::optional<MessageRecord> RSSReader::recordAt(const State& state, unsigned index,
                                                 QString* indexError) const {
    const qsizetype i = static_cast<qsizetype>(index);
    const QStringList* lists[4] = {&state.titles, &state.dates, &state.descriptions, &state.links};
    for (int n = 0; n < 4; ++n) {
        if (i >= lists[n]->size()) {
            *indexError = QStringLiteral("headlineAtIndex%1:index error").arg(n + 1);
            return std::nullopt;
        }
    }
    MessageRecord record;
    record.insert(MessageKeys::Headline, state.titles.at(i));
    record.insert(MessageKeys::Date, state.dates.at(i));
    record.insert(MessageKeys::Description, state.descriptions.at(i));
    if (!state.name)
        return record;  // the record ends at its first missing value
    record.insert(MessageKeys::RSSName, *state.name);
    record.insert(MessageKeys::Link, state.links.at(i));
    return record;
}

std::optional<MessageRecord> RSSReader::headlineAtIndex(unsigned index) const {
    QString indexError;
    std::optional<MessageRecord> record;
    {
        std::lock_guard lock(m_mutex);
        record = recordAt(*m_state, index, &indexError);
    }
    if (!record)
        SystemLog::write(indexError);
    return record;
}

QList<MessageRecord> RSSReader::headlines() const {
    QList<MessageRecord> records;
    QStringList errors;
    {
        std::lock_guard lock(m_mutex);
        const unsigned n = static_cast<unsigned>(m_state->titles.size());
        records.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            QString indexError;
            if (auto record = recordAt(*m_state, i, &indexError))
                records.append(std::move(*record));
            else
                errors.append(indexError);
        }
    }
    for (const QString& line : errors)
        SystemLog::write(line);
    return records;
}

namespace {
std::optional<QString> entryAt(std::mutex& mutex, const QStringList& list, unsigned index, const char* what) {
    {
        std::lock_guard lock(mutex);
        if (static_cast<qsizetype>(index) < list.size())
            return list.at(static_cast<qsizetype>(index));
    }
    SystemLog::write(QStringLiteral("%1:index error").arg(QLatin1String(what)));
    return std::nullopt;
}
}  // namespace

std::optional<QString> RSSReader::titleAtIndex(unsigned index) const {
    return entryAt(m_mutex, m_state->titles, index, "titleAtIndex");
}

std::optional<QString> RSSReader::dateAtIndex(unsigned index) const {
    return entryAt(m_mutex, m_state->dates, index, "dateAtIndex");
}

std::optional<QString> RSSReader::descriptionAtIndex(unsigned index) const {
    return entryAt(m_mutex, m_state->descriptions, index, "descriptionAtIndex");
}

std::optional<QString> RSSReader::linkAtIndex(unsigned index) const {
    return entryAt(m_mutex, m_state->links, index, "linkAtIndex");
}

QString RSSReader::dateFormatChange(const QString& date, int dateType) {
    return FeedDate::convert(date, dateType);
}

std::optional<QString> RSSReader::pulloutTextString(const QString& text) const {
    return FeedTextCleaner(msgList.load()).pulloutTextString(text);
}

std::optional<QString> RSSReader::removeHeadSpace(const QString& text) const {
    return FeedTextCleaner(msgList.load()).removeHeadSpace(text);
}

std::optional<QString> RSSReader::removeTailSpace(const QString& text) const {
    return FeedTextCleaner(msgList.load()).removeTailSpace(text);
}
