/*
 * Writes small link files to a temporary directory and checks which address
 * WebLocationFile::urlInWeblocFile() finds in them. A table covers desktop entries, Internet
 * shortcuts and property lists, both those that hold a usable address and those that must give an
 * empty one. For the latter the log must also name the file. A second test covers paths that can't
 * be read as a link file at all and a file that is too large.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "feeds/WebLocationFile.h"
#include "platform/SystemLog.h"
#include "support/TestFiles.h"

namespace {

struct Case {
    // Also the name of the file on disk, so the extension is part of what is tested. The same
    // property list is read as page.webloc and as named-oddly.txt, which shows that the contents
    // are enough to recognise it.
    const char* name;
    QByteArray bytes;
    const char* address;  // empty: the file holds none
};

// The ampersand is written as &amp; in the XML, so the address expected from it has a plain &.
const QByteArray kWebloc =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist "
    "version=\"1.0\">\n<dict>\n\t<key>URL</key>\n\t<string>https://example.org/feed?a=1&amp;b=2</string>\n"
    "</dict>\n</plist>\n";

TEST(WebLocationFile, ReadsTheAddressOfEachKindOfLinkFile) {
    // Some rows turn on small details. In spaced.desktop the escape \s becomes a space, so
    // "rss\s1" reads as "rss 1". app.desktop has a URL but its Type is not Link, so it gives
    // nothing. broken.webloc loses its last 20 bytes: 17 for the closing dict and plist lines and
    // 3 more, which leaves the string's end tag cut short at "</strin". The first binary row
    // passes its length, 79, because its bytes include zeros, and a plain literal would end at the
    // first one.
    const Case cases[] = {
        {"link.desktop",
         "[Desktop "
         "Entry]\nEncoding=UTF-8\nName=ニュース\nType=Link\nURL=http://example.org/rss\nIcon=text-html\n",
         "http://example.org/rss"},
        {"kde.desktop",
         "[Desktop Entry]\nIcon=text-html\nName=Feed\nType=Link\nURL[$e]=https://example.org/atom\n",
         "https://example.org/atom"},
        {"spaced.desktop",
         "# dropped from the desktop\n[Desktop Entry]\nType = Link\nURL = feed://example.org/rss\\s1\n",
         "feed://example.org/rss 1"},
        {"shortcut.url", "[InternetShortcut]\r\nURL=http://example.jp/日本/rss.xml\r\nIDList=\r\n",
         "http://example.jp/日本/rss.xml"},
        {"windows.url",
         "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n[InternetShortcut]\r\nIDList=\r\n"
         "URL=https://example.com/\r\n",
         "https://example.com/"},
        {"bom.url", "\xef\xbb\xbf[InternetShortcut]\r\nURL=http://example.org/bom\r\n",
         "http://example.org/bom"},
        {"page.webloc", kWebloc, "https://example.org/feed?a=1&b=2"},
        {"named-oddly.txt", kWebloc, "https://example.org/feed?a=1&b=2"},
        {"app.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\nURL=http://example.org/\n", ""},
        {"nourl.desktop", "[Desktop Entry]\nType=Link\nName=x\n", ""},
        {"empty.url", "[InternetShortcut]\nURL=\n", ""},
        {"array.webloc",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>http://a/</string></array></plist>",
         ""},
        {"integer.webloc",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key><integer>1</integer>"
         "</dict></plist>",
         ""},
        {"broken.webloc", kWebloc.left(kWebloc.size() - 20), ""},
        {"binary-written.webloc",
         QByteArray("\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x53\x55\x52\x4c\x5f\x10\x1a\x68\x74\x74\x70"
                    "\x73\x3a\x2f\x2f\x65\x78\x61\x6d\x70\x6c\x65\x2e\x6f\x72\x67\x2f\x62\x69\x6e\x61\x72\x79"
                    "\x08\x0b\x0f\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00"
                    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x2c",
                    79),
         "https://example.org/binary"},
        {"binary.webloc", "bplist00\xd1\x01\x02SURL_\x10\x13http://example.org/", ""},
        {"entity.webloc",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<plist version=\"1.0\"><dict><key>URL</key><string>&x;</string></dict></plist>",
         ""},
        {"plain.txt", "http://example.org/rss\n", ""},
        {"empty", "", ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = writeTestFile(dir, QString::fromUtf8(c.name), c.bytes);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        // A new capture for each file, so a message logged for an earlier one can't satisfy the
        // check below. Files that do hold an address are not checked for log lines.
        SystemLog::Capture log;
        EXPECT_EQ(WebLocationFile::urlInWeblocFile(path).toStdString(), c.address) << c.name;
        // A file that yields nothing says why, naming the file.
        if (*c.address == '\0') {
            EXPECT_TRUE(log.contains(QStringLiteral("WebLocationFile::urlInWeblocFile: ") + path)) << c.name;
        }
    }
}

TEST(WebLocationFile, AMissingOrHugeFileHoldsNoAddress) {
    QTemporaryDir dir;
    EXPECT_TRUE(WebLocationFile::urlInWeblocFile(dir.filePath(QStringLiteral("gone.desktop"))).isEmpty());
    // The path of a directory, which exists but is not a file that can be read.
    EXPECT_TRUE(WebLocationFile::urlInWeblocFile(dir.path()).isEmpty());
    // A valid shortcut of 43 bytes followed by 1,048,576 filler bytes, 1,048,619 in all. The
    // address stands at the very start, so the empty result comes from the size and not from a
    // missing address.
    const QString huge =
        writeTestFile(dir, QStringLiteral("huge.url"),
                      "[InternetShortcut]\nURL=http://example.org/\n" + QByteArray(1 << 20, '#'));
    EXPECT_TRUE(WebLocationFile::urlInWeblocFile(huge).isEmpty());
}

}  // namespace
