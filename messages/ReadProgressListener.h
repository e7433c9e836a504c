#pragma once

#include <QString>

// What a read shows while it runs: the status line and progress bar of the main window, and the
// LED progress bar. The read may run on the main thread, so implementations redraw at once; when
// it runs on the display thread they carry the update over to the main thread. Every call is
// optional: the defaults do nothing (a headless read shows nothing).
class ReadProgressListener {
public:
    virtual ~ReadProgressListener() = default;

    virtual void showStatus(const QString& /*text*/) {}
    // Maximum and value 0, animation on.
    virtual void startProgress(int /*maximum*/) {}
    virtual void setProgressValue(int /*value*/) {}
    // Animation off.
    virtual void stopProgress() {}

    // The read's LED progress steps, for displays of its own; the board's bar is the message
    // list's and is driven by the read itself.
    virtual void startLEDProgress(double /*count*/) {}
    virtual void moveLEDProgress(double /*count*/) {}
    virtual void stopLEDProgress() {}
};
