/*
 * Unpacks the one .deb built for this run into a temporary folder and checks it there, without
 * installing it. The fixture finds the package and extracts it before each test body. The tests
 * then look at the result from three sides: the files in the tree, the control fields and owners
 * that dpkg-deb reports from the archive itself, and the unpacked programs when they are run.
 * Because the tree is a plain folder, paths in the checks are relative to it and carry no leading
 * slash.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

#include "platform/DesktopEntry.h"
#include "support/MarkedFont.h"
#include "support/ProgramRun.h"

namespace {

// The package the fixture built for this test run.
QString packagePath() {
    // Exactly one package has to be there. With none, or with two left from different builds, the
    // result is an empty string, which SetUp turns into a failure instead of testing an arbitrary
    // one.
    const QDir folder(QStringLiteral(ORVANTA_TEST_PACKAGE_DIR));
    const QStringList debs = folder.entryList({QStringLiteral("*.deb")}, QDir::Files);
    return debs.size() == 1 ? folder.filePath(debs.first()) : QString();
}

// Asks dpkg-deb for one control field. The trim takes off the line end that would spoil an exact
// comparison, and a failed call gives an empty string, so it shows up as a mismatch in the caller.
QString field(const QString& deb, const QString& name) {
    const ProgramRun run = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, name});
    return run.exitCode == 0 ? run.out.trimmed() : QString();
}

// GoogleTest makes a new fixture object for each test, so each one unpacks its own tree and may
// change it without the others noticing.
class DebianPackage : public testing::Test {
protected:
    void SetUp() override {
        deb = packagePath();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // package that was found and unpacked.
        ASSERT_FALSE(deb.isEmpty()) << "no single package in " ORVANTA_TEST_PACKAGE_DIR;
        ASSERT_TRUE(root.isValid());
        // The -x option extracts only the installed files, not the control data. Fields and
        // recorded owners are therefore read from the archive, not from this tree.
        const ProgramRun unpack =
            runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root.path()});
        ASSERT_EQ(unpack.exitCode, 0) << qPrintable(unpack.err);
    }

    // Gives paths relative to the unpacked root, such as usr/bin/orvanta-rss, in sorted order.
    // Hidden files are included so that a stray dot file is noticed too. Folders are not listed,
    // so an empty one does not show.
    QStringList files() const {
        QStringList list;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            list.append(QDir(root.path()).relativeFilePath(it.next()));
        list.sort();
        return list;
    }

    QString deb;
    // Removes the unpacked tree when the fixture object is destroyed.
    QTemporaryDir root;
};

// The list is a lower bound: a further file passes as long as the loop over all present files
// accepts its place and name.
TEST_F(DebianPackage, CarriesTheProgramsDataDesktopEntryAndIcons) {
    const QStringList present = files();
    for (const char* path : {
             "usr/bin/orvanta-rss",
             "usr/bin/orvanta-feed",
             "usr/bin/orvanta-render",
             "usr/share/orvantarss/SHNHN16.FNT",
             "usr/share/orvantarss/shnmk16.fnt",
             "usr/share/orvantarss/translations/orvantarss_ja.qm",
             "usr/share/applications/orvantarss.desktop",
             "usr/share/icons/hicolor/scalable/apps/orvantarss.svg",
             "usr/share/icons/hicolor/48x48/apps/orvantarss.png",
             "usr/share/icons/hicolor/128x128/apps/orvantarss.png",
             "usr/share/icons/hicolor/256x256/apps/orvantarss.png",
             "usr/share/metainfo/org.orvantarss.OrvantaRSS.metainfo.xml",
             "usr/share/systemd/user/orvanta-rss.service",
             "usr/share/doc/orvantarss/copyright",
             "usr/share/doc/orvantarss/changelog.Debian.gz",
             "usr/share/man/man1/orvanta-rss.1.gz",
             "usr/share/man/man1/orvanta-feed.1.gz",
             "usr/share/man/man1/orvanta-render.1.gz",
             "usr/share/man/man1/orvanta-board.1.gz",
             "usr/share/man/man1/orvanta-board-sim.1.gz",
         })
        EXPECT_TRUE(present.contains(QString::fromLatin1(path))) << path;
    // This file is required in the package only if the build folder has it, which is looked up
    // when the test runs.
    if (QFile::exists(QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR "/Information.txt"))) {
        EXPECT_TRUE(present.contains(QStringLiteral("usr/share/orvantarss/Information.txt")));
    }

    // Everything lives below /usr, where the package manager owns it, and nothing of the build
    // (tests, benchmarks, libraries of our own) rides along.
    for (const QString& path : present) {
        EXPECT_TRUE(path.startsWith(QStringLiteral("usr/bin/")) ||
                    path.startsWith(QStringLiteral("usr/share/")))
            << qPrintable(path);
        // The match is case-sensitive and covers the whole path, folders included, so a new data
        // file with "Test" or "bench" anywhere in its name would fail here.
        EXPECT_FALSE(path.contains(QStringLiteral("Test")) || path.contains(QStringLiteral("bench")) ||
                     path.endsWith(QStringLiteral(".a")))
            << qPrintable(path);
    }

    // One call of arg() replaces both %1 marks, so 48 gives the folder 48x48.
    for (int size : {48, 128, 256}) {
        const QImage icon(
            root.filePath(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/orvantarss.png").arg(size)));
        // An image that cannot be loaded has the size 0x0, so a missing or damaged icon fails here
        // as well as one of the wrong size.
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
    const std::optional<DesktopEntry> entry =
        DesktopEntry::readFile(root.filePath(QStringLiteral("usr/share/applications/orvantarss.desktop")));
    // Has to be fatal, because the lines below dereference the optional.
    ASSERT_TRUE(entry);
    const QString group = QStringLiteral("Desktop Entry");
    EXPECT_EQ(entry->value(group, QStringLiteral("Exec")), QStringLiteral("orvanta-rss"));
    EXPECT_EQ(entry->value(group, QStringLiteral("Icon")), QStringLiteral("orvantarss"));
    EXPECT_EQ(entry->value(group, QStringLiteral("Name")), QStringLiteral("OrvantaRSS"));
    // Only the presence of a Japanese name is required, not its wording.
    EXPECT_TRUE(entry->value(group, QStringLiteral("Name[ja]")));
    EXPECT_EQ(entry->value(group, QStringLiteral("Categories")), QStringLiteral("Network;News;"));
}

TEST_F(DebianPackage, DeclaresItselfAndTheLibrariesItLinks) {
    EXPECT_EQ(field(deb, QStringLiteral("Package")), QStringLiteral("orvantarss"));
    // The hyphen separates the program's version from the Debian revision. With version 1.2,
    // "1.2-1" passes and "1.2.1-1" does not.
    EXPECT_TRUE(field(deb, QStringLiteral("Version")).startsWith(QStringLiteral(ORVANTA_VERSION "-")));
    // Found by dpkg-shlibdeps from the programs themselves, with versions.
    const QString depends = field(deb, QStringLiteral("Depends"));
    // Name, space and opening bracket have to match together, so an entry without a minimum
    // version, or a package name with a suffix, does not count.
    for (const char* library :
         {"libc6 (>=", "libqt6core6 (>=", "libqt6gui6 (>=", "libxml2 (>=", "libcurl4 (>="})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(library)))
            << library << " in " << qPrintable(depends);
    // Loaded at run time, so no link shows them; an install without Recommends must still draw
    // Japanese labels and board texts, and Qt's own buttons in Japanese.
    for (const char* runtime :
         {"fonts-ipafont-mincho | fonts-japanese-mincho,",
          "fonts-ipafont-gothic | fonts-noto-cjk | fonts-japanese-gothic,", "qt6-translations-l10n,"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(runtime)))
            << runtime << " in " << qPrintable(depends);

    // Files owned by root, whoever built the package.
    const ProgramRun contents = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    ASSERT_EQ(contents.exitCode, 0);
    // The listing shows owner and group as one field, and the spaces around it keep a longer name
    // such as root/rootless from matching.
    for (const QString& line : contents.lines())
        EXPECT_TRUE(line.contains(QStringLiteral(" root/root "))) << qPrintable(line);
}

TEST_F(DebianPackage, TheUnpackedRendererReadsTheFontsBesideIt) {
    // The fonts have to be marked before the renderer starts. The output can then equal
    // markedARender() only if the program read the fonts of this tree and not a set from
    // elsewhere.
    ASSERT_TRUE(markHalfWidthA(root.filePath(QStringLiteral("usr/share/orvantarss"))));
    const ProgramRun render = renderA(root.filePath(QStringLiteral("usr/bin/orvanta-render")));
    ASSERT_EQ(render.exitCode, 0) << qPrintable(render.err);
    EXPECT_EQ(render.out.toStdString(), markedARender().toStdString());

    // Runs the main program from the unpacked tree as well, which needs its shared libraries to
    // load before it can print a version.
    const ProgramRun version = runProgram(root.filePath(QStringLiteral("usr/bin/orvanta-rss")),
                                          {QStringLiteral("--version")}, installedProgramEnvironment());
    EXPECT_EQ(version.exitCode, 0) << qPrintable(version.err);
    EXPECT_TRUE(version.out.contains(QStringLiteral(ORVANTA_VERSION))) << qPrintable(version.out);
}

}  // namespace
