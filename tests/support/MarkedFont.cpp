/*
 * Shows through a program's output which copy of a font file it read. A test first changes the
 * installed file with markHalfWidthA(), then runs the program with renderA() and compares its
 * output with markedARender().
 */
#include "support/MarkedFont.h"

#include <QFile>

namespace {
constexpr int kHeaderSize = 17;  // FONTX2 header of a single-byte font
constexpr int kGlyphBytes = 16;  // 8 x 16 dots
}  // namespace

bool markHalfWidthA(const QString& dataDir) {
    QFile file(dataDir + QStringLiteral("/SHNHN16.FNT"));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray font = file.readAll();
    // A full font has 17 + 256 * 16 = 4113 bytes; a shorter file is left untouched.
    if (font.size() < kHeaderSize + 256 * kGlyphBytes)
        return false;
    // 'A' is 65, so its glyph starts at byte 17 + 65 * 16 = 1057. Sixteen bytes replace sixteen,
    // so the file keeps its size.
    font.replace(kHeaderSize + 'A' * kGlyphBytes, kGlyphBytes, QByteArray(kGlyphBytes, '\xff'));
    // readAll() left the position at the end; without the seek the font would be appended.
    return file.seek(0) && file.write(font) == font.size();
}

QString markedARender() {
    QString expected;
    for (int row = 0; row < 16; ++row)
        expected += QStringLiteral("oooooooo\n");
    return expected + QStringLiteral("width 8\n");
}

QProcessEnvironment installedProgramEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A resource folder set for the test run would otherwise lead the program past its installed
    // files.
    environment.remove(QStringLiteral("ORVANTA_RESOURCE_DIR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

ProgramRun renderA(const QString& program) {
    return runProgram(program, {QStringLiteral("--fontx"), QStringLiteral("A")},
                      installedProgramEnvironment());
}
