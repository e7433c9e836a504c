/*
 * Routes a request by path and method to a handler that checks the JSON body, acts on the
 * application's objects and answers in JSON. Handlers that change something refuse first and act
 * afterwards, so a refused request leaves the feeds, the settings and the push count as they were.
 * Feed changes go through the same closing steps: renew the list, save it, then describe the
 * result. Logbook lines take another path: they arrive by signal, are kept in a bounded list for
 * later readers and are passed on to live listeners.
 */
#include "web/WebApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include "app/AppObjects.h"
#include "board/MarquoSystem.h"
#include "core/ReadResult.h"
#include "feeds/RSSReader.h"
#include "feeds/WebAddress.h"
#include "platform/SystemLog.h"

namespace {

WebApi::Answer json(const QJsonObject& object, int status = 200) {
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// A body member that must be of one type when present.
bool hasWrongType(const QJsonObject& body, const QString& key, QJsonValue::Type type) {
    // An absent member passes, so the caller's default applies; an explicit null is present with
    // type Null and is refused.
    return body.contains(key) && body.value(key).type() != type;
}

// Six digits at most, so toInt() cannot overflow; a longer number does not match and ends in the
// 404 for unknown paths.
const QString positionPattern = QStringLiteral("^/api/feeds/(\\d{1,6})$");

}  // namespace

WebApi::WebApi(AppObjects& objects, QObject* parent) : QObject(parent), m_objects(objects) {
    // Lines come on any thread; the list is the main thread's.
    connect(&objects.setup().logbook(), &Logbook::lineWritten, this, &WebApi::takeLogLine,
            Qt::QueuedConnection);
}

WebApi::Answer WebApi::error(int status, const QString& sentence) {
    return json(QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("error"), sentence}}, status);
}

// Strips one trailing newline and keeps the newest logbookLines lines, the oldest going first.
// What is stored and what is emitted is the same text, so a viewer that loads the logbook and then
// follows the signal sees lines in one form.
void WebApi::takeLogLine(const QString& line) {
    const QString text = line.endsWith(u'\n') ? line.chopped(1) : line;
    m_logbook.push_back(text);
    while (m_logbook.size() > std::size_t(logbookLines))
        m_logbook.pop_front();
    emit logLine(text);
}

QJsonArray WebApi::logbook() const {
    QJsonArray lines;
    for (const QString& line : m_logbook)
        lines.append(line);
    return lines;
}

// Paths are compared exactly, so "/api/feeds/" with a trailing slash is a 404. A known path with
// the wrong method gives 405 instead, which tells the client that only the method was wrong. HEAD
// is handled as GET here and builds the full answer.
WebApi::Answer WebApi::handle(const Request& request) {
    const QString& path = request.path;
    const QByteArray& method = request.method;
    const bool get = method == "GET" || method == "HEAD";
    if (path == QLatin1String("/api/state"))
        return get ? state() : error(405, QStringLiteral("Only GET reads the state."));
    if (path == QLatin1String("/api/messages")) {
        if (get)
            return messages();
        return method == "POST" ? pushMessage(request) : error(405, QStringLiteral("GET or POST."));
    }
    if (path == QLatin1String("/api/logbook"))
        return get ? json(QJsonObject{{QStringLiteral("lines"), logbook()}})
                   : error(405, QStringLiteral("Only GET reads the logbook."));
    if (path == QLatin1String("/api/display"))
        return method == "POST" ? display(request)
                                : error(405, QStringLiteral("Only POST steers the display."));
    if (path == QLatin1String("/api/read"))
        return method == "POST" ? read() : error(405, QStringLiteral("Only POST starts a read."));
    if (path == QLatin1String("/api/feeds")) {
        if (get)
            return feeds();
        return method == "POST" ? addFeed(request) : error(405, QStringLiteral("GET or POST."));
    }
    // Static, so the pattern is compiled once and not for each request.
    static const QRegularExpression feedPath(positionPattern);
    if (const QRegularExpressionMatch match = feedPath.match(path); match.hasMatch()) {
        const int index = match.captured(1).toInt();
        if (get)
            return feed(index);
        if (method == "PUT")
            return editFeed(index, request);
        if (method == "DELETE")
            return deleteFeed(index);
        return error(405, QStringLiteral("GET, PUT or DELETE."));
    }
    return error(404, QStringLiteral("There is no %1 in the API.").arg(path));
}

