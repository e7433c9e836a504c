#include "feeds/FeedTextCleaner.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/LogbookWriter.h"
#include "platform/Clock.h"

namespace {

const QString kPulloutBreak = QStringLiteral("watchBreak:RSSReader:pulloutTextString");
const QString kHeadBreak = QStringLiteral("watchBreak:RSSReader:removeHeadSpace");
constexpr std::chrono::milliseconds kWatchLimit{1000};
// Reading the clock at every pass would cost more than most passes do.
constexpr int kPassesPerReading = 64;

class Watch {
public:
    explicit Watch(const FeedTextCleaner::WatchClock& clock) : m_clock(clock), m_start(clock()) {}

    // A watched pass of the loop starts; false once the watch has run out. The first one always
    // reads the clock, so a watch that has already run out is never missed.
    bool pass() {
        if (m_passes++ % kPassesPerReading != 0) {
            return true;
        }
        return m_clock() - m_start <= kWatchLimit;
    }

private:
    const FeedTextCleaner::WatchClock& m_clock;
    std::chrono::steady_clock::time_point m_start;
    qint64 m_passes = 0;
};

// The clean-up runs on UTF-16 text or straight on the UTF-8 bytes of a document (no conversion
// of what it removes). Every mark is ASCII and no byte of a multi-byte UTF-8 sequence is, so both
// give the same text.
char16_t unit(QChar c) {
    return c.unicode();
}
char16_t unit(char c) {
    return static_cast<unsigned char>(c);
}
template <typename Text>
struct ViewOf;
template <>
struct ViewOf<QString> {
    using type = QStringView;
};
template <>
struct ViewOf<QByteArray> {
    using type = QByteArrayView;
};

qsizetype findUnit(QStringView text, char c, qsizetype from) {
    return text.indexOf(QChar(QLatin1Char(c)), from);
}

// Marks are a few characters long; a plain loop beats the library's general comparison.
template <typename View>
bool markAt(View text, qsizetype at, std::string_view mark) {
    const qsizetype length = static_cast<qsizetype>(mark.size());
    if (at < 0 || text.size() - at < length) {
        return false;
    }
    for (qsizetype i = 0; i < length; ++i) {
        if (unit(text[at + i]) != static_cast<unsigned char>(mark[static_cast<size_t>(i)])) {
            return false;
        }
    }
    return true;
}

// The first place from `from` on where the bytes c0 c1 stand side by side. Sixteen places are
// tested at once: in HTML a '<' comes every few dozen bytes, so hopping from one '<' to the next
// costs more in calls than it saves.
qsizetype findPair(QByteArrayView text, char c0, char c1, qsizetype from) {
    const char* s = text.data();
    const qsizetype n = text.size();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(c0);
    const __m128i second = _mm_set1_epi8(c1);
    for (; i + 17 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const int hits =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second)));
        if (hits != 0) {
            return i + __builtin_ctz(static_cast<unsigned>(hits));
        }
    }
#endif
    for (; i + 1 < n; ++i) {
        if (s[i] == c0 && s[i + 1] == c1) {
            return i;
        }
    }
    return -1;
}

qsizetype findStart(QStringView text, std::string_view mark, qsizetype from) {
    return findUnit(text, mark.front(), from);
}
// One byte, tested sixteen at a time in line: the next tag is usually a few dozen bytes on.
qsizetype findByte(QByteArrayView text, char c, qsizetype from) {
    const char* s = text.data();
    const qsizetype n = text.size();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(here, wanted));
        if (hits != 0) {
            return i + __builtin_ctz(static_cast<unsigned>(hits));
        }
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == c) {
            return i;
        }
    }
    return -1;
}

qsizetype findStart(QByteArrayView text, std::string_view mark, qsizetype from) {
    return mark.size() >= 2 ? findPair(text, mark[0], mark[1], from) : findByte(text, mark.front(), from);
}

// A general substring search does not vectorise; looking for the mark's start does.
template <typename View>
qsizetype findMark(View text, std::string_view mark, qsizetype from) {
    const qsizetype length = static_cast<qsizetype>(mark.size());
    for (;;) {
        const qsizetype found = findStart(text, mark, from);
        if (found < 0 || text.size() - found < length) {
            return -1;
        }
        if (markAt(text, found, mark)) {
            return found;
        }
        from = found + 1;
    }
}

// An element removed together with everything up to its closing mark.
struct MarkPair {
    std::string_view open;
    std::string_view close;
};

constexpr MarkPair kAnchor{"<a", "/a>"};
constexpr MarkPair kSpan{"<span", "/span>"};
constexpr MarkPair kTag{"<", ">"};

