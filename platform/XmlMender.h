#pragma once

#include <QByteArray>
#include <optional>

// What a tolerant reader mends in UTF-8 text before the parse: HTML named entities become
// character references, bare ampersands literal ones, and forbidden controls spaces. Copies the
// text lazily: nothing is copied while nothing needs a change. The text must outlive the mender.
class XmlMender {
public:
    XmlMender(const char* data, qsizetype size) : s(data), n(size) {}

    // Answers the mended copy, or none when the text needs no change.
    std::optional<QByteArray> run();

private:
    void replace(qsizetype from, qsizetype to, const char* with);
    bool startsAt(qsizetype at, const char* text) const;
    qsizetype find(qsizetype from, const char* text) const;
    qsizetype skipMarkup(qsizetype at);
    qsizetype reference(qsizetype at);

    const char* s;
    qsizetype n;
    QByteArray m_out;
    qsizetype m_copied = 0;
    bool m_changed = false;
};
