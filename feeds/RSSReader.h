#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/FeedFormat.h"
#include "core/MessageRecord.h"
#include "core/ReadResult.h"
#include "feeds/FeedItem.h"
#include "platform/DocumentFetcher.h"

class LogbookWriter;
class XmlDocument;
class XmlNode;

// One feed of the feed list: its address, switch, site name and dialect, and the items of its
// last successful read. Accessors are safe to call from another thread while a read runs:
// they see the old or the new set of lists and stamp, never a mix.
class RSSReader {
public:
    // init: enabled, status 0, format 0, nothing else.
    RSSReader();
    // initWithAddress:validate:name:format: fetches the feed (blocking) unless a non-empty name
    // and a format of 1 to 3 are given.
    RSSReader(const QString& address, bool validate, const std::optional<QString>& name, FeedFormat format);
    // initWithAddress:validate: and initWithAddress: always fetch.
    RSSReader(const QString& address, bool validate);
    explicit RSSReader(const QString& address);
    ~RSSReader();
    RSSReader(const RSSReader&) = delete;
    RSSReader& operator=(const RSSReader&) = delete;

    QString address() const;
    std::optional<QString> name() const;
    bool validate() const;
    FeedFormat format() const;
    int status() const;
    std::optional<QString> date() const;
    int count() const;
    QString statusString() const;
    // What the last read of this run answered; none before the first.
    std::optional<ReadResult> lastResult() const;

    void setAddress(const QString& address);
    void setName(const std::optional<QString>& name);
    void setValidate(bool validate);
    void setMessageList(LogbookWriter* msgList);

    // Where a read takes its document from: by default the reader fetches it itself; a whole
    // read of the feed list hands in what it fetched ahead for every feed at once.
    using DocumentSource = std::function<std::optional<FetchedDocument>(const FetchRequest&, DocumentError*)>;

    // What the next readHeadlines() asks for: the address, and the validators of the last
    // successful read of this run, so an unchanged feed costs the server a 304.
    FetchRequest fetchRequest() const;

    void setNameOnWeb();
    std::optional<QString> readName();
    std::optional<QString> readName(const DocumentSource& source);
    // The dialect recognition of readName on a document already parsed.
    std::optional<QString> readNameFromDocument(const XmlDocument& document);
    ReadResult readHeadlines();
    // A 304 answer counts as a successful read of the lists already held.
    ReadResult readHeadlines(const DocumentSource& source);
    // The steps of readHeadlines after the fetch, on a document already parsed.
    ReadResult readHeadlinesFromDocument(const XmlDocument& document);
    // setNameOnWeb and readHeadlines on one fetch and one parse of the document, with the log
    // lines of both on a failure (a tool that shows one feed at a time).
    ReadResult readNameAndHeadlines(const DocumentSource& source);

    std::optional<MessageRecord> headlineAtIndex(unsigned index) const;
    QList<MessageRecord> headlines() const;
    // The items of the last successful read, as they are held.
    QList<FeedItem> items() const;
    std::optional<QString> titleAtIndex(unsigned index) const;
    std::optional<QString> dateAtIndex(unsigned index) const;
    std::optional<QString> descriptionAtIndex(unsigned index) const;
    std::optional<QString> linkAtIndex(unsigned index) const;

    // dateType 1 ISO 8601 with zone (dc:date), 2 RFC 822 (pubDate), 3 RFC 3339 (Atom).
    static QString dateFormatChange(const QString& date, int dateType);

    std::optional<QString> pulloutTextString(const QString& text) const;
    std::optional<QString> removeHeadSpace(const QString& text) const;
    std::optional<QString> removeTailSpace(const QString& text) const;

    // True if the item element has a child element "description", else one named "summary".
    static bool isExistSummary(const XmlDocument& document, const XmlNode& item);

private:
    ReadResult readWithSource(const DocumentSource& source);
    std::atomic<int> m_lastResult{-1};
    struct State;  // defined in RSSReader.cpp

    void reportNameFetchError(const QString& address, const DocumentError& error) const;
    static std::optional<MessageRecord> recordAt(const State& state, unsigned index);
    std::optional<FeedItem> itemAtIndex(unsigned index, const char* accessor) const;
    // The steps after the fetch; with the fetched document, the validators it brought are kept.
    ReadResult finishRead(const XmlDocument& document, const QString& address,
                          const FetchedDocument* fetched);
    ReadResult extract(const XmlDocument& document, FeedFormat format, QList<FeedItem>& items) const;

    // Guards the state: accessors copy under it and a read swaps its new lists and stamp in
    // under it at once, so a reader on another thread sees the old or the new set.
    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
    std::atomic<LogbookWriter*> msgList{nullptr};
};