// Runs the removal passes of `rules` (in priority order) over `source` in one left-to-right
// sweep. The text of a pass is kept as `out` + source[rs, re): `out` holds no opening mark of
// any rule and the rest is untouched source. A pass removes from the first opening mark, which
// is either in the rest or straddles the join of the previous removal (the end of `out`, e.g.
// "<" + "a"). No closing mark starts with a character of an opening mark, so the closing search
// only reads the rest.
//
// Sweeps go group by group so that every "<a" goes before any "<span" is looked at: first
// anchors, then spans with anchors (a span removal can join a new "<a"), then tags. A tag
// removal starts at the first '<', so nothing before its join holds a '<' and it can never
// join a new "<a" or "<span"; no earlier group has to run again.
template <typename Text>
class MarkupSweep {
    using View = typename ViewOf<Text>::type;

public:
    MarkupSweep(const Text& source, std::span<const MarkPair> rules, Watch& watch)
        : m_text(source), m_source(source), m_rules(rules), m_watch(watch), m_re(source.size()) {
        m_nextOpen.fill(kUnknown);
    }

    std::optional<Text> run() {
        for (;;) {
            if (!m_watch.pass()) {
                return std::nullopt;
            }
            if (!applyFirstRule()) {
                if (m_rs == 0 && m_out.isEmpty()) {
                    return m_re == m_source.size() ? m_text : m_text.first(m_re);
                }
                appendSource(m_re);
                return std::move(m_out);
            }
        }
    }

private:
    static constexpr qsizetype kUnknown = -2;
    static constexpr std::size_t kMaxRules = 2;

    // One pass: true when a rule removed something, false when it only cut or found nothing.
    bool applyFirstRule() {
        for (std::size_t k = 0; k < m_rules.size(); ++k) {
            const MarkPair& rule = m_rules[k];
            const qsizetype straddle = straddlingOpen(rule.open);
            qsizetype open = m_re;
            if (straddle == 0) {
                open = nextOpenInRest(k);
                if (open < 0) {
                    continue;
                }
            }
            const qsizetype closeFrom = straddle > 0 ? m_rs : open;
            const qsizetype close = findMark(rest(), rule.close, closeFrom);
            if (close < 0) {
                cutAt(straddle, open);
                continue;
            }
            if (straddle > 0) {
                m_out.chop(straddle);
            } else {
                appendSource(open);
            }
            m_rs = close + static_cast<qsizetype>(rule.close.size());
            if (m_rs < m_re && unit(m_source[m_rs]) == u'\n') {
                ++m_rs;
            }
            return true;
        }
        return false;
    }

    // How many characters of an opening mark that ends in the rest stand at the end of `out`
    // (0 when none does). Marks do not overlap themselves, so at most one can straddle.
    qsizetype straddlingOpen(std::string_view open) const {
        for (qsizetype inOut = static_cast<qsizetype>(open.size()) - 1; inOut > 0; --inOut) {
            const qsizetype inRest = static_cast<qsizetype>(open.size()) - inOut;
            if (m_re - m_rs >= inRest &&
                markAt(View(m_out), m_out.size() - inOut, open.substr(0, static_cast<size_t>(inOut))) &&
                markAt(m_source, m_rs, open.substr(static_cast<size_t>(inOut)))) {
                return inOut;
            }
        }
        return 0;
    }

    qsizetype nextOpenInRest(std::size_t k) {
        qsizetype& next = m_nextOpen[k];
        if (next == kUnknown || (next >= 0 && next < m_rs)) {
            next = findMark(rest(), m_rules[k].open, m_rs);
        }
        return next;
    }

    void cutAt(qsizetype straddle, qsizetype open) {
        if (straddle > 0) {
            m_out.chop(straddle);
            m_re = m_rs;
        } else {
            m_re = open;
        }
        for (std::size_t k = 0; k < m_rules.size(); ++k) {
            if (m_nextOpen[k] >= 0 && m_nextOpen[k] + static_cast<qsizetype>(m_rules[k].open.size()) > m_re) {
                m_nextOpen[k] = -1;
            }
        }
    }

    void appendSource(qsizetype end) {
        if (m_out.capacity() == 0) {
            m_out.reserve(m_source.size());
        }
        m_out.append(m_source.sliced(m_rs, end - m_rs));
    }

    // The source up to the end of the rest; positions in it are source positions.
    View rest() const { return m_source.first(m_re); }

    const Text& m_text;
    View m_source;
    std::span<const MarkPair> m_rules;
    Watch& m_watch;
    Text m_out;
    qsizetype m_rs = 0;
    qsizetype m_re;
    std::array<qsizetype, kMaxRules> m_nextOpen{};
};

