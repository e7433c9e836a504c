/*
 * Turns the bytes of a key file into an ordered list of groups with their entries, and answers
 * lookups by scanning that list. readFile() only fetches the bytes; parse() does the work and has
 * no failure result, so lines it cannot use are skipped and a malformed file just yields fewer
 * groups or entries. Duplicates are all kept while parsing, and the lookups settle them by order.
 */
#include "platform/DesktopEntry.h"

#include "platform/SmallFile.h"

namespace {

// A single pass consumes each backslash pair whole, so an escaped backslash followed by s stays a
// backslash and an s and does not become a space. A lone backslash at the very end is kept.
QString unescape(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        switch (raw[++i].unicode()) {
            case u's':
                out += u' ';
                break;
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'\\':
                out += u'\\';
                break;
            default:  // not a string escape: left for the Exec quoting rules
                out += u'\\';
                out += raw[i];
        }
    }
    return out;
}

}  // namespace

DesktopEntry DesktopEntry::parse(const QByteArray& data) {
    DesktopEntry entry;
    QString text = QString::fromUtf8(data);
    // Some editors on other systems start the file with a byte-order mark.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A repeated header opens a second group of the same name.
            entry.m_groups.append({trimmed.mid(1, trimmed.size() - 2), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines before the first group and lines without '=' carry nothing we could use.
        if (equals <= 0 || entry.m_groups.isEmpty())
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescape(QStringView(line).mid(equals + 1).trimmed());
        entry.m_groups.last().entries.append({key, value});
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::readFile(const QString& path, QString* error) {
    const std::optional<QByteArray> data = SmallFile::read(path, kMaxFileSize, error);
    if (!data)
        return std::nullopt;
    return parse(*data);
}

bool DesktopEntry::hasGroup(const QString& group) const {
    for (const Group& g : m_groups) {
        if (g.name == group)
            return true;
    }
    return false;
}

std::optional<QString> DesktopEntry::value(const QString& group, const QString& key) const {
    for (const Group& g : m_groups) {
        if (g.name != group)
            continue;
        // A group that lacks the key does not end the search; a later one of the same name may
        // still answer.
        for (const auto& [k, v] : g.entries) {
            if (k == key)
                return v;
        }
    }
    return std::nullopt;
}
