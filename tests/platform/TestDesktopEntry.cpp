/*
 * Parses desktop entry text held in memory and builds the argument list for starting a program
 * with an address. The two tests stand apart: one reads groups and keys through value, the other
 * passes Exec lines straight to the static execArguments, so neither needs a file.
 */
#include <gtest/gtest.h>

#include "platform/DesktopEntry.h"

namespace {

TEST(DesktopEntry, ReadsGroupsKeysAndStringEscapes) {
    // The first of two equal keys wins, so Name stays Browser. A key before the first group
    // belongs to none, \s stands for a space, and the carriage return that ends the Exec line is
    // not part of the value.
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

TEST(DesktopEntry, ExecGetsTheAddressAsExactlyOneArgument) {
    // The space and the shell characters must arrive untouched, neither split nor expanded.
    const QString address = QStringLiteral("https://example.org/a b?x=1&y=$HOME;`id`");
    // The address goes in once: %U and %u together give it one time, and a line with neither gets
    // it at the end. Quotes group words, 100%% gives 100%, and the other codes vanish. %u alone is
    // refused, as the address would become the program to run.
    struct Case {
        const char* exec;
        QStringList expected;  // empty: refused
    } cases[] = {
        {"firefox %u", {"firefox", address}},
        {"chromium --new-window %U", {"chromium", "--new-window", address}},
        {"browser", {"browser", address}},
        {"browser %U %u", {"browser", address}},
        {"browser --icon %i --name %c %k %f %F %d %D %n %N %v %m %u",
         {"browser", "--icon", "--name", address}},
        {"browser --open=%u", {"browser", "--open=" + address}},
        {"browser 100%% %u", {"browser", "100%", address}},
        {"\"/opt/My Browser/run\" \"--flag=a \\\"b\\\" \\\\ \\$c\" %u",
         {"/opt/My Browser/run", "--flag=a \"b\" \\ $c", address}},
        {"  browser\t\t%u  ", {"browser", address}},
        {"browser \"unterminated %u", {}},
        {"%u", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        const std::optional<QStringList> arguments =
            DesktopEntry::execArguments(QString::fromUtf8(c.exec), address);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(arguments) << c.exec;
        } else {
            ASSERT_TRUE(arguments) << c.exec;
            EXPECT_EQ(*arguments, c.expected) << c.exec << " gave " << qPrintable(arguments->join(u'|'));
        }
    }
}

}  // namespace
