#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

// Serves the bundled sample feeds over HTTP on 127.0.0.1 only, from a thread of its own, so a read
// that blocks the main thread still gets its answers. Files are read once at start; a request
// for any other path, or any method but GET and HEAD, is refused. Every answer closes its
// connection.
class SampleFeedServer {
public:
    SampleFeedServer();
    ~SampleFeedServer();  // stop()
    SampleFeedServer(const SampleFeedServer&) = delete;
    SampleFeedServer& operator=(const SampleFeedServer&) = delete;

    // Every *.xml file of folder, under "/<file name>". False, with errorString(), when the folder
    // holds none or no loopback port could be had.
    bool start(const QString& folder);
    void stop();

    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // The served addresses, in file-name order.
    QStringList urls() const;
    // Requests answered with a feed.
    int hits() const;

    // The answer to one request's head (request line and headers); pure, for the thread and tests.
    QByteArray answer(const QByteArray& requestHead);

private:
    class Thread;

    QMap<QString, QByteArray> m_files;  // path -> body; fixed once started
    quint16 m_port = 0;
    QString m_error;
    mutable std::mutex m_mutex;  // guards m_hits
    int m_hits = 0;
    std::unique_ptr<Thread> m_thread;
};
