#pragma once

#include <QFontMetricsF>
#include <QString>
#include <cstdint>

// The beginning of a text that a picture of bounded width can show. Measuring and drawing a text
// cost as much as the whole text, and a feed may carry a title of 100,000 characters of which the
// board keeps 10,000 columns: only a beginning that reaches the bound is measured and drawn.
class TextCut {
public:
    struct Part {
        QString text;        // the beginning; the whole text when it never reaches the bound
        double advance = 0;  // its advance in the metrics (before any widening factor)
    };

    // The shortest of the lengths 256, 512, 1024, ... (or the whole text) whose advance times
    // factor reaches width; a surrogate pair is never split. What lies just before width is drawn
    // as in the whole text when width leaves some room past what the picture keeps.
    static Part reaching(const QString& text, const QFontMetricsF& metrics, double factor, double width);

    // Tests: the UTF-16 units measured here so far in this process.
    static std::uint64_t unitsMeasured();
};
