// Converts one Shinonome PCF font into a FONTX2 file.
//   orvanta-fontconv single|double INPUT.pcf[.gz] OUTPUT.fnt [NAME]
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <cstdio>

#include "FontConverter.h"

namespace {

const char usage[] =
    "Usage: orvanta-fontconv single|double INPUT.pcf[.gz] OUTPUT.fnt [NAME]\n"
    "\n"
    "Converts a Shinonome PCF font into a FONTX2 file: single for the half-width 8x16 font\n"
    "(NAME defaults to SHNHN16), double for the full-width 16x16 font (SHNMK16).\n"
    "Exit status: 0 when the file was written, 1 when it could not be, 2 for a usage error.\n";

// For mistakes in the command line, which is why the usage text follows the message. Problems met
// while converting or writing go through fail, which leaves it out and returns 1.
int usageError(const QString& message) {
    std::fprintf(stderr, "orvanta-fontconv: %s\n%s", message.toLocal8Bit().constData(), usage);
    return 2;
}

int fail(const QString& message) {
    std::fprintf(stderr, "orvanta-fontconv: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument. Next to other arguments, "--help" falls to the
    // loop below and is refused as an unknown option.
    if (argc == 2 && (QByteArray(argv[1]) == "--help" || QByteArray(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // Every argument is checked, file names and NAME included, so a file called "-a.pcf" has to be
    // given as "./-a.pcf". An empty argument passes, since its first character is the terminating
    // NUL.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            return usageError(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(argv[i])));
    }
    // argc counts the program name too: 4 is kind, input and output, and 5 adds NAME.
    if (argc < 4 || argc > 5)
        return usageError(QStringLiteral("expected a kind, an input and an output"));
    const QByteArray kind(argv[1]);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString outputPath = QString::fromLocal8Bit(argv[3]);
    QString error;
    std::optional<FontConverter::Output> output;
    if (kind == "single")
        output = FontConverter::singleByteFont(input, argc > 4 ? QByteArray(argv[4]) : "SHNHN16", error);
    else if (kind == "double")
        output = FontConverter::doubleByteFont(input, argc > 4 ? QByteArray(argv[4]) : "SHNMK16", error);
    else
        return usageError(
            QStringLiteral("unknown kind \"%1\" (single or double)").arg(QString::fromLocal8Bit(kind)));
    if (!output)
        return fail(error);
    // Written whole or not at all, so a failed run never leaves a half font behind.
    QSaveFile file(outputPath);
    // The order matters: commit() runs only after a full-length write, and it is what moves the
    // temporary file onto the output path. If open, write or commit fails, an existing output file
    // keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(output->bytes) != output->bytes.size() ||
        !file.commit())
        return fail(QStringLiteral("%1: cannot write: %2").arg(outputPath, file.errorString()));
    std::printf("%s: %d glyphs, %d blocks, %d skipped\n", outputPath.toLocal8Bit().constData(),
                output->glyphCount, output->blockCount, output->skippedCount);
    return 0;
}
