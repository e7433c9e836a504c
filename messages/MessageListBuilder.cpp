#include "messages/MessageListBuilder.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

#include "platform/SystemLog.h"

namespace {

// Counts marked positions below a position, and finds the n-th one, in log time.
class PositionCounter {
public:
    explicit PositionCounter(qsizetype size) : m_tree(static_cast<size_t>(size) + 1, 0) {}
    void mark(qsizetype position) { add(position, 1); }
    void unmark(qsizetype position) { add(position, -1); }
    void markAll() {
        for (size_t i = 1; i < m_tree.size(); ++i) {
            ++m_tree[i];
            if (const size_t parent = i + (i & (~i + 1)); parent < m_tree.size())
                m_tree[parent] += m_tree[i];
        }
    }
    // The position of the marked one with n marked ones below it.
    qsizetype nthMarked(qsizetype n) const {
        size_t position = 0;
        size_t step = 1;
        while (step * 2 < m_tree.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (position + step < m_tree.size() && m_tree[position + step] <= n) {
                position += step;
                n -= m_tree[position];
            }
        }
        return qsizetype(position);
    }
    qsizetype markedBelow(qsizetype position) const {
        qsizetype sum = 0;
        for (size_t i = static_cast<size_t>(position); i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }

private:
    void add(qsizetype position, qsizetype delta) {
        for (size_t i = static_cast<size_t>(position) + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }
    std::vector<qsizetype> m_tree;
};

}  // namespace

Message MessageListBuilder::fromItem(const FeedItem& item, const std::optional<QString>& rssName) {
    Message message;
    message.headline = item.title;
    message.date = item.date;
    message.description = item.description;
    if (rssName) {
        message.rssName = *rssName;
        message.link = item.link;
    }
    return message;
}

void MessageListBuilder::sortByDate(List& list, bool newestFirst) {
    // The keys are read once; the comparisons then touch no record.
    struct Keyed {
        QString date;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.push_back(Keyed{list.at(i).date.value_or(QString()), i});
    std::stable_sort(keyed.begin(), keyed.end(), [newestFirst](const Keyed& a, const Keyed& b) {
        return newestFirst ? b.date < a.date : a.date < b.date;
    });
    List sorted;
    sorted.reserve(list.size());
    for (const Keyed& k : keyed)
        sorted.append(std::move(list[k.index]));
    list = std::move(sorted);
}

void MessageListBuilder::removeDuplicates(List& list) {
    const qsizetype count = list.size();
    // Headlines numbered by first appearance; the later copies of each, in list order.
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(count);
    std::vector<std::vector<qsizetype>> copies;
    std::vector<bool> removed(static_cast<size_t>(count), false);
    bool any = false;
    for (qsizetype i = 0; i < count; ++i) {
        const QString& headline = list.at(i).headline;
        const auto it = groupOf.constFind(headline);
        if (it == groupOf.cend()) {
            groupOf.insert(headline, qsizetype(copies.size()));
            copies.emplace_back();
        } else {
            copies[static_cast<size_t>(*it)].push_back(i);
            removed[static_cast<size_t>(i)] = true;
            any = true;
        }
    }
    if (!any)
        return;

    // When the sweep reaches the copies of group g, every copy of an earlier group is gone, and
    // so are the copies of g before this one: the index shrinks by both counts.
    PositionCounter gone(count);
    for (const std::vector<qsizetype>& group : copies) {
        for (size_t k = 0; k < group.size(); ++k) {
            const qsizetype position = group[k];
            const qsizetype index = position - gone.markedBelow(position) - qsizetype(k);
            SystemLog::write(QStringLiteral("Remove message at %1 dueto duplicated").arg(index));
        }
        for (const qsizetype position : group)
            gone.mark(position);
    }

    List kept;
    kept.reserve(count - qsizetype(std::count(removed.begin(), removed.end(), true)));
    for (qsizetype i = 0; i < count; ++i) {
        if (!removed[static_cast<size_t>(i)])
            kept.append(std::move(list[i]));
    }
    list = std::move(kept);
}

// Backwards: the last record inserted keeps the place it asked for among all places; each earlier
// one takes the place it asked for among those the later ones left free.
MessageListBuilder::List MessageListBuilder::placeInOrder(List records,
                                                          const std::vector<qsizetype>& positions) {
    const qsizetype count = records.size();
    PositionCounter free(count);
    free.markAll();
    std::vector<qsizetype> placeOf(static_cast<size_t>(count));
    for (qsizetype i = count - 1; i >= 0; --i) {
        const qsizetype asked = std::clamp<qsizetype>(positions[static_cast<size_t>(i)], 0, i);
        const qsizetype place = free.nthMarked(asked);
        free.unmark(place);
        placeOf[static_cast<size_t>(i)] = place;
    }
    List placed(count);
    for (qsizetype i = 0; i < count; ++i)
        placed[placeOf[static_cast<size_t>(i)]] = std::move(records[i]);
    return placed;
}

void MessageListBuilder::markNew(List& list, const List* previous) {
    QSet<QString> seen;
    if (previous) {
        seen.reserve(previous->size());
        for (const Message& message : *previous)
            seen.insert(message.headline);
    }
    for (Message& message : list) {
        if (!seen.contains(message.headline))
            message.isNew = true;
    }
}
