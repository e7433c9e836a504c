/*
 * Plain prefix tests sort and rewrite addresses; nothing after the scheme is checked.
 */
#include "feeds/WebAddress.h"

namespace {
const QString kFeedScheme = QStringLiteral("feed://");
}

bool WebAddress::isWebAddressString(const QString& string) {
    return string.startsWith(QStringLiteral("http://")) || string.startsWith(QStringLiteral("https://")) ||
           string.startsWith(kFeedScheme);
}

QString WebAddress::feedToHttpString(const QString& string) {
    if (!string.startsWith(kFeedScheme))
        return string;
    return QStringLiteral("http://") + string.mid(kFeedScheme.size());
}
