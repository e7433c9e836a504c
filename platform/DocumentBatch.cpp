/*
 * Fetches a list of documents in parallel on one worker thread and hands them out by request
 * index. The worker drives all transfers through a single curl multi handle and puts each outcome
 * in its slot; take() blocks until the wanted slot is done, then moves the document out. Bytes
 * finished but not yet taken are counted under the mutex, and while they reach the limit only the
 * document a reader waits for may start. Other threads reach the worker through shared fields
 * followed by a wakeup of the multi handle.
 */
#include "platform/DocumentBatch.h"

#include <curl/curl.h>

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <list>
#include <utility>

#include "platform/CurlTransfer.h"

namespace {

// libcurl counts a host by name and port; so does the per-host limit here.
QString hostOf(const QString& address) {
    const QUrl url(address.trimmed());
    return url.scheme().toLower() + QLatin1Char('/') + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(-1));
}

DocumentError curlError(CURLcode code, const QString& message) {
    return DocumentError{code, QStringLiteral("libcurl"), message};
}

}  // namespace

DocumentBatch::DocumentBatch(QList<FetchRequest> requests) : DocumentBatch(std::move(requests), Limits{}) {}

// Both transfer limits are raised to at least 1, because run() relies on an idle host always
// having room for one transfer. The slots get their final size before the worker starts, so
// references into them stay valid.
DocumentBatch::DocumentBatch(QList<FetchRequest> requests, Limits limits, std::stop_token stop)
    : m_requests(std::move(requests)),
      m_limits{std::max(1, limits.maxTransfers), std::max(1, limits.maxPerHost), limits.maxHeldBytes},
      m_fetchLimits(DocumentFetcher::limits()),
      m_slots(static_cast<size_t>(m_requests.size())) {
    DocumentFetcher::initialize();
    m_multi = curl_multi_init();
    if (!m_multi) {
        // Without a multi handle no worker runs, so every slot is finished here; otherwise take()
        // would wait forever.
        for (qsizetype i = 0; i < m_requests.size(); ++i)
            finishSlot(i, std::nullopt,
                       curlError(CURLE_FAILED_INIT, QStringLiteral("cannot create a curl multi handle")));
        return;
    }
    m_thread = std::thread([this] { run(); });
    if (stop.stop_possible())
        m_onStop.emplace(std::move(stop), [this] { abort(); });
}

