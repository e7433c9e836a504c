#pragma once

#include <QString>

// What a firing timer asks of the application controller and the feed list. The controller
// implements it; every call runs on the main thread.
//
// These are the schedule's own commands: unlike the user's, actGetRSS and actStartDisp keep a
// temporary reader list that the schedule has just set, so the read and the display use that one
// feed. actStopDisp drops it, as the user's stop does.
class TimerActions {
public:
    virtual ~TimerActions() = default;

    // The display thread runs (including between two messages and during its re-read), not
    // merely that a text is scrolling now.
    virtual bool isDisplayThreadRunning() const = 0;
    // Stops the display and waits for the thread to end.
    virtual void actStopDisp() = 0;
    // Reads the feeds now and returns when the new message list is in place.
    virtual void actGetRSS() = 0;
    virtual void actStartDisp() = 0;

    virtual void setTempReader(const QString& address) = 0;
    virtual void delTempReader() = 0;
};
