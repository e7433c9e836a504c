#include "feeds/FeedTextCleaner.h"

#include "messages/LogbookWriter.h"

namespace {

const QString kPulloutBreak = QStringLiteral("watchBreak:RSSReader:pulloutTextString");
const QString kHeadBreak = QStringLiteral("watchBreak:RSSReader:removeHeadSpace");
constexpr std::chrono::milliseconds kWatchLimit{1000};

}  // namespace

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList)
    : FeedTextCleaner(msgList, [] { return std::chrono::steady_clock::now(); }) {}

FeedTextCleaner::FeedTextCleaner(LogbookWriter* msgList, WatchClock watchClock)
    : m_msgList(msgList), m_watchClock(std::move(watchClock)) {}

std::optional<QString> FeedTextCleaner::pulloutTextString(const QString& text) const {
    const auto start = m_watchClock();
    QString s = text;
    for (;;) {
        if (m_watchClock() - start > kWatchLimit) {
            if (m_msgList) {
                m_msgList->writeWatchTimeBreakLog(kPulloutBreak);
            }
            return std::nullopt;
        }
        bool applied = false;
        static const QString rules[3][2] = {{QStringLiteral("<a"), QStringLiteral("/a>")},
                                            {QStringLiteral("<span"), QStringLiteral("/span>")},
                                            {QStringLiteral("<"), QStringLiteral(">")}};
        for (const auto& rule : rules) {
            const qsizetype p = s.indexOf(rule[0]);
            if (p < 0) {
                continue;
            }
            const qsizetype q = s.indexOf(rule[1], p);
            if (q < 0) {
                s.truncate(p);
                continue;
            }
            qsizetype end = q + rule[1].size();
            if (end < s.size() && s.at(end) == u'\n') {
                ++end;
            }
            s.remove(p, end - p);
            applied = true;
            break;
        }
        if (!applied) {
            const qsizetype p = s.indexOf(QStringLiteral("&nbsp;"));
            if (p >= 0) {
                s.replace(p, 6, QStringLiteral(" "));
                applied = true;
            }
        }
        if (!applied) {
            break;
        }
    }
    const qsizetype lt = s.indexOf(QStringLiteral("&lt;"));
    if (lt >= 0) {
        s.truncate(lt);
    }
    for (QChar& c : s) {
        if (c.unicode() <= 0x1f) {
            c = u' ';
        }
    }
    const auto head = removeHeadSpace(s);
    if (!head) {
        return std::nullopt;
    }
    return removeTailSpace(*head);
}

std::optional<QString> FeedTextCleaner::removeHeadSpace(const QString& text) const {
    const auto start = m_watchClock();
    QString s = text;
    bool first = true;
    while (!s.isEmpty()) {
        if (!first && m_watchClock() - start > kWatchLimit) {
            if (m_msgList) {
                m_msgList->writeWatchTimeBreakLog(kHeadBreak);
            }
            return std::nullopt;
        }
        first = false;
        bool removed = false;
        if (s.startsWith(u' ')) {
            s.remove(0, 1);
            removed = true;
        }
        if (s.startsWith(QChar(0x3000))) {
            s.remove(0, 1);
            removed = true;
        }
        if (!removed) {
            break;
        }
    }
    return s;
}

std::optional<QString> FeedTextCleaner::removeTailSpace(const QString& text) const {
    const auto start = m_watchClock();
    QString s = text;
    bool first = true;
    while (!s.isEmpty() && s.back().unicode() <= 0x20) {
        if (!first && m_watchClock() - start > kWatchLimit) {
            if (m_msgList) {
                m_msgList->writeWatchTimeBreakLog(kPulloutBreak);
            }
            return std::nullopt;
        }
        first = false;
        s.chop(1);
    }
    return s;
}
