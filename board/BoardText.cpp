/*
 * Turns the board's byte data into hex text and picks values out of its answers. Answers are first
 * cut to the text of a result line, and that text is then read as decimal numbers after a key or
 * as hex words; memory dumps and help take paths of their own. Hex reading goes through one digit
 * function and words are written and read high byte first, so both directions agree. Nothing here
 * keeps state, and unreadable input gives a default value instead of an error.
 */
#include "board/BoardText.h"

#include <QStringView>
#include <algorithm>
#include <limits>

namespace {

// Digits and lower-case letters have a value; any other character, upper-case letters included,
// counts as 0.
int hexDigit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    return 0;
}

// The caller must make sure that i + 1 is inside the data. The casts keep a byte above 7f from
// being sign-extended into the high byte. Leading zeros are not written: 0a 1f gives "a1f".
QString word(const QByteArray& data, qsizetype i) {
    return QString::number((static_cast<quint8>(data[i]) << 8) | static_cast<quint8>(data[i + 1]), 16);
}

}  // namespace

QString BoardText::cleanArgument(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        // The two separators are named apart because Unicode does not class them as control
        // characters. Each character is replaced by one space, so the length stays the same.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return clean;
}

QString BoardText::resultTextWithAnswer(const QString& answer) {
    qsizetype at = 0;
    for (;;) {
        const QStringView rest = QStringView(answer).mid(at);
        if (rest.startsWith(QLatin1String("D ")) || rest.startsWith(QLatin1String("V ")) ||
            rest.startsWith(QLatin1String("E "))) {
            const QStringView text = rest.mid(2);
            const qsizetype cr = text.indexOf(QLatin1Char('\r'));
            return (cr < 0 ? text : text.left(cr)).toString();
        }
        // A result is recognised only at the start of a line, so the search goes on behind the
        // next line feed: "x\r\nD 12 34\r\nOk." gives "12 34".
        const qsizetype lf = answer.indexOf(QLatin1Char('\n'), at);
        if (lf < 0)
            return QString(QLatin1String(""));
        at = lf + 1;
    }
}

int BoardText::decimalValue(const QString& text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    // Holding the value at 2^32 keeps a long row of digits from overflowing, and is still beyond
    // int, so the clamp below gives the int limit: "99999999999" becomes 2147483647.
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - '0'), qint64(1) << 32);
    value = negative ? -value : value;
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Reads the number behind the first place where the key stands: "n=12 m=3" with the key "m=" gives
// 3. A missing key, or nothing behind it, gives -1; text without digits there gives 0.
int BoardText::keyedValue(const QString& resultText, const QString& key) {
    const qsizetype at = resultText.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype end = at + key.size();
    if (end >= resultText.size())
        return -1;
    return decimalValue(resultText, end);
}

QByteArray BoardText::wordDataWithResultText(const QString& resultText) {
    QByteArray data;
    // Each piece becomes two bytes, high byte first: "a1f 3" gives 0a 1f 00 03. An empty piece, as
    // a closing space leaves, adds a zero word.
    for (const QString& piece : resultText.split(QLatin1Char(' '))) {
        const int value = intValueWithHexString(piece);
        data.append(static_cast<char>((value >> 8) & 0xff));
        data.append(static_cast<char>(value & 0xff));
    }
    return data;
}

QStringList BoardText::dumpLinesWithAnswer(const QString& answer) {
    QStringList lines;
    for (const QString& line : answer.split(QLatin1Char('\n'))) {
        const qsizetype cr = line.indexOf(QLatin1Char('\r'));
        // A line without a carriage return is left out. The kept text starts at column 17, counted
        // from the start of the line, and ends before the return.
        if (line.contains(QLatin1String("D rom data ")) && cr >= 0)
            lines.append(line.mid(17, cr - 17));
    }
    return lines;
}

QByteArray BoardText::dumpDataWithLines(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) {
        const QStringList pieces = line.split(QLatin1Char(' '));
        // At most 16 pieces of a line count as bytes, so text behind them is not taken for data.
        for (qsizetype i = 0; i < pieces.size() && i < 16; ++i)
            data.append(static_cast<char>(intValueWithHexString(pieces.at(i)) & 0xff));
    }
    return data;
}

QStringList BoardText::wordStringsWithData(const QByteArray& data) {
    QStringList strings;
    // A line holds up to 32 bytes as 16 four-digit words; an odd last byte follows as two digits,
    // so 0a 1f 05 gives "0a1f 05 ". Empty data gives no line.
    for (qsizetype at = 0; at < data.size(); at += 32) {
        QString line;
        const qsizetype end = std::min(at + 32, data.size());
        qsizetype i = at;
        for (; i + 1 < end; i += 2)
            line += word(data, i).rightJustified(4, QLatin1Char('0')) + QLatin1Char(' ');
        if (i < end)
            line += QString::number(static_cast<quint8>(data[i]), 16).rightJustified(2, QLatin1Char('0')) +
                    QLatin1Char(' ');
        strings.append(line);
    }
    return strings;
}

QString BoardText::hexStringWithData(const QByteArray& data) {
    QString text;
    // An odd last byte is left out.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text += word(data, i) + QLatin1Char(' ');
    return text;
}

QStringList BoardText::byteStringsWithData(const QByteArray& data) {
    QStringList strings;
    qsizetype at = 0;
    // The body runs once even for empty data, which therefore gives one empty line.
    do {
        QString line;
        for (qsizetype i = at; i < std::min(at + 16, data.size()); ++i)
            line += QString::number(static_cast<quint8>(data[i]), 16) + QLatin1Char(' ');
        strings.append(line);
        at += 16;
    } while (at < data.size());
    return strings;
}

int BoardText::intValueWithHexString(const QString& text) {
    // Unsigned arithmetic lets longer text wrap, so only the last eight digits count; "ffffffff"
    // comes out as -1.
    quint32 value = 0;
    for (const QChar c : text)
        value = value * 16 + static_cast<quint32>(hexDigit(c));
    return static_cast<int>(value);
}

QString BoardText::helpTextWithAnswer(const QString& answer) {
    QStringList pieces = answer.split(QLatin1Char('\n'));
    if (pieces.size() < 3)
        return QString(QLatin1String(""));
    // The last two pieces are dropped, the end mark and the empty rest when the answer closes with
    // a line feed: "V a\nV b\nOk.\n" gives "a\nb".
    pieces.resize(pieces.size() - 2);
    for (QString& piece : pieces) {
        const qsizetype at = piece.indexOf(QLatin1String("V "));
        if (at >= 0)
            piece = piece.mid(at + 2);
    }
    return pieces.join(QLatin1Char('\n'));
}
