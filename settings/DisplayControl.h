#pragma once

// What the preferences ask of the application controller before they move the board to another
// port: no display thread may be inside a command on the old port while it goes. The controller
// implements it with its own operations of these names.
class DisplayControl {
public:
    virtual ~DisplayControl() = default;

    // 0 while no display thread runs (between messages and during the re-read it is not 0).
    virtual int dispRSSState() const = 0;
    // Requests the stop and returns once the display thread has ended.
    virtual void stopDispRSS() = 0;
    virtual void startDispRSS() = 0;
    // Cuts a read of its own (whose LED progress is on the old port) short and waits for it;
    // answers whether a display was to start after that read (it no longer does).
    virtual bool stopReadRSS() { return false; }
    // The new port did not open and the driver is gone. displayed: a display ran and was stopped
    // for the change; the preferences do not start it again, since the board is not there.
    virtual void boardDropped(bool displayed) = 0;
};