DocumentBatch::~DocumentBatch() {
    // Destroying the stop callback waits for one that is running on another thread, so abort()
    // cannot use the multi handle after its cleanup. The worker is joined before that cleanup
    // because it still removes its transfers from the handle.
    m_onStop.reset();
    abort();
    if (m_thread.joinable())
        m_thread.join();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void DocumentBatch::abort() {
    // The flag is set before the wakeup, so a worker roused from its poll finds it.
    m_cancel = true;
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void DocumentBatch::finishSlot(qsizetype index, std::optional<FetchedDocument> document,
                               const DocumentError& error) {
    {
        std::lock_guard lock(m_mutex);
        Slot& slot = m_slots[static_cast<size_t>(index)];
        slot.done = true;
        if (document)
            m_heldBytes += document->body.size();
        slot.document = std::move(document);
        slot.error = error;
    }
    m_changed.notify_all();
}

std::optional<FetchedDocument> DocumentBatch::take(qsizetype index, DocumentError* error) {
    if (index < 0 || index >= m_requests.size()) {
        if (error)
            *error = DocumentError{-1, QStringLiteral("OrvantaRSS"),
                                   QStringLiteral("no such request in the batch")};
        return std::nullopt;
    }
    std::unique_lock lock(m_mutex);
    Slot& slot = m_slots[static_cast<size_t>(index)];
    if (!slot.done) {
        // Set under the mutex that the worker locks to read it; the wait then releases the mutex
        // so that finishSlot() can get in.
        m_waitingFor = index;
        if (m_multi)
            curl_multi_wakeup(m_multi);  // it may be held back for want of room
        m_changed.wait(lock, [&slot] { return slot.done; });
        m_waitingFor = -1;
    }
    if (slot.taken) {
        if (error)
            *error = DocumentError{-1, QStringLiteral("OrvantaRSS"),
                                   QStringLiteral("the document was handed out already")};
        return std::nullopt;
    }
    // A failure is handed out once too: the first call gets the slot's own error, a second one the
    // "handed out already" error.
    slot.taken = true;
    if (!slot.document) {
        if (error)
            *error = slot.error;
        return std::nullopt;
    }
    m_heldBytes -= slot.document->body.size();
    std::optional<FetchedDocument> document = std::exchange(slot.document, std::nullopt);
    lock.unlock();
    if (m_multi)
        curl_multi_wakeup(m_multi);  // there may be room for more transfers now
    return document;
}

void DocumentBatch::run() {
    // The limits are kept here rather than by libcurl's own, which would queue a transfer inside
    // the handle with its time-outs already running.
    CURLM* multi = m_multi;
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(m_limits.maxPerHost));

    struct Active {
        CURL* easy;
        std::unique_ptr<CurlTransfer> transfer;
        qsizetype index;
        QString host;
    };
    std::list<Active> active;
    QHash<QString, int> perHost;
    QSet<QString> multiplexed;  // hosts that answered over HTTP/2
    auto learn = [&](const Active& a) {
        long version = 0;
        if (curl_easy_getinfo(a.easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
            version == CURL_HTTP_VERSION_2_0)
            multiplexed.insert(a.host);
    };
    // A host known to speak HTTP/2 carries many transfers on one connection, so only the total
    // limit binds it. With maxPerHost 2 and maxTransfers 8, it may go from 2 transfers to 8.
    auto hostRoom = [&](const QString& host) {
        return multiplexed.contains(host) ? m_limits.maxTransfers : m_limits.maxPerHost;
    };
    std::list<qsizetype> pending;
    QList<QString> hosts;
    hosts.reserve(m_requests.size());
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        pending.push_back(i);
        hosts.append(hostOf(m_requests.at(i).address));
    }

    auto start = [&](qsizetype index) {
        if (std::optional<DocumentError> refused = DocumentFetcher::refusal(m_requests.at(index).address)) {
            finishSlot(index, std::nullopt, *refused);
            return;
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            finishSlot(index, std::nullopt,
                       curlError(CURLE_FAILED_INIT, QStringLiteral("cannot create a curl handle")));
            return;
        }
        auto transfer = std::make_unique<CurlTransfer>(m_requests.at(index), m_fetchLimits);
        transfer->setUp(easy);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            DocumentError error;
            transfer->finish(CURLE_FAILED_INIT, &error);
            curl_easy_cleanup(easy);
            finishSlot(index, std::nullopt,
                       curlError(CURLE_FAILED_INIT, QStringLiteral("cannot start the transfer")));
            return;
        }
        // Counted only once the multi handle has accepted the transfer, so perHost and active stay
        // in step; the early returns above finish the slot and leave both untouched.
        perHost[hosts.at(index)] += 1;
        active.push_back(Active{easy, std::move(transfer), index, hosts.at(index)});
        m_peak = std::max(m_peak.load(), static_cast<int>(active.size()));
    };

    while (!m_cancel) {
        bool room = true;
        qsizetype wanted = -1;
        {
            std::lock_guard lock(m_mutex);
            // The limit holds back new starts, not running transfers: with a limit of 10 bytes and
            // 9 held there is still room, and whatever starts then may carry the total past 10.
            room = m_heldBytes < m_limits.maxHeldBytes;
            wanted = m_waitingFor;
        }
        // In request order: the first feeds are the first a reader waits for. Without room only
        // the one a reader waits for starts.
        for (auto it = pending.begin();
             it != pending.end() && active.size() < size_t(m_limits.maxTransfers);) {
            if ((!room && *it != wanted) || perHost.value(hosts.at(*it)) >= hostRoom(hosts.at(*it))) {
                ++it;
                continue;
            }
            const qsizetype index = *it;
            it = pending.erase(it);
            start(index);
        }
        // With room and nothing active, the loop above has started or refused every pending
        // request, so the work is done. Without room, requests may remain and the worker has to
        // stay.
        if (active.empty() && (room || pending.empty()))
            break;
        if (active.empty()) {
            // Held back: sleep until a take() makes room or asks for a document.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            continue;
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        // The version is known once the answer's headers are in, long before its end.
        for (const Active& a : active)
            if (!multiplexed.contains(a.host))
                learn(a);
        bool ended = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto it =
                std::find_if(active.begin(), active.end(),
                             [easy = message->easy_handle](const Active& a) { return a.easy == easy; });
            if (it == active.end())
                continue;
            learn(*it);
            long connections = 0;
            // Counts new connections only: three documents fetched over one reused connection
            // report 1, 0 and 0.
            if (curl_easy_getinfo(it->easy, CURLINFO_NUM_CONNECTS, &connections) == CURLE_OK)
                m_connections += static_cast<int>(connections);
            DocumentError error;
            // The result is read before the handle is removed, since libcurl's message does not
            // survive the removal. The easy handle is cleaned up before the erase destroys the
            // transfer it was set up with.
            std::optional<FetchedDocument> document = it->transfer->finish(message->data.result, &error);
            curl_multi_remove_handle(multi, it->easy);
            curl_easy_cleanup(it->easy);
            perHost[it->host] -= 1;
            // Copied out because the erase ends the life of the element.
            const qsizetype index = it->index;
            active.erase(it);
            finishSlot(index, std::move(document), error);
            ended = true;
        }
        // After a finished transfer the wait is skipped, so the freed place is filled at once.
        if (!ended && !active.empty())
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    // Reached with work left only after abort(). Every unfinished slot still gets an error, which
    // releases a take() that is blocked on it.
    for (Active& a : active) {
        curl_multi_remove_handle(multi, a.easy);
        curl_easy_cleanup(a.easy);
        finishSlot(a.index, std::nullopt,
                   curlError(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("the read was stopped")));
    }
    for (const qsizetype index : pending)
        finishSlot(index, std::nullopt,
                   curlError(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("the read was stopped")));
}
