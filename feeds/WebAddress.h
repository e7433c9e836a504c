#pragma once

#include <QString>

// The address rules of the feed table's drops.
class WebAddress {
public:
    // True for text beginning with "http://", "https://" or "feed://" (case matters). Most feeds
    // are served over https, so it is accepted beside the plain scheme.
    static bool isWebAddressString(const QString& string);

    // "feed://rest" becomes "http://rest"; any other text is answered unchanged.
    static QString feedToHttpString(const QString& string);
};
