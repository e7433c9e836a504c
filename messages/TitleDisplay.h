#pragma once

#include <QString>

// Where the title line goes while the feeds are read: the board or the virtual LED. Called on
// the title thread; it may return before the text has finished scrolling.
class TitleDisplay {
public:
    virtual ~TitleDisplay() = default;
    virtual void showTitle(const QString& text) = 0;
};
