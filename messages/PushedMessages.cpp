/*
 * Turns pushed texts into a short queue that the display side works through. push() checks and
 * cleans a text and appends it as Queued; takeNext() marks the first Queued entry Showing, and
 * finishShowing() counts the run and puts the entry back to Queued or on to Done. Entries stay in
 * the order they were pushed, and all of them sit behind one mutex. Each takeNext() needs a
 * finishShowing() with the same id, as nothing else takes an entry out of Showing.
 */
#include "messages/PushedMessages.h"

#include "feeds/FeedTextCleaner.h"
#include "platform/Clock.h"
#include "platform/ShiftJis.h"

QString PushedMessages::cleanText(const QString& text) {
    // No text from the cleaner counts as an empty one, which push() then refuses.
    QString cleaned = FeedTextCleaner().pulloutTextString(text).value_or(QString());
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
        const QChar c = cleaned.at(i);
        if (c.isHighSurrogate() && i + 1 < cleaned.size() && cleaned.at(i + 1).isLowSurrogate()) {
            // No CP932 form exists beyond the first plane: one mark for the pair.
            cleaned.replace(i, 2, QChar(0x3013));
            continue;
        }
        // The pair test comes first, so a surrogate that gets here stands alone. Controls become
        // spaces before the Shift-JIS test, so they never turn into the 〓 mark.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            cleaned[i] = u' ';
        else if (!ShiftJis::encodeUnit(c.unicode()))
            cleaned[i] = QChar(0x3013);
    }
    // Joins the spaces just made: "a", two tabs and "b" come out as "a b", and a text of controls
    // alone comes out empty.
    return cleaned.simplified();
}

std::optional<PushedMessages::Entry> PushedMessages::push(const QString& text, int times,
                                                          const std::optional<QDateTime>& until,
                                                          QString* error) {
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Measured on the raw text, so markup counts towards the limit.
    if (text.size() > maxLength)
        return refuse(QStringLiteral("The text is longer than %1 characters.").arg(maxLength));
    if (times < 1 || times > maxTimes)
        return refuse(QStringLiteral("times must be from 1 to %1.").arg(maxTimes));
    // An end time equal to now counts as passed, as it does in expireLocked() and hasDue().
    if (until && *until <= Clock::nowUtc())
        return refuse(QStringLiteral("The end time has already passed."));
    const QString cleaned = cleanText(text);
    if (cleaned.isEmpty())
        return refuse(QStringLiteral("Nothing of the text is left to show."));

    Entry entry;
    entry.text = cleaned;
    entry.times = times;
    entry.until = until;
    {
        std::lock_guard lock(m_mutex);
        entry.id = m_nextId++;
        m_entries.append(entry);
        trimLocked();
    }
    return entry;
}

// The caller holds m_mutex. A Showing entry is left alone even past its end time; finishShowing()
// must still find it in that state and expires it afterwards if it went back to Queued.
void PushedMessages::expireLocked() {
    const QDateTime now = Clock::nowUtc();
    for (Entry& entry : m_entries) {
        if (entry.state == State::Queued && entry.until && *entry.until <= now)
            entry.state = State::Done;
    }
}

void PushedMessages::trimLocked() {
    qsizetype done = 0;
    for (const Entry& entry : m_entries)
        done += entry.state == State::Done;
    // Drops the oldest finished entries first: with 22 done and keptDone 20, the first two go.
    // After a removal the next entry has moved to i, so i stays.
    for (qsizetype i = 0; i < m_entries.size() && done > keptDone;) {
        if (m_entries[i].state == State::Done) {
            m_entries.removeAt(i);
            --done;
        } else {
            ++i;
        }
    }
}

std::optional<PushedMessages::Entry> PushedMessages::takeNext() {
    std::lock_guard lock(m_mutex);
    expireLocked();
    // A push with runs left keeps its place in the list, so it is shown again before later pushes
    // get their turn.
    for (Entry& entry : m_entries) {
        if (entry.state == State::Queued) {
            entry.state = State::Showing;
            return entry;
        }
    }
    return std::nullopt;
}

void PushedMessages::finishShowing(int id, bool shownToEnd) {
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries) {
        if (entry.id != id || entry.state != State::Showing)
            continue;
        if (shownToEnd)
            ++entry.shown;
        // With times 2, the first full run gives shown 1 and Queued, the second gives 2 and Done.
        // A run broken off leaves shown as it was, so the entry is queued again.
        entry.state = entry.shown >= entry.times ? State::Done : State::Queued;
    }
    // Expiring comes before trimming so that entries ended just now count towards keptDone.
    expireLocked();
    trimLocked();
}

bool PushedMessages::hasDue() const {
    std::lock_guard lock(m_mutex);
    const QDateTime now = Clock::nowUtc();
    for (const Entry& entry : m_entries) {
        // Tests the end time itself, since a const method cannot mark the entry Done as
        // expireLocked() does.
        if (entry.state == State::Queued && !(entry.until && *entry.until <= now))
            return true;
    }
    return false;
}

QList<PushedMessages::Entry> PushedMessages::entries() const {
    std::lock_guard lock(m_mutex);
    QList<Entry> pending, done;
    for (const Entry& entry : m_entries)
        (entry.state == State::Done ? done : pending).append(entry);
    return pending + done;
}

QString PushedMessages::stateName(State state) {
    switch (state) {
        case State::Queued:
            return QStringLiteral("queued");
        case State::Showing:
            return QStringLiteral("showing");
        case State::Done:
            break;
    }
    return QStringLiteral("done");
}
