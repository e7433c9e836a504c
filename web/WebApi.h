#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <deque>

#include "platform/Clock.h"

class AppObjects;

// The JSON API over the run's objects: every answer of /api/..., acting through the same calls
// the window's buttons and the preferences use, with the same refusals. Lives on the main
// thread; the server has checked the token, the origin and the body's size before a request
// gets here.
class WebApi : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;  // "GET", "POST", ...
        QString path;       // "/api/feeds/2"
        QJsonObject body;   // the parsed JSON body of a state-changing request
        bool loopbackClient = true;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    static constexpr int pushesPerMinute = 10;
    static constexpr int logbookLines = 200;

    explicit WebApi(AppObjects& objects, QObject* parent = nullptr);

    Answer handle(const Request& request);
    // The error answer: {"status": n, "error": sentence}.
    static Answer error(int status, const QString& sentence);

    QJsonObject stateObject() const;
    QJsonArray logbook() const;

signals:
    // A logbook line arrived (main thread), for the live viewers.
    void logLine(const QString& line);

private:
    Answer state() const;
    Answer messages() const;
    Answer pushMessage(const Request& request);
    Answer feeds() const;
    Answer feed(int index) const;
    Answer addFeed(const Request& request);
    Answer editFeed(int index, const Request& request);
    Answer deleteFeed(int index);
    Answer display(const Request& request);
    Answer read();
    // The address a client may add: the window's rules, plus no local file from afar.
    static QString addressRefusal(const QString& address, bool loopbackClient);
    QJsonObject feedObject(int index) const;
    void saveFeeds();
    void takeLogLine(const QString& line);

    AppObjects& m_objects;
    std::deque<Clock::SteadyTime> m_pushTimes;
    std::deque<QString> m_logbook;
};
