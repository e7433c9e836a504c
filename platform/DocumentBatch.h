#pragma once

#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/DocumentFetcher.h"

// Fetches many documents at once on a thread of its own, with one libcurl multi handle, so that
// a read of many feeds lasts about as long as its slowest fetch. Each transfer keeps every limit
// of DocumentFetcher and is judged by its rules. Transfers start in request order, at most
// maxTransfers at once and maxPerHost connections to one host and port. A host that answers over
// HTTP/2 carries many transfers as streams of one connection, so it is given up to maxTransfers
// at once; until it is known to, it gets maxPerHost. take() hands the results out in any
// order, waiting for the one asked for. While the documents not yet taken hold maxHeldBytes or
// more, the batch fetches only what is waited for. A stop requested on the batch's stop token (or
// abort()) ends every transfer at once; what was not fetched is then answered with a failure.
// Destroying the batch abandons what still runs.
class DocumentBatch {
public:
    struct Limits {
        int maxTransfers = 8;
        int maxPerHost = 2;
        // Documents fetched but not yet taken; beyond this the batch starts only the one a
        // take() waits for.
        qint64 maxHeldBytes = 64 * 1024 * 1024;
    };

    explicit DocumentBatch(QList<FetchRequest> requests);
    DocumentBatch(QList<FetchRequest> requests, Limits limits, std::stop_token stop = {});
    ~DocumentBatch();
    DocumentBatch(const DocumentBatch&) = delete;
    DocumentBatch& operator=(const DocumentBatch&) = delete;

    qsizetype size() const { return m_requests.size(); }
    const FetchRequest& request(qsizetype index) const { return m_requests.at(index); }

    // Waits until request index has ended and answers what DocumentFetcher::fetch would have;
    // a document is handed out once, a second take answers a failure.
    std::optional<FetchedDocument> take(qsizetype index, DocumentError* error = nullptr);

    // Ends every transfer now; a take() waiting or to come answers a failure. Any thread.
    void abort();

    // The most transfers that ran at the same time so far, and the connections the ended
    // transfers opened (tests).
    int peakTransfers() const { return m_peak.load(); }
    int connectionsOpened() const { return m_connections.load(); }

private:
    struct Slot {
        bool done = false;
        bool taken = false;
        std::optional<FetchedDocument> document;
        DocumentError error;
    };

    void run();
    void finishSlot(qsizetype index, std::optional<FetchedDocument> document, const DocumentError& error);

    const QList<FetchRequest> m_requests;
    const Limits m_limits;
    const DocumentFetcher::Limits m_fetchLimits;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slot> m_slots;
    qint64 m_heldBytes = 0;
    qsizetype m_waitingFor = -1;  // the request a take() waits for

    std::atomic<bool> m_cancel{false};
    void* m_multi = nullptr;  // the CURLM*; only the batch's thread drives it, others may wake it
    std::atomic<int> m_peak{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};
