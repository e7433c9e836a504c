/*
 * Feeds one in-memory desktop entry text to DesktopEntry::parse and checks the lookups by group
 * and key that follow from it.
 */
#include <gtest/gtest.h>

#include "platform/DesktopEntry.h"

namespace {

// Group names match by exact case, so "desktop entry" is not found, and a key or group that is not
// there answers as false instead of an empty text.
TEST(DesktopEntry, ReadsGroupsKeysAndStringEscapes) {
    const DesktopEntry entry = DesktopEntry::parse(
        "stray=before any group\n"
        "[Desktop Entry]\n"
        "# a comment\n"
        "Name=Browser\n"
        "Name[ja]=ブラウザ\n"
        "Name=second copy\n"
        "Comment=tab\\there\\nline\\\\slash\\s\n"
        "Exec=browser %u\r\n"
        "\n"
        "[Desktop Action new-window]\n"
        "Exec=browser --new-window %u\n");
    EXPECT_TRUE(entry.hasGroup(QStringLiteral("Desktop Entry")));
    EXPECT_FALSE(entry.hasGroup(QStringLiteral("desktop entry")));
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Name")),
              QStringLiteral("Browser"));
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Name[ja]")),
              QStringLiteral("ブラウザ"));
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Comment")),
              QStringLiteral("tab\there\nline\\slash "));
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")),
              QStringLiteral("browser %u"));
    EXPECT_EQ(entry.value(QStringLiteral("Desktop Action new-window"), QStringLiteral("Exec")),
              QStringLiteral("browser --new-window %u"));
    EXPECT_FALSE(entry.value(QStringLiteral("Desktop Entry"), QStringLiteral("stray")));
    EXPECT_FALSE(entry.value(QStringLiteral("Missing"), QStringLiteral("Name")));
}

}  // namespace
