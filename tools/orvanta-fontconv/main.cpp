// Converts one Shinonome PCF font into a FONTX2 file.
//   orvanta-fontconv single|double INPUT.pcf[.gz] OUTPUT.fnt [NAME]
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <cstdio>

#include "FontConverter.h"

namespace {

// Returns the exit status, so that main can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "orvanta-fontconv: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program itself, so 4 or 5 means three arguments and an optional NAME.
    if (argc < 4 || argc > 5)
        return fail(QStringLiteral("usage: orvanta-fontconv single|double INPUT.pcf[.gz] OUTPUT.fnt [NAME]"));
    const QByteArray kind(argv[1]);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString outputPath = QString::fromLocal8Bit(argv[3]);
    QString error;
    std::optional<FontConverter::Output> output;
    // The fourth argument replaces the built-in font name; either way header() fits it to 8 bytes.
    if (kind == "single")
        output = FontConverter::singleByteFont(input, argc > 4 ? QByteArray(argv[4]) : "SHNHN16", error);
    else if (kind == "double")
        output = FontConverter::doubleByteFont(input, argc > 4 ? QByteArray(argv[4]) : "SHNMK16", error);
    else
        return fail(
            QStringLiteral("unknown kind \"%1\" (single or double)").arg(QString::fromLocal8Bit(kind)));
    if (!output)
        return fail(error);
    // Written whole or not at all, so a failed run never leaves a half font behind.
    QSaveFile file(outputPath);
    // The steps run left to right and stop at the first failure. QSaveFile writes to a temporary
    // file, and only commit() puts it in place of the target; leaving without it discards the data
    // and keeps any earlier file. A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(output->bytes) != output->bytes.size() ||
        !file.commit())
        return fail(QStringLiteral("%1: cannot write: %2").arg(outputPath, file.errorString()));
    // Blocks and skipped glyphs stay 0 for a single-byte font.
    std::printf("%s: %d glyphs, %d blocks, %d skipped\n", outputPath.toLocal8Bit().constData(),
                output->glyphCount, output->blockCount, output->skippedCount);
    return 0;
}
