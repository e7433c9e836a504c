#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <mutex>
#include <stop_token>

#include "app/AppObjects.h"
#include "messages/MessageList.h"

class DefaultsStore;

// A run without a window: the application's objects, started and quit in the application's order.
class HeadlessRunner {
public:
    explicit HeadlessRunner(DefaultsStore& store);
    // After start(): writes the quit line and closes the logbook.
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // ---- reading once ----
    // The start-up steps of a read, then the start line of the logbook.
    void start();
    // One readRSSPages; returns the new list, or null when stop cut the read short (the stored
    // messages are then as they were).
    MessageList::ListPtr readOnce(std::stop_token stop = {});

    // ---- the display ----
    // Every text that starts on the virtual LED is also written to this stream, one per line
    // (null: nowhere). On the board the board shows them.
    void setTextOutput(FILE* stream) { m_textOutput = stream; }
    // Skips the read and the display at start-up; the timers still run.
    void setNoAuto(bool noAuto) { m_noAuto = noAuto; }
    // run() serves the web page there too (empty: not).
    void setWebAddress(const QString& address) { m_webAddress = address; }
    // The controller's start-up without windows, then the read and the display at once; the
    // preferences look for a board that is missing or lost. Returns after that; the event loop
    // runs them.
    void launch();
    // The web page when asked for, launch(), then the event loop until SIGINT or SIGTERM (exit
    // code 0); then the quit sequence. A board that is lost is looked for again meanwhile. A web
    // page that cannot listen ends the run at once (1). A QCoreApplication must exist.
    int run();

    AppObjects& objects() { return m_objects; }
    MessageList& messageList() { return m_objects.messageList(); }
    MarquoRSS& controller() { return m_objects.controller(); }

    // One compact JSON object per message and line, keys in record order.
    static QByteArray jsonLines(const MessageList::List& list);
    // One line per message: a mark for new messages, the date, the headline and the site.
    static QString textLines(const MessageList::List& list);

private:
    void printText(const QString& text);

    AppObjects m_objects;
    bool m_started = false;
    bool m_noAuto = false;
    QString m_webAddress;
    FILE* m_textOutput = nullptr;
    std::mutex m_outputMutex;
};
