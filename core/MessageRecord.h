#pragma once

#include <QString>

#include "platform/DefaultsRecord.h"

// One message: a record that ends at its first missing value, stored as it stands in the defaults
// store (LastRSSMessages, NoDateMessages). Keys in their order:
using MessageRecord = DefaultsRecord;

namespace MessageKeys {
inline const QString Headline = QStringLiteral("HeadlineString");
inline const QString Date = QStringLiteral("DateString");
inline const QString Description = QStringLiteral("DescriptionString");
inline const QString RSSName = QStringLiteral("RSSNameString");
inline const QString Link = QStringLiteral("LinkString");
inline const QString New = QStringLiteral("NewRSSMessage");
}  // namespace MessageKeys