template <typename Text>
std::optional<Text> replaceNbsp(const Text& text, Watch& watch) {
    using View = typename ViewOf<Text>::type;
    static constexpr std::string_view nbsp = "&nbsp;";
    const View view(text);
    qsizetype found = findMark(view, nbsp, 0);
    if (found < 0) {
        return text;
    }
    Text out;
    out.reserve(text.size());
    qsizetype from = 0;
    // A space never completes an entity, so replacing left to right matches first-occurrence passes.
    while (found >= 0) {
        if (!watch.pass()) {
            return std::nullopt;
        }
        out.append(view.sliced(from, found - from));
        out.append(' ');
        from = found + static_cast<qsizetype>(nbsp.size());
        found = findMark(view, nbsp, from);
    }
    out.append(view.sliced(from));
    return out;
}

// The length of an ideographic space at `at` (one UTF-16 unit, three UTF-8 bytes), else 0.
qsizetype ideographicSpaceAt(QStringView text, qsizetype at) {
    return at < text.size() && text[at] == QChar(0x3000) ? 1 : 0;
}
qsizetype ideographicSpaceAt(QByteArrayView text, qsizetype at) {
    return text.size() - at >= 3 && text.sliced(at, 3) == QByteArrayView("\xE3\x80\x80") ? 3 : 0;
}

template <typename Text>
std::optional<Text> removeHead(const Text& text, const FeedTextCleaner::WatchClock& clock,
                               LogbookWriter* log) {
    using View = typename ViewOf<Text>::type;
    Watch watch(clock);
    const View view(text);
    qsizetype from = 0;
    for (bool first = true; from < view.size(); first = false) {
        if (!first && !watch.pass()) {
            if (log) {
                log->writeWatchTimeBreakLog(kHeadBreak);
            }
            return std::nullopt;
        }
        const qsizetype before = from;
        if (unit(view[from]) == u' ') {
            ++from;
        }
        from += ideographicSpaceAt(view, from);
        if (from == before) {
            break;
        }
    }
    return from == 0 ? text : text.sliced(from);
}

template <typename Text>
std::optional<Text> removeTail(const Text& text, const FeedTextCleaner::WatchClock& clock,
                               LogbookWriter* log) {
    Watch watch(clock);
    qsizetype size = text.size();
    for (bool first = true; size > 0 && unit(text[size - 1]) <= 0x20; first = false) {
        if (!first && !watch.pass()) {
            if (log) {
                log->writeWatchTimeBreakLog(kPulloutBreak);
            }
            return std::nullopt;
        }
        --size;
    }
    return size == text.size() ? text : text.first(size);
}

template <typename Text>
std::optional<Text> pullout(const Text& text, const FeedTextCleaner::WatchClock& clock, LogbookWriter* log) {
    using View = typename ViewOf<Text>::type;
    Watch watch(clock);
    static constexpr std::array<MarkPair, 1> anchors{kAnchor};
    static constexpr std::array<MarkPair, 2> anchorsAndSpans{kAnchor, kSpan};
    static constexpr std::array<MarkPair, 1> tags{kTag};

    std::optional<Text> s = MarkupSweep<Text>(text, anchors, watch).run();
    if (s) {
        s = MarkupSweep<Text>(*s, anchorsAndSpans, watch).run();
    }
    if (s) {
        s = MarkupSweep<Text>(*s, tags, watch).run();
    }
    if (s) {
        s = replaceNbsp(*s, watch);
    }
    if (!s) {
        if (log) {
            log->writeWatchTimeBreakLog(kPulloutBreak);
        }
        return std::nullopt;
    }

    const qsizetype lt = findMark(View(*s), "&lt;", 0);
    if (lt >= 0) {
        s->truncate(lt);
    }
    // Look before writing: a text without control characters stays shared with the input.
    const auto isControl = [](auto c) { return unit(c) <= 0x1f; };
    if (std::any_of(s->cbegin(), s->cend(), isControl)) {
        std::replace_if(s->begin(), s->end(), isControl, ' ');
    }
    const std::optional<Text> head = removeHead(*s, clock, log);
    if (!head) {
        return std::nullopt;
    }
    return removeTail(*head, clock, log);
}

}  // namespace

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList) : FeedTextCleaner(msgList, &Clock::steadyNow) {}

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList, WatchClock watchClock)
    : m_msgList(msgList), m_watchClock(std::move(watchClock)) {}

std::optional<QString> FeedTextCleaner::pulloutTextString(const QString& text) const {
    return pullout(text, m_watchClock, m_msgList);
}

std::optional<QString> FeedTextCleaner::pulloutTextString(QByteArrayView utf8) const {
    const std::optional<QByteArray> cleaned =
        pullout(QByteArray::fromRawData(utf8.data(), utf8.size()), m_watchClock, m_msgList);
    if (!cleaned) {
        return std::nullopt;
    }
    return QString::fromUtf8(*cleaned);
}

std::optional<QString> FeedTextCleaner::removeHeadSpace(const QString& text) const {
    return removeHead(text, m_watchClock, m_msgList);
}

std::optional<QString> FeedTextCleaner::removeTailSpace(const QString& text) const {
    return removeTail(text, m_watchClock, m_msgList);
}
