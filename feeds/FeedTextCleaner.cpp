#include "feeds/FeedTextCleaner.h"

#include <algorithm>
#include <array>
#include <span>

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

// Marks are a few characters long; a plain loop beats the library's general comparison.
bool markAt(QStringView text, qsizetype at, QStringView mark) {
    if (at < 0 || text.size() - at < mark.size()) {
        return false;
    }
    for (qsizetype i = 0; i < mark.size(); ++i) {
        if (text[at + i] != mark[i]) {
            return false;
        }
    }
    return true;
}

// QStringView::indexOf(QStringView) does not vectorise; looking for the first character does.
qsizetype findMark(QStringView text, QStringView mark, qsizetype from) {
    const QChar first = mark.front();
    for (;;) {
        const qsizetype found = text.indexOf(first, from);
        if (found < 0 || text.size() - found < mark.size()) {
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
    QStringView open;
    QStringView close;
};

constexpr MarkPair kAnchor{u"<a", u"/a>"};
constexpr MarkPair kSpan{u"<span", u"/span>"};
constexpr MarkPair kTag{u"<", u">"};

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
class MarkupSweep {
public:
    MarkupSweep(const QString& source, std::span<const MarkPair> rules, Watch& watch)
        : m_text(source), m_source(source), m_rules(rules), m_watch(watch), m_re(source.size()) {
        m_nextOpen.fill(kUnknown);
    }

    std::optional<QString> run() {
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
            m_rs = close + rule.close.size();
            if (m_rs < m_re && m_source[m_rs] == u'\n') {
                ++m_rs;
            }
            return true;
        }
        return false;
    }

    // How many characters of an opening mark that ends in the rest stand at the end of `out`
    // (0 when none does). Marks do not overlap themselves, so at most one can straddle.
    qsizetype straddlingOpen(QStringView open) const {
        for (qsizetype inOut = open.size() - 1; inOut > 0; --inOut) {
            const qsizetype inRest = open.size() - inOut;
            if (m_re - m_rs >= inRest && markAt(m_out, m_out.size() - inOut, open.first(inOut)) &&
                markAt(m_source, m_rs, open.sliced(inOut))) {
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
            if (m_nextOpen[k] >= 0 && m_nextOpen[k] + m_rules[k].open.size() > m_re) {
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
    QStringView rest() const { return m_source.first(m_re); }

    const QString& m_text;
    QStringView m_source;
    std::span<const MarkPair> m_rules;
    Watch& m_watch;
    QString m_out;
    qsizetype m_rs = 0;
    qsizetype m_re;
    std::array<qsizetype, kMaxRules> m_nextOpen{};
};

std::optional<QString> replaceNbsp(const QString& text, Watch& watch) {
    static constexpr QStringView nbsp = u"&nbsp;";
    qsizetype found = findMark(text, nbsp, 0);
    if (found < 0) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    // A space never completes an entity, so replacing left to right matches first-occurrence passes.
    while (found >= 0) {
        if (!watch.pass()) {
            return std::nullopt;
        }
        out.append(QStringView(text).sliced(from, found - from));
        out.append(u' ');
        from = found + nbsp.size();
        found = findMark(text, nbsp, from);
    }
    out.append(QStringView(text).sliced(from));
    return out;
}

}  // namespace

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList) : FeedTextCleaner(msgList, &Clock::steadyNow) {}

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList, WatchClock watchClock)
    : m_msgList(msgList), m_watchClock(std::move(watchClock)) {}

std::optional<QString> FeedTextCleaner::pulloutTextString(const QString& text) const {
    Watch watch(m_watchClock);
    static constexpr std::array<MarkPair, 1> anchors{kAnchor};
    static constexpr std::array<MarkPair, 2> anchorsAndSpans{kAnchor, kSpan};
    static constexpr std::array<MarkPair, 1> tags{kTag};

    std::optional<QString> s = MarkupSweep(text, anchors, watch).run();
    if (s) {
        s = MarkupSweep(*s, anchorsAndSpans, watch).run();
    }
    if (s) {
        s = MarkupSweep(*s, tags, watch).run();
    }
    if (s) {
        s = replaceNbsp(*s, watch);
    }
    if (!s) {
        if (m_msgList) {
            m_msgList->writeWatchTimeBreakLog(kPulloutBreak);
        }
        return std::nullopt;
    }

    const qsizetype lt = findMark(*s, u"&lt;", 0);
    if (lt >= 0) {
        s->truncate(lt);
    }
    // Look before writing: a text without control characters stays shared with the input.
    const auto isControl = [](QChar c) { return c.unicode() <= 0x1f; };
    if (std::any_of(s->cbegin(), s->cend(), isControl)) {
        std::replace_if(s->begin(), s->end(), isControl, QChar(u' '));
    }
    const std::optional<QString> head = removeHeadSpace(*s);
    if (!head) {
        return std::nullopt;
    }
    return removeTailSpace(*head);
}

std::optional<QString> FeedTextCleaner::removeHeadSpace(const QString& text) const {
    Watch watch(m_watchClock);
    qsizetype from = 0;
    for (bool first = true; from < text.size(); first = false) {
        if (!first && !watch.pass()) {
            if (m_msgList) {
                m_msgList->writeWatchTimeBreakLog(kHeadBreak);
            }
            return std::nullopt;
        }
        const qsizetype before = from;
        if (text[from] == u' ') {
            ++from;
        }
        if (from < text.size() && text[from] == QChar(0x3000)) {
            ++from;
        }
        if (from == before) {
            break;
        }
    }
    return from == 0 ? text : text.sliced(from);
}

std::optional<QString> FeedTextCleaner::removeTailSpace(const QString& text) const {
    Watch watch(m_watchClock);
    qsizetype size = text.size();
    for (bool first = true; size > 0 && text[size - 1].unicode() <= 0x20; first = false) {
        if (!first && !watch.pass()) {
            if (m_msgList) {
                m_msgList->writeWatchTimeBreakLog(kPulloutBreak);
            }
            return std::nullopt;
        }
        --size;
    }
    return size == text.size() ? text : text.first(size);
}
