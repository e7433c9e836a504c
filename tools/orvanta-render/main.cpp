// orvanta-render [--fontx | --font NAME] [--boarder N] [--expansion X] [--rotate] TEXT
// Prints the dots a text renders to, "o" on and "." off, one line per row, then "width N".
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "platform/DisplayEnvironment.h"
#include "platform/RuntimeDirectory.h"
#include "render/MarquoFont.h"

namespace {

// Returns the exit status 2, so each check in main can report and leave in one statement.
int usageError(const QString& message) {
    std::fprintf(stderr, "orvanta-render: %s\n", qPrintable(message));
    std::fprintf(
        stderr,
        "usage: orvanta-render [--fontx | --font NAME] [--boarder N] [--expansion X] [--rotate] TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // These two calls come before QGuiApplication is constructed, because its constructor chooses
    // the platform plugin; without a display the program could otherwise not start.
    useOffscreenWithoutDisplay();
    RuntimeDirectory::ensure();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-render"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a text to board dots."));
    parser.addHelpOption();
    const QCommandLineOption fontxOption(QStringLiteral("fontx"),
                                         QStringLiteral("Render with the FONTX2 bitmap fonts (default)."));
    const QCommandLineOption fontOption(
        QStringLiteral("font"), QStringLiteral("Render with the system font NAME."), QStringLiteral("NAME"));
    const QCommandLineOption boarderOption(QStringLiteral("boarder"),
                                           QStringLiteral("Threshold of a lit pixel, 0 to 255 (default 72)."),
                                           QStringLiteral("N"));
    const QCommandLineOption expansionOption(
        QStringLiteral("expansion"), QStringLiteral("Width expansion as ln(width factor); -0.2 is narrow."),
        QStringLiteral("X"));
    const QCommandLineOption rotateOption(QStringLiteral("rotate"),
                                          QStringLiteral("Turn full-width characters left (FONTX2 only)."));
    parser.addOptions({fontxOption, fontOption, boarderOption, expansionOption, rotateOption});
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to render."));
    // parse() reports a bad option back instead of printing and exiting itself as process() does,
    // so the message and status 2 come from usageError.
    if (!parser.parse(QCoreApplication::arguments())) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // showHelp prints the help and ends the process with status 0; the checks below are not
        // reached.
        parser.showHelp(0);
    }
    if (parser.isSet(fontxOption) && parser.isSet(fontOption)) {
        return usageError(QStringLiteral("--fontx and --font exclude each other"));
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        return usageError(QStringLiteral("no TEXT given"));
    }

    MarquoFont font;
    // Bitmap fonts are used unless --font is given. The --fontx option only spells out this
    // default, and its one effect is the conflict check above.
    font.setUseFontx(!parser.isSet(fontOption));
    if (parser.isSet(fontOption)) {
        font.setFontName(parser.value(fontOption));
        // A null name after setFontName means that the requested font was not accepted. This is a
        // warning and not an error: rendering goes on and the exit status stays 0.
        if (font.fontName().isNull()) {
            std::fprintf(stderr, "orvanta-render: no font \"%s\" on this system; using the default font\n",
                         qPrintable(parser.value(fontOption)));
        }
    }
    // The setter is called only when the option is present; otherwise the font keeps its own
    // default threshold. 0 and 255 are accepted, 256 and "7x" are usage errors.
    if (parser.isSet(boarderOption)) {
        bool ok = false;
        const int boarder = parser.value(boarderOption).toInt(&ok);
        if (!ok || boarder < 0 || boarder > 255) {
            return usageError(QStringLiteral("--boarder takes a whole number from 0 to 255"));
        }
        font.setBoarder(boarder);
    }
    if (parser.isSet(expansionOption)) {
        bool ok = false;
        const float expansion = parser.value(expansionOption).toFloat(&ok);
        // toFloat accepts "inf" and "nan" as numbers, so ok alone would let them through to the
        // width calculation. The value is a logarithm: 0 keeps the width, and -0.2 gives a factor
        // of about 0.82.
        if (!ok || !qIsFinite(expansion)) {
            return usageError(QStringLiteral("--expansion needs a number"));
        }
        font.setExpansion(expansion);
    }
    font.setRotation(parser.isSet(rotateOption));

    // Comes after all the setters, since the bitmap is made with the settings in force at this
    // call. Several words are joined with one blank each, so the arguments a b render as "a b";
    // quotes are needed only to keep longer runs of blanks.
    const MarquoBitmap& dots = font.bitmapWithString(words.join(QLatin1Char(' ')));
    font.dispBitmap(dots);
    std::printf("width %d\n", dots.width());
    return 0;
}