// Builds the snapshot that state(), messages() and display() answer from. One word sums up the
// run, and the order of the tests sets which condition wins: reading, then stopped, then a missing
// board. A stopped display without a board says "stopped", and the separate "board" member still
// tells that the board is missing.
QJsonObject WebApi::stateObject() const {
    MarquoRSS& control = m_objects.controller();
    MessageList& list = m_objects.messageList();
    Setup& setup = m_objects.setup();
    const bool boardMissing = !setup.ledSystem();
    const bool reading = control.isReading();
    const bool running = control.isRunning();
    QString state = QStringLiteral("showing");
    if (reading)
        state = QStringLiteral("reading");
    else if (!running)
        state = QStringLiteral("stopped");
    else if (boardMissing)
        state = QStringLiteral("board missing");

    QString headline, site;
    const MessageList::ListPtr messages = list.msgList();
    const int index = list.messageIndex();
    // An empty position means that no list message is up. It is forced empty while stopped, and it
    // then also blanks the headline and turns the reported index into -1, even if the list still
    // holds a valid index.
    const QString position = running ? list.presentMsgText() : QString();
    if (messages && index >= 0 && index < messages->size() && !position.isEmpty()) {
        headline = messages->at(index).headline;
        site = messages->at(index).rssName.value_or(QString());
    }
    QJsonArray pushes;
    for (const PushedMessages::Entry& entry : list.pushedMessages().entries()) {
        // A pushed message on the board is what shows now.
        if (entry.state == PushedMessages::State::Showing && running) {
            headline = entry.text;
            site.clear();
        }
        // "until" is added only for an entry that has one, so clients must treat it as optional.
        QJsonObject push{{QStringLiteral("id"), entry.id},
                         {QStringLiteral("text"), entry.text},
                         {QStringLiteral("times"), entry.times},
                         {QStringLiteral("shown"), entry.shown},
                         {QStringLiteral("state"), PushedMessages::stateName(entry.state)}};
        if (entry.until)
            push.insert(QStringLiteral("until"), entry.until->toString(Qt::ISODate));
        pushes.append(push);
    }
    return QJsonObject{{QStringLiteral("state"), state},
                       {QStringLiteral("running"), running},
                       {QStringLiteral("reading"), reading},
                       {QStringLiteral("board"), !boardMissing},
                       {QStringLiteral("headline"), headline},
                       {QStringLiteral("site"), site},
                       {QStringLiteral("position"), position},
                       {QStringLiteral("index"), position.isEmpty() ? -1 : index},
                       {QStringLiteral("count"), list.messageCount()},
                       {QStringLiteral("speed"), setup.scrollSpeed()},
                       {QStringLiteral("brightness"), setup.brightness()},
                       {QStringLiteral("modules"), setup.moduleCount()},
                       {QStringLiteral("pushes"), pushes}};
}

WebApi::Answer WebApi::state() const {
    return json(stateObject());
}

// A list that does not exist yet gives an empty "messages" array, not an error. The pushes are
// taken from stateObject(), so both answers describe them in the same shape.
WebApi::Answer WebApi::messages() const {
    QJsonArray rows;
    const MessageList::ListPtr messages = m_objects.messageList().msgList();
    if (messages) {
        for (qsizetype i = 0; i < messages->size(); ++i) {
            const Message& message = messages->at(i);
            rows.append(QJsonObject{{QStringLiteral("index"), int(i)},
                                    {QStringLiteral("headline"), message.headline},
                                    {QStringLiteral("site"), message.rssName.value_or(QString())},
                                    {QStringLiteral("date"), message.date.value_or(QString())},
                                    {QStringLiteral("new"), message.marked()}});
        }
    }
    return json(QJsonObject{{QStringLiteral("messages"), rows},
                            {QStringLiteral("pushes"), stateObject().value(QStringLiteral("pushes"))}});
}

