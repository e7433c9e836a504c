#include "feeds/RSSReader.h"

#include <algorithm>
#include <array>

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

// A child of each item that carries its date, and how the date is written.
struct ItemDate {
    const char* name;
    const char* prefix;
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
    std::initializer_list<ChannelDate> channelDates;
    const char* description;
    const char* link;
    const char* linkAttribute;  // none: the link element's text
};

const FormatQueries* queriesFor(FeedFormat format) {
    static const FormatQueries rss10{"/rdf:RDF/item",
                                     "title",
                                     {{"date", "dc", 1}},
                                     false,
                                     {{"/rdf:RDF/channel/dc:date", 1}},
                                     "description",
                                     "link",
                                     nullptr};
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

std::optional<FetchedDocument> fetchItself(const FetchRequest& request, DocumentError* error) {
    return DocumentFetcher::fetch(request, error);
}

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
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

QString describe(const DocumentError& error) {
    return QStringLiteral("%1 error %2: %3").arg(error.domain).arg(error.code).arg(error.message);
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
        document = parseFetched(*fetched, address, &error);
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
            return oneLine(nodes->first().stringValue());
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
    const ReadResult result = readWithSource(source);
    m_lastResult.store(result);
    return result;
}

std::optional<ReadResult> RSSReader::lastResult() const {
    const int result = m_lastResult.load();
    return result < 0 ? std::nullopt : std::optional<ReadResult>(ReadResult(result));
}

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
        fetched ? parseFetched(*fetched, address, &error) : std::optional<XmlDocument>();
    if (!document) {
        SystemLog::write(QStringLiteral("RSS read error.(%1)").arg(address));
        SystemLog::write(QStringLiteral("RSSReader::readHeadlines: %1").arg(describe(error)));
        return ReadFetchError;
    }
    return finishRead(*document, address, &*fetched);
}

ReadResult RSSReader::readHeadlinesFromDocument(const XmlDocument& document) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_state->validate)
            return ReadDisabled;
        m_state->status = -1;
    }
    return finishRead(document, QString(), nullptr);
}

ReadResult RSSReader::finishRead(const XmlDocument& document, const QString& address,
                                 const FetchedDocument* fetched) {
    Lists lists;
    const ReadResult result = extract(document, format(), lists);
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
    if (fetched && m_state->address == address) {
        m_state->etag = fetched->etag;
        m_state->lastModified = fetched->lastModified;
    }
    return ReadOK;
}

// Every list is built per title, from the item element that holds the title, so an item that
// lacks a date, description or link never takes a neighbour's. The child steps are resolved once
// and each item's children are visited once: on a large feed the walk over the tree, not the
// comparisons, is what costs.
ReadResult RSSReader::extract(const XmlDocument& document, FeedFormat format, Lists& lists) const {
    const FormatQueries* queries = queriesFor(format);
    const std::optional<QList<XmlNode>> items =
        queries ? document.query(QString::fromLatin1(queries->items)) : std::nullopt;
    if (!items || items->isEmpty()) {
        SystemLog::write(QStringLiteral("Headline get error."));
        return ReadHeadlineError;
    }
    const XmlStep titleStep = document.step(queries->title);
    const XmlStep descriptionStep = document.step(queries->description);
    const XmlStep linkStep = document.step(queries->link);
    std::vector<std::pair<XmlStep, int>> dateSteps;
    for (const ItemDate& d : queries->itemDates)
        dateSteps.emplace_back(document.step(d.name, d.prefix), d.type);
    const bool atom = queries->linkAttribute != nullptr;
    const QString linkAttribute = atom ? QLatin1String(queries->linkAttribute) : QString();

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
                titled.emplace_back(i, child);
                continue;
            }
            bool isDate = false;
            for (size_t q = 0; q < dateSteps.size() && !isDate; ++q)
                if (p.dates[q].isNull() && document.matches(child, dateSteps[q].first)) {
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
                } else if (p.link.isNull() && child.attribute(linkAttribute)) {
                    // An Atom entry's link: its rel="alternate" one (no rel means alternate),
                    // else its first one.
                    const std::optional<QString> rel = child.attribute(QStringLiteral("rel"));
                    if (!rel || rel->trimmed().isEmpty() || rel->trimmed() == QLatin1String("alternate"))
                        p.link = child;
                    else if (firstLink.isNull())
                        firstLink = child;
                }
            }
        }
        if (p.link.isNull())
            p.link = firstLink;
    }
    if (titled.empty()) {
        SystemLog::write(QStringLiteral("Headline get error."));
        return ReadHeadlineError;
    }
    lists.titles.reserve(static_cast<qsizetype>(titled.size()));
    for (const auto& [item, title] : titled)
        lists.titles.append(oneLine(title.stringValue()));

    // Dates: the first per-item step that any item has decides for all (Atom: per entry, its
    // first of published and updated). A prefix the document never declares (an RSS 1.0 feed
    // without dc) finds nothing. With no item dates, one channel date stands for every item.
    qsizetype chosen = -1;
    for (qsizetype q = 0; q < static_cast<qsizetype>(dateSteps.size()) && chosen < 0; ++q)
        if (std::any_of(parts.begin(), parts.end(), [q](const ItemParts& p) { return !p.dates[q].isNull(); }))
            chosen = q;
    QString fallbackDate;
    if (chosen < 0) {
        for (const ChannelDate& d : queries->channelDates) {
            const auto nodes = document.query(QString::fromLatin1(d.path));
            if (nodes && !nodes->isEmpty()) {
                fallbackDate = dateFormatChange(nodes->first().stringValue(), d.type);
                break;
            }
        }
    }
    lists.dates.reserve(static_cast<qsizetype>(titled.size()));
    for (const auto& [item, title] : titled) {
        QString date = fallbackDate;
        const ItemParts& p = parts[item];
        for (qsizetype q = chosen; q >= 0 && q < static_cast<qsizetype>(dateSteps.size()); ++q) {
            if (!p.dates[q].isNull()) {
                date = dateFormatChange(p.dates[q].stringValue(), dateSteps[q].second);
                break;
            }
            if (!queries->datePerItem)
                break;
        }
        lists.dates.append(date);
    }

    // Descriptions and links, once per item even when an item holds two titles. The description
    // child is a "description" or a "summary", so isExistSummary holds whenever it is found.
    lists.descriptions.reserve(static_cast<qsizetype>(titled.size()));
    lists.links.reserve(static_cast<qsizetype>(titled.size()));
    size_t previous = parts.size();
    QString description, link;
    for (const auto& [item, title] : titled) {
        if (item != previous) {
            previous = item;
            const ItemParts& p = parts[item];
            description = p.description.isNull()
                              ? QString()
                              : pulloutTextString(p.description.stringValue()).value_or(QString());
            if (p.link.isNull())
                link.clear();
            else
                link = oneLine(atom ? p.link.attribute(linkAttribute).value_or(QString())
                                    : p.link.stringValue());
        }
        lists.descriptions.append(description);
        lists.links.append(link);
    }
    return ReadOK;
}

bool RSSReader::isExistSummary(const XmlDocument& document, const XmlNode& item) {
    return !document.firstChildElement(item, "description").isNull() ||
           !document.firstChildElement(item, "summary").isNull();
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
