#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Finds the next '<' (or '<' or '>', or '>') from bit masks of 64 bytes at a time, so the walk
// from tag to tag costs a few bit operations instead of a search per mark.
class AngleScanner {
public:
    explicit AngleScanner(QByteArrayView text) : m_text(text.data()), m_size(text.size()) {}

    qsizetype nextOpen(qsizetype from) { return next(from, true, false); }
    qsizetype nextClose(qsizetype from) { return next(from, false, true); }
    qsizetype nextAngle(qsizetype from) { return next(from, true, true); }

private:
    // The first position from `from` on whose byte is wanted, or the text's size.
    qsizetype next(qsizetype from, bool open, bool close) {
        while (from < m_size) {
            const qsizetype base = from & ~qsizetype{63};
            if (base != m_base) {
                load(base);
            }
            const quint64 wanted =
                ((open ? m_open : 0) | (close ? m_close : 0)) & (~quint64{0} << (from - base));
            if (wanted != 0) {
                return base + __builtin_ctzll(wanted);
            }
            from = base + 64;
        }
        return m_size;
    }

    void load(qsizetype base) {
        m_base = base;
        m_open = 0;
        m_close = 0;
#ifdef __SSE2__
        if (base + 64 <= m_size) {
            const __m128i open = _mm_set1_epi8('<');
            const __m128i close = _mm_set1_epi8('>');
            for (int k = 0; k < 4; ++k) {
                const __m128i here =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_text + base + 16 * k));
                m_open |= quint64(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, open))))
                          << (16 * k);
                m_close |= quint64(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, close))))
                           << (16 * k);
            }
            return;
        }
#endif
        for (qsizetype i = base; i < base + 64 && i < m_size; ++i) {
            m_open |= quint64(m_text[i] == '<') << (i - base);
            m_close |= quint64(m_text[i] == '>') << (i - base);
        }
    }

    const char* m_text;
    qsizetype m_size;
    qsizetype m_base = -1;
    quint64 m_open = 0;
    quint64 m_close = 0;
};