// Checks run from cheap to costly: the body's types, the date, the minute's allowance, and last
// the message list, which may refuse with its own sentence. Nothing is queued before that last
// step.
WebApi::Answer WebApi::pushMessage(const Request& request) {
    const QJsonObject& body = request.body;
    if (!body.value(QStringLiteral("text")).isString())
        return error(400, QStringLiteral("A push needs \"text\", a string."));
    if (hasWrongType(body, QStringLiteral("times"), QJsonValue::Double))
        return error(400, QStringLiteral("\"times\" is a number from 1 to 10."));
    if (hasWrongType(body, QStringLiteral("until"), QJsonValue::String))
        return error(400, QStringLiteral("\"until\" is a date and time such as 2027-01-02T18:00:00+09:00."));
    // A missing "times" counts as 1. A fraction fails the round trip through int: 2.5 becomes 2,
    // and 2 is not 2.5.
    const double times = body.value(QStringLiteral("times")).toDouble(1);
    if (times != double(int(times)))
        return error(400, QStringLiteral("\"times\" is a whole number from 1 to 10."));
    std::optional<QDateTime> until;
    if (body.contains(QStringLiteral("until"))) {
        const QDateTime parsed =
            QDateTime::fromString(body.value(QStringLiteral("until")).toString(), Qt::ISODate);
        if (!parsed.isValid())
            return error(400,
                         QStringLiteral("\"until\" is a date and time such as 2027-01-02T18:00:00+09:00."));
        // Held in UTC whatever offset the client wrote: 18:00 at +09:00 becomes 09:00 UTC.
        until = parsed.toUTC();
    }

    // Ten a minute: a script gone wild cannot take the board from the rotation.
    const Clock::SteadyTime now = Clock::steadyNow();
    // A sliding window: times are added in order, so the oldest is in front and the loop can stop
    // at the first one younger than a minute. With ten pushes accepted between 0 s and 9 s, the
    // next is refused until 60 s, when the first leaves the window. The steady clock keeps this
    // right when the wall clock is set.
    while (!m_pushTimes.empty() && now - m_pushTimes.front() >= std::chrono::minutes(1))
        m_pushTimes.pop_front();
    if (m_pushTimes.size() >= std::size_t(pushesPerMinute))
        return error(429,
                     QStringLiteral("At most %1 pushes a minute; try again shortly.").arg(pushesPerMinute));

    QString refusal;
    const std::optional<PushedMessages::Entry> entry = m_objects.messageList().pushMessage(
        body.value(QStringLiteral("text")).toString(), int(times), until, &refusal);
    if (!entry)
        return error(400, refusal);
    // Recorded only after the list took the message, so refused texts do not use up the minute's
    // allowance.
    m_pushTimes.push_back(now);
    QJsonObject answer{{QStringLiteral("id"), entry->id},
                       {QStringLiteral("text"), entry->text},
                       {QStringLiteral("times"), entry->times},
                       {QStringLiteral("state"), PushedMessages::stateName(entry->state)}};
    if (!m_objects.controller().isRunning())
        answer.insert(QStringLiteral("note"),
                      QStringLiteral("The display is stopped: it shows once started."));
    // 202, not 200: the message is accepted, but showing it comes later, or only once the display
    // is started.
    return json(answer, 202);
}

// Describes one feed as it stands now. An index without a reader gives an empty object, which
// feed() turns into its 404; a real feed is never empty, since its members are inserted
// unconditionally.
QJsonObject WebApi::feedObject(int index) const {
    const std::shared_ptr<RSSReader> reader = m_objects.rssList().feedAtIndex(index);
    if (!reader)
        return {};
    QJsonObject feed{{QStringLiteral("index"), index},
                     {QStringLiteral("address"), reader->address()},
                     {QStringLiteral("name"), reader->name().value_or(QString())},
                     {QStringLiteral("enabled"), reader->validate()},
                     {QStringLiteral("status"), reader->statusString()},
                     {QStringLiteral("count"), reader->count()},
                     {QStringLiteral("date"), reader->date().value_or(QString())}};
    // A feed without a result yet gets a null "result" and a reason in words, so both keys are
    // present either way and null stays distinct from any numeric result.
    if (const std::optional<ReadResult> result = reader->lastResult()) {
        feed.insert(QStringLiteral("result"), int(*result));
        feed.insert(QStringLiteral("reason"), QString::fromLatin1(readResultText(*result)));
    } else {
        feed.insert(QStringLiteral("result"), QJsonValue::Null);
        feed.insert(QStringLiteral("reason"), QStringLiteral("not read yet"));
    }
    return feed;
}

