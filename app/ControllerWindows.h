#pragma once

#include <QString>
#include <functional>

// The windows as the application controller sees them. The window layer implements it; a run
// without windows has none, and every call is then skipped. Every call comes on the main thread
// (the controller carries the display thread's updates over first), and none may block.
//
// The defaults do nothing, so a window layer or a test fake overrides only what it shows.
class ControllerWindows {
public:
    virtual ~ControllerWindows() = default;

    // The small window shown while the partners start: centred, in front, its indicator running.
    virtual void showStartupWindow() {}
    // Stops the indicator, closes the start-up window and brings the main window to the front.
    virtual void closeStartupWindow() {}
    // Start-up waits here while the board is opened and tested on another thread: until done()
    // holds the windows go on painting, taking no user input yet. The default returns at once:
    // the caller joins that thread next, which is all the waiting a run without paint needs.
    virtual void waitWhileStarting(const std::function<bool()>& /*done*/) {}

    // Selects the tab with this identifier ("list", "message") and redraws the tab view at once.
    virtual void selectTab(const QString& /*identifier*/) {}
    // The font and border submenus, built from the fonts on the machine.
    virtual void createFontMenu() {}
    virtual void createBoarderMenu() {}

    virtual void setStatusText(const QString& /*text*/) {}
    virtual void setDisplayButtonsEnabled(bool /*startEnabled*/, bool /*stopEnabled*/) {}
    // Off while a read runs: a second one is refused.
    virtual void setGetRSSButtonEnabled(bool /*enabled*/) {}
    // The message counter: empty text clears it.
    virtual void setCounterText(const QString& /*text*/) {}

    // The virtual LED window and its on/off button.
    virtual bool isLEDWindowVisible() const { return false; }
    virtual void showLEDWindow() {}
    virtual void closeLEDWindow() {}
    virtual void setDrawerButtonState(bool /*on*/) {}
    // The description: either in the main window's drawer or in the virtual LED window's.
    virtual bool descriptionButtonState() const { return false; }
    virtual void setDescriptionButtonState(bool /*on*/) {}
    virtual void setDescriptionDrawerOpen(bool /*open*/) {}
    virtual void setLEDDrawerOpen(bool /*open*/) {}

    // The message table around a read: no row selected before it, row 0 in view after it.
    virtual void deselectMessages() {}
    virtual void scrollMessagesToTop() {}

    // The icon click shows or hides the main window.
    virtual bool isMainWindowVisible() const { return false; }
    virtual void showMainWindow() {}
    virtual void hideMainWindow() {}

    // A modal alert with one button; returns when the user pressed it.
    virtual void alert(const QString& /*message*/, const QString& /*text*/, const QString& /*button*/) {}
};
