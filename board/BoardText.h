#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text forms of the board's line protocol: byte data as hex words and bytes, and the reading
// of the board's answers. Pure functions.
class BoardText {
public:
    static QStringList wordStringsWithData(const QByteArray& data);
    static QString hexStringWithData(const QByteArray& data);
    static QStringList byteStringsWithData(const QByteArray& data);
    static int intValueWithHexString(const QString& text);
    // The first result line's text ("D ", "V " or "E " cut off, up to its carriage return); an
    // empty text when the answer has none.
    static QString resultTextWithAnswer(const QString& answer);
    // The decimal integer at `from`: white space skipped, a sign, digits; 0 without digits.
    static int decimalValue(const QString& text, qsizetype from = 0);
    static int keyedValue(const QString& resultText, const QString& key);
    static QByteArray wordDataWithResultText(const QString& resultText);
    static QStringList dumpLinesWithAnswer(const QString& answer);
    static QByteArray dumpDataWithLines(const QStringList& lines);
    static QString helpTextWithAnswer(const QString& answer);
    // Control characters become spaces, so a text cannot end a command line early and slip in a
    // command of its own.
    static QString cleanArgument(const QString& text);
};