void WebApi::saveFeeds() {
    // The answer says the change is made: it is on disk before the answer goes.
    m_objects.rssList().saveSiteAddresses();
    if (!m_objects.store().flush())
        SystemLog::write(QStringLiteral("WebApi::saveFeeds: the feed list could not be written now"));
}

WebApi::Answer WebApi::feeds() const {
    QJsonArray rows;
    for (int i = 0; i < m_objects.rssList().feedCount(); ++i)
        rows.append(feedObject(i));
    return json(QJsonObject{{QStringLiteral("feeds"), rows}});
}

WebApi::Answer WebApi::feed(int index) const {
    const QJsonObject object = feedObject(index);
    return object.isEmpty() ? error(404, QStringLiteral("There is no feed %1.").arg(index)) : json(object);
}

// Returns the sentence to refuse with, or an empty string when the address may be used; callers
// test for emptiness. The length and control character checks come before the scheme, so they hold
// for file: addresses as well.
QString WebApi::addressRefusal(const QString& address, bool loopbackClient) {
    if (address.trimmed().isEmpty())
        return QStringLiteral("A feed needs an address.");
    if (address.size() > 2048)
        return QStringLiteral("The address is longer than 2048 characters.");
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The address holds a control character.");
    }
    // Tested before the web address check, which is where the accepted schemes are http, https and
    // feed. A client on this computer gets the empty answer here and skips that check.
    if (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return loopbackClient ? QString()
                              : QStringLiteral("A file: address may be added only on this computer.");
    if (!WebAddress::isWebAddressString(address))
        return QStringLiteral("The address must begin with http://, https:// or feed://.");
    return {};
}

WebApi::Answer WebApi::addFeed(const Request& request) {
    const QJsonObject& body = request.body;
    if (!body.value(QStringLiteral("address")).isString())
        return error(400, QStringLiteral("A feed needs \"address\", a string."));
    if (hasWrongType(body, QStringLiteral("enabled"), QJsonValue::Bool))
        return error(400, QStringLiteral("\"enabled\" is true or false."));
    RSSList& list = m_objects.rssList();
    // A temporary reader stands for a timer's feed, not for the user's own list, so adding,
    // editing and deleting are all refused with 409 while it is there.
    if (list.hasTempReader())
        return error(409, QStringLiteral("A timer's feed is shown now; edit the list when it has ended."));
    const QString address = body.value(QStringLiteral("address")).toString();
    if (const QString refusal = addressRefusal(address, request.loopbackClient); !refusal.isEmpty())
        return error(400, refusal);
    // The present count is the index just past the end, so the new feed is appended. The same
    // index then finds the reader again, both to set "enabled" and to build the answer.
    const int index = list.feedCount();
    list.createReaderWithAddress(address, index, RSSList::AddMode);
    if (const std::shared_ptr<RSSReader> reader = list.feedAtIndex(index);
        reader && body.contains(QStringLiteral("enabled")))
        reader->setValidate(body.value(QStringLiteral("enabled")).toBool());
    list.renewRSSList();
    saveFeeds();
    return json(feedObject(index), 201);
}

// A partial update: members left out of the body keep their values. Both types are checked before
// anything is touched, so a bad "enabled" cannot follow an address that was already changed.
WebApi::Answer WebApi::editFeed(int index, const Request& request) {
    const QJsonObject& body = request.body;
    if (hasWrongType(body, QStringLiteral("address"), QJsonValue::String))
        return error(400, QStringLiteral("\"address\" is a string."));
    if (hasWrongType(body, QStringLiteral("enabled"), QJsonValue::Bool))
        return error(400, QStringLiteral("\"enabled\" is true or false."));
    RSSList& list = m_objects.rssList();
    if (list.hasTempReader())
        return error(409, QStringLiteral("A timer's feed is shown now; edit the list when it has ended."));
    std::shared_ptr<RSSReader> reader = list.feedAtIndex(index);
    if (!reader)
        return error(404, QStringLiteral("There is no feed %1.").arg(index));
    if (body.contains(QStringLiteral("address"))) {
        const QString address = body.value(QStringLiteral("address")).toString();
        if (const QString refusal = addressRefusal(address, request.loopbackClient); !refusal.isEmpty())
            return error(400, refusal);
        // The same address again keeps the reader, and with it the last result and count; only a
        // different one makes a new reader.
        if (address != reader->address()) {
            // The flag is read from the old reader before it is replaced and set on the new one,
            // so changing an address does not switch a feed on or off. The pointer must be fetched
            // again, since the old one would still lead to the replaced reader. An "enabled" in
            // the body comes after this and wins.
            const bool enabled = reader->validate();
            list.createReaderWithAddress(address, index, RSSList::EditMode);
            reader = list.feedAtIndex(index);
            if (reader)
                reader->setValidate(enabled);
        }
    }
    if (reader && body.contains(QStringLiteral("enabled")))
        reader->setValidate(body.value(QStringLiteral("enabled")).toBool());
    list.renewRSSList();
    saveFeeds();
    return json(feedObject(index));
}

