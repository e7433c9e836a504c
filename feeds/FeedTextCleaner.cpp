#include "feeds/FeedTextCleaner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/LogbookWriter.h"
#include "feeds/AngleScanner.h"
#include "feeds/PassWatch.h"
#include "platform/Clock.h"

namespace {

const QString kPulloutBreak = QStringLiteral("watchBreak:RSSReader:pulloutTextString");
const QString kHeadBreak = QStringLiteral("watchBreak:RSSReader:removeHeadSpace");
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
    // The result is a view of source or of out, which the sweep empties and fills; out keeps
    // its capacity, so a caller that sweeps many texts allocates once.
    MarkupSweep(View source, std::span<const MarkPair> rules, PassWatch& watch, Text& out)
        : m_source(source), m_rules(rules), m_watch(watch), m_out(out), m_re(source.size()) {
        m_nextOpen.fill(kUnknown);
        m_out.resize(0);
    }

    // What a sweep of the anchors leaves holds no "<a": this sweep need not look for one
    // outside the joins of its removals.
    MarkupSweep& withoutFirstOpen() {
        m_nextOpen[0] = -1;
        return *this;
    }

    std::optional<View> run() {
        for (;;) {
            if (!m_watch.pass()) {
                return std::nullopt;
            }
            if (!applyFirstRule()) {
                if (m_rs == 0 && m_out.isEmpty()) {
                    return m_source.first(m_re);
                }
                appendSource(m_re);
                return View(m_out);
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
        if (m_out.capacity() < m_source.size()) {
            m_out.reserve(m_source.size());
        }
        m_out.append(m_source.sliced(m_rs, end - m_rs));
    }

    // The source up to the end of the rest; positions in it are source positions.
    View rest() const { return m_source.first(m_re); }

    View m_source;
    std::span<const MarkPair> m_rules;
    PassWatch& m_watch;
    Text& m_out;
    qsizetype m_rs = 0;
    qsizetype m_re;
    std::array<qsizetype, kMaxRules> m_nextOpen{};
};

template <typename Text>
std::optional<Text> replaceNbsp(const Text& text, PassWatch& watch) {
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

// The trims watch every pass after the first, and the first takes a constant time: their
// watches start with the second pass, so the common text that needs one pass reads no clock.
template <typename View>
std::optional<qsizetype> headSpaceLength(View view, const FeedTextCleaner::WatchClock& clock,
                                         LogbookWriter* log) {
    std::optional<PassWatch> watch;
    qsizetype from = 0;
    for (bool first = true; from < view.size(); first = false) {
        if (!first && !(watch ? watch : watch.emplace(clock))->pass()) {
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
    return from;
}

template <typename Text>
std::optional<Text> removeHead(const Text& text, const FeedTextCleaner::WatchClock& clock,
                               LogbookWriter* log) {
    using View = typename ViewOf<Text>::type;
    const std::optional<qsizetype> from = headSpaceLength(View(text), clock, log);
    if (!from) {
        return std::nullopt;
    }
    return *from == 0 ? text : text.sliced(*from);
}

template <typename View>
std::optional<qsizetype> lengthWithoutTailSpace(View text, const FeedTextCleaner::WatchClock& clock,
                                                LogbookWriter* log) {
    std::optional<PassWatch> watch;
    qsizetype size = text.size();
    for (bool first = true; size > 0 && unit(text[size - 1]) <= 0x20; first = false) {
        if (!first && !(watch ? watch : watch.emplace(clock))->pass()) {
            if (log) {
                log->writeWatchTimeBreakLog(kPulloutBreak);
            }
            return std::nullopt;
        }
        --size;
    }
    return size;
}

template <typename Text>
std::optional<Text> removeTail(const Text& text, const FeedTextCleaner::WatchClock& clock,
                               LogbookWriter* log) {
    using View = typename ViewOf<Text>::type;
    const std::optional<qsizetype> size = lengthWithoutTailSpace(View(text), clock, log);
    if (!size) {
        return std::nullopt;
    }
    return *size == text.size() ? text : text.first(*size);
}

constexpr std::array<MarkPair, 1> kAnchors{kAnchor};
constexpr std::array<MarkPair, 2> kAnchorsAndSpans{kAnchor, kSpan};
constexpr std::array<MarkPair, 1> kTags{kTag};

// Of two output buffers, the one a view does not read from.
template <typename Text, typename View>
Text& bufferBesides(View view, Text& first, Text& second) {
    return view.data() == first.constData() ? second : first;
}

std::optional<QString> pulloutText(const QString& text, const FeedTextCleaner::WatchClock& clock,
                                   LogbookWriter* log) {
    PassWatch watch(clock);
    QString first;
    QString second;
    std::optional<QStringView> swept = MarkupSweep<QString>(text, kAnchors, watch, first).run();
    if (swept) {
        swept =
            MarkupSweep<QString>(*swept, kAnchorsAndSpans, watch, bufferBesides(*swept, first, second)).run();
    }
    if (swept) {
        swept = MarkupSweep<QString>(*swept, kTags, watch, bufferBesides(*swept, first, second)).run();
    }
    std::optional<QString> s;
    if (swept) {
        // The result is a prefix of the input or of a buffer: the buffer itself is taken and
        // the other freed, so no more than two texts are held at once.
        QString* buffer = swept->data() == first.constData()    ? &first
                          : swept->data() == second.constData() ? &second
                                                                : nullptr;
        QString swept16 = buffer ? std::move(*buffer) : text;
        swept16.truncate(swept->size());
        first = QString();
        second = QString();
        s = replaceNbsp(swept16, watch);
    }
    if (!s) {
        if (log) {
            log->writeWatchTimeBreakLog(kPulloutBreak);
        }
        return std::nullopt;
    }

    const qsizetype lt = findMark(QStringView(*s), "&lt;", 0);
    if (lt >= 0) {
        s->truncate(lt);
    }
    // Look before writing: a text without control characters stays shared with the input.
    const auto isControl = [](QChar c) { return unit(c) <= 0x1f; };
    if (std::any_of(s->cbegin(), s->cend(), isControl)) {
        std::replace_if(s->begin(), s->end(), isControl, QChar(u' '));
    }
    const std::optional<QString> head = removeHead(*s, clock, log);
    if (!head) {
        return std::nullopt;
    }
    return removeTail(*head, clock, log);
}

// Copies length bytes of a text that ends at `end`, each control character (at or below 0x1f)
// as a space. It may write up to 15 bytes beyond them: `to` stays at or behind `from` in a
// buffer as long as the text.
void copyWithoutControls(const char* from, qsizetype length, const char* end, char* to) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i highestControl = _mm_set1_epi8(0x1f);
    const __m128i space = _mm_set1_epi8(' ');
    for (; i < length && from + i + 16 <= end; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(here, highestControl), here);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_or_si128(_mm_andnot_si128(control, here), _mm_and_si128(control, space)));
    }
#else
    (void)end;
#endif
    for (; i < length; ++i) {
        const char c = from[i];
        to[i] = static_cast<unsigned char>(c) <= 0x1f ? ' ' : c;
    }
}

// All the markup passes in one left-to-right sweep, for the markup of nearly every feed: no
// '<' inside a tag and no "<a" inside a span. Then no removal can join a new mark (that needs a
// '<' followed by another before any '>'), removals never overlap one another, and removing
// each element where it starts gives what removing every anchor, then every span, then every
// tag gives, but for one thing: an element that ends where one of a rule before its own begins
// takes the line feed that follows the other's removal, so a line feed after such a run is
// left to the passes too. A text that is not so answers `tangled` for the passes one rule at a
// time. Control characters are written as spaces on the way (no mark holds one).
//
// Without `tangled` the text holds no anchor or span any more and only the tag passes run; a
// tag removal starts at the first '<', so nothing before it holds one and they too go left to
// right.
std::optional<qsizetype> removeMarkup(QByteArrayView text, PassWatch& watch, char* out, bool* tangled) {
    const char* p = text.data();
    const qsizetype n = text.size();
    qsizetype read = 0;
    qsizetype written = 0;
    // The rule of the last removal (0 anchor, 1 span, 2 tag), where it ended without a line
    // feed, and whether a run of adjacent removals holds one of a later rule before an earlier.
    int lastRule = 0;
    qsizetype lastEnd = -1;
    bool runOutOfOrder = false;
    AngleScanner angles(text);
    for (;;) {
        if (!watch.pass()) {
            return std::nullopt;
        }
        const qsizetype open = angles.nextOpen(read);
        copyWithoutControls(p + read, open - read, p + n, out + written);
        written += open - read;
        if (open == n) {
            return written;
        }
        qsizetype end = -1;
        int rule = 2;
        if (tangled && open + 1 < n && p[open + 1] == 'a') {
            rule = 0;
            const qsizetype close = findMark(text, kAnchor.close, open);
            end = close < 0 ? -1 : close + static_cast<qsizetype>(kAnchor.close.size());
        } else if (tangled && n - open >= 5 && std::memcmp(p + open + 1, "span", 4) == 0) {
            rule = 1;
            const qsizetype close = findMark(text, kSpan.close, open);
            if (close >= 0 && findMark(text.first(close), kAnchor.open, open) >= 0) {
                *tangled = true;
                return std::nullopt;
            }
            end = close < 0 ? -1 : close + static_cast<qsizetype>(kSpan.close.size());
        } else {
            const qsizetype close = tangled ? angles.nextAngle(open + 1) : angles.nextClose(open + 1);
            if (close < n && p[close] == '<') {
                *tangled = true;
                return std::nullopt;
            }
            end = close < n ? close + 1 : -1;
        }
        if (end < 0) {
            return written;  // an unclosed element cuts the text
        }
        if (open != lastEnd) {
            runOutOfOrder = false;
        } else if (rule < lastRule) {
            runOutOfOrder = true;
        }
        read = end;
        lastRule = rule;
        lastEnd = end;
        if (read < n && p[read] == '\n') {
            if (runOutOfOrder) {
                *tangled = true;
                return std::nullopt;
            }
            ++read;
            lastEnd = -1;
        }
    }
}

// Every "&nbsp;" becomes a space and the text ends before its first "&lt;", in place. Neither
// mark can overlap the other or itself, so one left-to-right walk gives what the passes give.
std::optional<qsizetype> replaceEntities(char* text, qsizetype length, PassWatch& watch) {
    auto* amp = static_cast<char*>(std::memchr(text, '&', static_cast<size_t>(length)));
    if (!amp) {
        return length;
    }
    static constexpr std::string_view nbsp = "&nbsp;";
    static constexpr std::string_view lt = "&lt;";
    const QByteArrayView view(text, length);
    qsizetype read = amp - text;
    qsizetype written = read;
    for (;;) {
        if (markAt(view, read, lt)) {
            return written;
        }
        if (markAt(view, read, nbsp)) {
            if (!watch.pass()) {
                return std::nullopt;
            }
            text[written++] = ' ';
            read += static_cast<qsizetype>(nbsp.size());
        } else {
            text[written++] = '&';
            ++read;
        }
        const auto* next =
            static_cast<const char*>(std::memchr(text + read, '&', static_cast<size_t>(length - read)));
        const qsizetype end = next ? next - text : length;
        if (written != read) {  // before the first replacement the text stays where it is
            std::memmove(text + written, text + read, static_cast<size_t>(end - read));
        }
        written += end - read;
        read = end;
        if (!next) {
            return written;
        }
    }
}

// The buffers of the clean-up on UTF-8, kept by each thread that reads feeds so a read of many
// descriptions allocates them once; a very long description's are not kept.
struct Buffers {
    QByteArray first;
    QByteArray second;
};
constexpr qsizetype kKeptBufferBytes = 1 << 20;

void writePulloutBreak(LogbookWriter* log) {
    if (log) {
        log->writeWatchTimeBreakLog(kPulloutBreak);
    }
}

// The text without its markup, control characters as spaces, in one of the buffers; null after
// a watch break.
char* withoutMarkup(QByteArrayView text, PassWatch& watch, Buffers& buffers, qsizetype& length) {
    bool tangled = false;
    buffers.first.resize(text.size());
    const std::optional<qsizetype> once = removeMarkup(text, watch, buffers.first.data(), &tangled);
    if (!tangled) {
        length = once.value_or(0);
        return once ? buffers.first.data() : nullptr;
    }
    std::optional<QByteArrayView> swept = MarkupSweep<QByteArray>(text, kAnchors, watch, buffers.first).run();
    if (swept) {
        swept = MarkupSweep<QByteArray>(*swept, kAnchorsAndSpans, watch,
                                        bufferBesides(*swept, buffers.first, buffers.second))
                    .withoutFirstOpen()
                    .run();
    }
    if (!swept) {
        return nullptr;
    }
    QByteArray& out = bufferBesides(*swept, buffers.first, buffers.second);
    out.resize(swept->size());
    const std::optional<qsizetype> tagsRemoved = removeMarkup(*swept, watch, out.data(), nullptr);
    length = tagsRemoved.value_or(0);
    return tagsRemoved ? out.data() : nullptr;
}

std::optional<QString> cleanUtf8(QByteArrayView text, PassWatch& watch, Buffers& buffers,
                                 const FeedTextCleaner::WatchClock& clock, LogbookWriter* log) {
    static const char nothing = 0;
    if (text.data() == nullptr) {
        text = QByteArrayView(&nothing, 0);  // the byte searches below want an address
    }
    qsizetype markupFree = 0;
    char* o = withoutMarkup(text, watch, buffers, markupFree);
    const std::optional<qsizetype> length = o ? replaceEntities(o, markupFree, watch) : std::nullopt;
    if (!length) {
        writePulloutBreak(log);
        return std::nullopt;
    }
    const std::optional<qsizetype> head = headSpaceLength(QByteArrayView(o, *length), clock, log);
    if (!head) {
        return std::nullopt;
    }
    const std::optional<qsizetype> rest =
        lengthWithoutTailSpace(QByteArrayView(o + *head, *length - *head), clock, log);
    if (!rest) {
        return std::nullopt;
    }
    return QString::fromUtf8(o + *head, *rest);
}

std::optional<QString> pulloutUtf8(QByteArrayView text, const FeedTextCleaner::WatchClock& clock,
                                   LogbookWriter* log) {
    thread_local Buffers buffers;
    PassWatch watch(clock);
    std::optional<QString> cleaned = cleanUtf8(text, watch, buffers, clock, log);
    for (QByteArray* buffer : {&buffers.first, &buffers.second}) {
        if (buffer->capacity() > kKeptBufferBytes) {
            *buffer = QByteArray();
        }
    }
    return cleaned;
}

}  // namespace

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList) : FeedTextCleaner(msgList, &Clock::steadyNow) {}

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList, WatchClock watchClock)
    : m_msgList(msgList), m_watchClock(std::move(watchClock)) {}

std::optional<QString> FeedTextCleaner::pulloutTextString(const QString& text) const {
    return pulloutText(text, m_watchClock, m_msgList);
}

std::optional<QString> FeedTextCleaner::pulloutTextString(QByteArrayView utf8) const {
    return pulloutUtf8(utf8, m_watchClock, m_msgList);
}

std::optional<QString> FeedTextCleaner::removeHeadSpace(const QString& text) const {
    return removeHead(text, m_watchClock, m_msgList);
}

std::optional<QString> FeedTextCleaner::removeTailSpace(const QString& text) const {
    return removeTail(text, m_watchClock, m_msgList);
}