// Tells three refusals apart: a timer's feed is up (409), no such feed (404), and a feed the list
// declines to remove (409). The list is renewed and saved only after a removal that succeeded.
WebApi::Answer WebApi::deleteFeed(int index) {
    RSSList& list = m_objects.rssList();
    if (list.hasTempReader())
        return error(409, QStringLiteral("A timer's feed is shown now; edit the list when it has ended."));
    if (!list.feedAtIndex(index))
        return error(404, QStringLiteral("There is no feed %1.").arg(index));
    if (!list.removeRSSReaderAtIndex(index))
        return error(409, QStringLiteral("Feed %1 cannot be deleted now.").arg(index));
    list.renewRSSList();
    saveFeeds();
    return json(QJsonObject{{QStringLiteral("deleted"), index}});
}

// Every member is checked before the first setter runs, so {"speed": 5, "brightness": 99} is
// refused without changing the speed.
WebApi::Answer WebApi::display(const Request& request) {
    const QJsonObject& body = request.body;
    if (hasWrongType(body, QStringLiteral("run"), QJsonValue::Bool))
        return error(400, QStringLiteral("\"run\" is true or false."));
    Setup& setup = m_objects.setup();
    struct Range {
        const char* key;
        int min, max;
    };
    for (const Range& range : {Range{"speed", 0, 9}, Range{"brightness", 0, 10}}) {
        const QString key = QLatin1String(range.key);
        if (!body.contains(key))
            continue;
        const QJsonValue value = body.value(key);
        // toInt() gives 0 for a number that is not whole, so 3.5 is compared with 0 and refused.
        // The equality test must come along with the range test, since that 0 would pass as a
        // valid speed.
        if (!value.isDouble() || value.toDouble() != double(value.toInt()) || value.toInt() < range.min ||
            value.toInt() > range.max)
            return error(400, QStringLiteral("\"%1\" is a whole number from %2 to %3.")
                                  .arg(key)
                                  .arg(range.min)
                                  .arg(range.max));
    }
    if (!body.contains(QStringLiteral("run")) && !body.contains(QStringLiteral("speed")) &&
        !body.contains(QStringLiteral("brightness")))
        return error(400, QStringLiteral("Say \"run\", \"speed\" or \"brightness\"."));
    MarquoRSS& control = m_objects.controller();
    // Only "run" conflicts with a read; speed and brightness may be changed while one is going on.
    if (body.contains(QStringLiteral("run")) && control.isReading())
        return error(409, QStringLiteral("A read is running; the display follows it."));

    if (body.contains(QStringLiteral("speed")))
        setup.setScrollSpeed(body.value(QStringLiteral("speed")).toInt());
    if (body.contains(QStringLiteral("brightness")))
        setup.setBrightness(body.value(QStringLiteral("brightness")).toInt());
    // Comes after the settings, so a request that starts the display and sets its speed starts it
    // with the new speed in place.
    if (body.contains(QStringLiteral("run"))) {
        if (body.value(QStringLiteral("run")).toBool())
            control.actStartDisp(MarquoRSS::Sender::User);
        else
            control.actStopDisp(MarquoRSS::Sender::User);
    }
    return state();
}

WebApi::Answer WebApi::read() {
    MarquoRSS& control = m_objects.controller();
    if (control.isReading())
        return error(409, QStringLiteral("A read is running already."));
    // The read runs on the main thread, as the window's button does: answered first.
    QTimer::singleShot(0, &control, [&control] {
        // Asked again because another request or the window may have started a read between the
        // answer and this call.
        if (!control.isReading())
            control.actGetRSS(MarquoRSS::Sender::User);
    });
    return json(QJsonObject{{QStringLiteral("read"), QStringLiteral("started")}}, 202);
}
