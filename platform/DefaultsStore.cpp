/*
 * Keeps settings in memory and saves them as JSON in two files of one folder, the value under
 * MessagesKey in its own file and the rest in the store's. Reads try the written values, then the
 * registered defaults. A change updates memory under m_mutex, raises its part's generation and
 * wakes a writer thread, which gathers changes for the save delay, copies the values and writes
 * without the lock. flush() waits for a round of that thread. Loading moves a broken file aside,
 * or bars it from being written if that fails.
 */
#include "platform/DefaultsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "platform/Clock.h"
#include "platform/DefaultsJson.h"
#include "platform/SystemLog.h"
#include "platform/UniqueFd.h"

namespace {

std::mutex standardMutex;
std::unique_ptr<DefaultsStore> standardStore;

// Far beyond any list a user keeps (17,000 messages take 18 MB), far below what a small board
// computer can hold.
constexpr qint64 maxFileBytes = qint64(256) << 20;

// Equal values that the file would spell differently (1 and 1.0, 0.0 and -0.0) are different.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType())
        return false;
    if (isRecord(a)) {
        const auto& x = *static_cast<const DefaultsRecord*>(a.constData());
        const auto& y = *static_cast<const DefaultsRecord*>(b.constData());
        if (x.size() != y.size())
            return false;
        // Order counts, because the file keeps it: the same entries in another order are a
        // different value.
        for (qsizetype i = 0; i < x.size(); ++i)
            if (x.entries()[i].first != y.entries()[i].first ||
                !sameValue(x.entries()[i].second, y.entries()[i].second))
                return false;
        return true;
    }
    switch (a.metaType().id()) {
        case QMetaType::QVariantList: {
            const auto& x = *static_cast<const QVariantList*>(a.constData());
            const auto& y = *static_cast<const QVariantList*>(b.constData());
            if (x.size() != y.size())
                return false;
            // Lists that share their data are equal without a walk through them.
            if (x.constData() == y.constData())
                return true;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (!sameValue(x[i], y[i]))
                    return false;
            return true;
        }
        case QMetaType::Double: {
            // NaN equals NaN here, unlike with ==, so that setting it again is no change.
            const double x = a.toDouble(), y = b.toDouble();
            return (x == y && std::signbit(x) == std::signbit(y)) || (std::isnan(x) && std::isnan(y));
        }
        default:
            return a == b;
    }
}

QString configHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is ignored like an empty one; it would tie the file to the working
    // directory.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString errnoText() {
    // Call it before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The file a flush replaces: the end of a chain of symbolic links, so that a link stays a link.
// A chain that loops, or is too long to follow, is replaced where it starts.
QByteArray linkTarget(const QByteArray& path) {
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A missing file ends the chain too, so a link to a file not made yet gives the name to
        // create.
        if (lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = readlink(current.constData(), target.data(), size_t(target.size()));
        // readlink() adds no closing NUL and cuts a long target without an error, so a full buffer
        // counts as too long.
        if (n < 0 || n >= target.size())
            return path;
        target.truncate(n);
        // A relative target counts from the link's folder: /a/x.json pointing to ../b/x.json gives
        // /a/../b/x.json.
        if (!target.startsWith('/'))
            target = QFile::encodeName(QFileInfo(QFile::decodeName(current)).absolutePath()) + '/' + target;
        current = target;
    }
    return path;
}

// mkstemp's names: the file's own name, a dot and six letters or digits.
bool isTempNameOf(const QString& name, const QString& fileName) {
    // Seven is the dot and the six characters: defaults.json.aB3xY9 passes, while the longer
    // .corrupt- names of moveAside() do not.
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName + u'.'))
        return false;
    for (qsizetype i = fileName.size() + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

// Whether a was modified after b.
bool isNewer(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    // When a time cannot be had, or both are equal, the answer is no, and load() then prefers the
    // message file.
    if (stat(QFile::encodeName(a).constData(), &sa) != 0 || stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return std::tie(sa.st_mtim.tv_sec, sa.st_mtim.tv_nsec) > std::tie(sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec);
}

}  // namespace

DefaultsStore& DefaultsStore::standard() {
    // Held while the files are loaded, so that two threads asking first get the same store. The
    // reference is valid until resetStandard().
    std::lock_guard lock(standardMutex);
    if (!standardStore)
        standardStore = std::make_unique<DefaultsStore>(standardPath());
    return *standardStore;
}

void DefaultsStore::resetStandard() {
    // The old store saves its last changes inside this lock, so the next standard() reads the
    // files only after that.
    std::lock_guard lock(standardMutex);
    standardStore.reset();
}

QString DefaultsStore::standardPath() {
    return configHome() + QStringLiteral("/OrvantaRSS/defaults.json");
}

DefaultsStore::DefaultsStore(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath) {
    // The order is fixed: partFor() goes by index, and writerLoop() needs the message file first.
    // Both parts must be there before load(), which may start the writer thread.
    m_parts.push_back(Part{messagesFilePath(), true});
    m_parts.push_back(Part{m_filePath, false});
    removeStaleTempFiles();
    load();
}

DefaultsStore::~DefaultsStore() {
    {
        // Unsaved changes are still written, without waiting for the delay: writerLoop() returns
        // only when it is stopping and nothing is pending.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify();
    if (m_writer.joinable())
        m_writer.join();
}

QString DefaultsStore::messagesFilePath() const {
    return QFileInfo(m_filePath).absolutePath() + QStringLiteral("/messages.json");
}

void DefaultsStore::registerDefaults(const DefaultsRecord& defaults) {
    std::lock_guard lock(m_mutex);
    // These are fallbacks: they are not saved and send no signal. A later call replaces a key
    // registered earlier.
    for (const auto& [key, value] : defaults.entries())
        m_registered.insert(key, value);
}

QVariant DefaultsStore::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    // A null in the file is held as an invalid variant, so it falls through to the registered
    // value, although hasWrittenValue() says true for it.
    QVariant v = m_written.value(key);
    if (v.isValid())
        return v;
    return m_registered.value(key);
}

bool DefaultsStore::boolForKey(const QString& key) const {
    return object(key).toBool();
}
qint64 DefaultsStore::integerForKey(const QString& key) const {
    return object(key).toLongLong();
}
double DefaultsStore::floatForKey(const QString& key) const {
    return object(key).toDouble();
}
QString DefaultsStore::stringForKey(const QString& key) const {
    // Nothing is converted, unlike in the number readers: a stored 5 gives a null string, not "5".
    const QVariant v = object(key);
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

bool DefaultsStore::hasWrittenValue(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_written.contains(key);
}

void DefaultsStore::setObject(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // An unchanged value sends no signal and costs no write.
        const QVariant stored = m_written.value(key);
        if (stored.isValid() && sameValue(stored, value))
            return;
        m_written.insert(key, value);
        changed(partFor(key));
    }
    // Sent after the lock is released, so that a slot can read or change the store again.
    emit valueChanged(key);
}

void DefaultsStore::removeObject(const QString& key) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_written.contains(key))
            return;
        m_written.remove(key);
        changed(partFor(key));
    }
    emit valueChanged(key);
}

QVariant DefaultsStore::checkedValue(const QString& key, const QVariant& fallback, double min, double max,
                                     const QString& reader) const {
    const QVariant v = object(key);
    const int want = fallback.metaType().id();
    const int have = v.metaType().id();
    // The type of the fallback says what is wanted. A value that does not fit is logged and
    // answered with the fallback; the stored one stays as it is.
    const bool haveNumber =
        have == QMetaType::LongLong || have == QMetaType::Int || have == QMetaType::Double;
    auto replaced = [&](const QString& why) {
        SystemLog::write(QStringLiteral("%1: %2 %3, using %4").arg(reader, key, why, fallback.toString()));
        return fallback;
    };
    if (want == QMetaType::LongLong || want == QMetaType::Double) {
        if (!haveNumber)
            return replaced(QStringLiteral("is not a number"));
        // Both bounds belong to the range. The range test below is a negated "inside", so NaN,
        // which compares false with everything, is refused too.
        const double d = v.toDouble();
        // A whole double passes for an integer: with a qint64 fallback 5.0 gives 5, while 5.5
        // gives the fallback.
        if (want == QMetaType::LongLong && have == QMetaType::Double && d != std::trunc(d))
            return replaced(QStringLiteral("%1 is not a whole number").arg(d));
        // A stored integer beyond 2^53 compares as the nearest double, which is still outside.
        if (!(d >= min && d <= max))
            return replaced(QStringLiteral("%1 out of range").arg(v.toString()));
        return want == QMetaType::LongLong ? QVariant(qint64(d)) : QVariant(d);
    }
    if (have != want)
        return replaced(QStringLiteral("has the wrong type"));
    return v;
}

QVariant DefaultsStore::clamped(const QVariant& value, const QVariant& fallback, double min, double max) {
    const bool isInt = fallback.metaType() == QMetaType::fromType<qint64>();
    if (!isInt && fallback.metaType() != QMetaType::fromType<double>())
        return value;
    const double d = value.toDouble();
    // std::clamp would let NaN through, and casting NaN to an integer is undefined. With a range
    // of 1 to 10, 12.5 gives 10 and, for an integer, 7.9 gives 7.
    const double inRange = std::isnan(d) ? fallback.toDouble() : std::clamp(d, min, max);
    return isInt ? QVariant(qint64(inRange)) : QVariant(inRange);
}

bool DefaultsStore::flush() {
    std::unique_lock lock(m_mutex);
    // After a failed save, saved lags behind generation, so a flush tries again even without a new
    // change.
    const bool allSaved =
        std::all_of(m_parts.begin(), m_parts.end(), [](const Part& p) { return p.saved == p.generation; });
    if (allSaved && !m_unsaved)
        return true;
    // The number keeps a round already under way from answering this call. If that round counted 2
    // requests and this is number 3, m_flushesServed becomes 2 and the wait goes on to the next
    // round.
    const std::uint64_t request = ++m_flushRequests;
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writerLoop(); });
    m_wake.notify();
    m_saved.wait(lock, [&] { return m_flushesServed >= request; });
    // The outcome of the latest round; one that found nothing due counts as good.
    return m_lastRoundOk;
}

void DefaultsStore::setSaveDelay(std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(m_mutex);
        m_saveDelay = delay;
    }
    // A writer asleep until the old deadline must work out the new one.
    m_wake.notify();
}

DefaultsStore::Part& DefaultsStore::partFor(const QString& key) {
    return key == MessagesKey ? m_parts[0] : m_parts[1];
}

// The caller holds m_mutex. Only the first change since the last round began sets m_firstChange,
// so a steady stream cannot put the save off: with a delay of 500 ms, changes at 0 and 400 ms are
// both written at 500.
void DefaultsStore::changed(Part& part) {
    ++part.generation;
    if (!m_unsaved) {
        m_unsaved = true;
        m_firstChange = Clock::steadyNow();
    }
    // Started by the first change or needed flush, so a store that is only read has no thread.
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writerLoop(); });
    m_wake.notify();
}

// The caller holds m_mutex. A failed save does not count as pending, or the writer would retry
// without a pause; the next change or flush takes it up again.
bool DefaultsStore::pending() const {
    return m_unsaved || m_flushRequests > m_flushesServed;
}

void DefaultsStore::writerLoop() {
    std::unique_lock lock(m_mutex);
    // The ticket is taken under the lock, so a change made after the look wakes the sleep.
    const auto sleep = [&](std::optional<Clock::SteadyTime> until) {
        const std::stop_token woken = m_wake.ticket();
        lock.unlock();
        if (until)
            Clock::sleepUntil(*until, {}, woken);
        else
            Clock::sleepUntilWoken({}, woken);
        lock.lock();
    };
    for (;;) {
        while (!m_stopping && !pending())
            sleep(std::nullopt);
        if (!pending())
            return;
        // Gather what follows within the delay (which may change meanwhile); a flush or the end
        // does not wait.
        while (!m_stopping && m_flushRequests == m_flushesServed &&
               Clock::steadyNow() < m_firstChange + m_saveDelay)
            sleep(m_firstChange + m_saveDelay);
        // Read under the same lock as the values, so that what was set before any request counted
        // here is in this round.
        const std::uint64_t requests = m_flushRequests;
        // A shallow copy: the lists inside are shared until the next change detaches them.
        const DefaultsRecord values = m_written;
        // Cleared before the lock is released: a change made during the write sets it again and
        // gets another round.
        m_unsaved = false;
        // Copies, so that savePart() can work without the lock and nobody waits for the disk to
        // read or set a value. They keep the order of m_parts.
        std::vector<std::pair<std::size_t, Part>> due;
        for (std::size_t i = 0; i < m_parts.size(); ++i)
            if (m_parts[i].generation != m_parts[i].saved)
                due.emplace_back(i, m_parts[i]);
        lock.unlock();
        bool ok = true;
        std::vector<bool> saved;
        // The store lets go of the list only once the message file holds it.
        bool listApart = due.empty() || !due.front().second.isMessages;
        for (auto& [index, part] : due) {
            saved.push_back(savePart(part, values, listApart));
            if (part.isMessages)
                listApart = saved.back();
            ok = ok && saved.back();
        }
        lock.lock();
        // Takes over only what the copies learned. If generation 7 was written and a change made
        // it 8 meanwhile, saved becomes 7 and the part is due again.
        for (std::size_t k = 0; k < due.size(); ++k) {
            Part& part = m_parts[due[k].first];
            part.lockedLogged = due[k].second.lockedLogged;
            if (saved[k])
                part.saved = std::max(part.saved, due[k].second.generation);
        }
        // Set under one lock with m_lastRoundOk, so a waiting flush() sees both together.
        m_flushesServed = requests;
        m_lastRoundOk = ok;
        m_saved.notify_all();
    }
}

bool DefaultsStore::savePart(Part& part, const DefaultsRecord& values, bool listApart) {
    // Set while loading, when something unread still stands at the path, and not cleared for the
    // life of the store.
    if (part.keepFile) {
        SystemLog::write(
            QStringLiteral("DefaultsStore::flush: %1 was not read; not overwritten").arg(part.path));
        return false;
    }
    // A user who took the write permission away means it: the file stays as it is.
    const QByteArray target = linkTarget(QFile::encodeName(part.path));
    struct stat st {};
    // rename() in writeFile() needs rights on the folder, not on the file, so it would replace a
    // read-only file without this test. The mode bits are looked at as well because access() lets
    // root write regardless.
    if (stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || access(target.constData(), W_OK) != 0)) {
        // Logged once, not at each save, until the file is writable again.
        if (!part.lockedLogged)
            SystemLog::write(QStringLiteral("DefaultsStore::flush: %1 is read-only; settings cannot be saved")
                                 .arg(part.path));
        part.lockedLogged = true;
        return false;
    }
    part.lockedLogged = false;
    DefaultsRecord content;
    // With the list removed, the file becomes an empty object, so the old list does not come back
    // at the next start.
    if (part.isMessages) {
        if (values.contains(MessagesKey))
            content.insert(MessagesKey, values.value(MessagesKey));
    } else {
        content = values;
        if (listApart)
            content.remove(MessagesKey);
    }
    return writeFile(part.path, DefaultsJson::write(content));
}

QByteArray DefaultsStore::serialize(const DefaultsRecord& values) {
    return DefaultsJson::write(values);
}

QByteArray DefaultsStore::serializeLine(const DefaultsRecord& values) {
    return DefaultsJson::writeLine(values);
}

std::optional<DefaultsRecord> DefaultsStore::parse(const QByteArray& json, QString* error) {
    return DefaultsJson::parse(json, error);
}

void DefaultsStore::load() {
    Part& messages = partFor(MessagesKey);
    Part& own = m_parts[1];
    DefaultsRecord stored;
    DefaultsRecord apart;
    readPart(own, stored);
    const ReadResult apartRead = readPart(messages, apart);
    std::lock_guard lock(m_mutex);
    m_written = stored;
    // A list in only one of the files is taken from there. With one in both, the store's file wins
    // only if it is strictly newer.
    const bool inside = stored.contains(MessagesKey);
    // Both hold the list after a move-over that was cut short, or when an older version wrote
    // the store since: the newer file has the newer list.
    if (apartRead == ReadResult::Read && apart.contains(MessagesKey) &&
        (!inside || !isNewer(own.path, messages.path)))
        m_written.insert(MessagesKey, apart.value(MessagesKey));
    if (inside) {
        // The message file is written before the store that no longer holds the list.
        SystemLog::write(QStringLiteral("DefaultsStore::load: %1 moves from %2 to %3")
                             .arg(MessagesKey, own.path, messages.path));
        // Marked under one lock, so that one round handles both files.
        changed(messages);
        changed(own);
    }
}

// Changes into only when the result is Read; otherwise the caller's empty record stays.
DefaultsStore::ReadResult DefaultsStore::readPart(Part& part, DefaultsRecord& into) {
    const QByteArray name = QFile::encodeName(part.path);
    struct stat st {};
    auto notRegular = [&] {
        if (S_ISDIR(st.st_mode)) {
            moveAside(part, QStringLiteral("cannot be read (it is a folder)"));
            return ReadResult::Refused;
        }
        // Never read (a pipe would hang, a device never end), moved (it may be /dev/zero itself)
        // nor replaced.
        part.keepFile = true;
        SystemLog::write(QStringLiteral("DefaultsStore::load: %1 is not a regular file; the defaults "
                                        "answer and changes are not saved")
                             .arg(part.path));
        return ReadResult::Refused;
    };
    if (stat(name.constData(), &st) != 0) {
        // Also a link to a file not made yet: a first start.
        if (errno == ENOENT)
            return ReadResult::Missing;
        moveAside(part, QStringLiteral("cannot be read (%1)").arg(errnoText()));
        return ReadResult::Refused;
    }
    if (!S_ISREG(st.st_mode))
        return notRegular();
    // The path may have changed since stat(). O_NONBLOCK keeps the open of a pipe from hanging,
    // and fstat() below judges what was really opened.
    const UniqueFd fd(open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        // Writing a fresh file over it would lose everything it holds.
        moveAside(part, QStringLiteral("cannot be read (%1)").arg(errnoText()));
        return ReadResult::Refused;
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return notRegular();
    const auto tooLarge = [&] {
        moveAside(part, QStringLiteral("is larger than %1 bytes").arg(maxFileBytes));
        return ReadResult::Refused;
    };
    if (st.st_size > maxFileBytes)
        return tooLarge();
    // The extra byte lets the end be found without growing: for 100 bytes there are 101, and once
    // 100 are read the next read still has room to return 0.
    QByteArray content(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == content.size()) {
            // The file may grow while it is read. The buffer ends one byte past the limit, and
            // filling that byte proves the file too large.
            if (used > maxFileBytes)
                return tooLarge();
            content.resize(std::min(used * 2, maxFileBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), content.data() + used, size_t(content.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            moveAside(part, QStringLiteral("cannot be read (%1)").arg(errnoText()));
            return ReadResult::Refused;
        }
        if (n == 0)
            break;
        used += n;
    }
    content.truncate(used);
    QString error;
    // An empty file is no JSON either and is moved aside like a broken one.
    auto parsed = DefaultsJson::parse(content, &error);
    if (!parsed) {
        moveAside(part, QStringLiteral("does not parse (%1)").arg(error));
        return ReadResult::Refused;
    }
    into = std::move(*parsed);
    return ReadResult::Read;
}

void DefaultsStore::moveAside(Part& part, const QString& problem) {
    // Keep the user's file for inspection and start from the registered defaults. Of a link,
    // the file it points to moves, so that the next flush writes there and the link stays.
    const QString file = QFile::decodeName(linkTarget(QFile::encodeName(part.path)));
    const QString base =
        file + QStringLiteral(".corrupt-") + Clock::nowLocal().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Tries base, base-1, base-2 and so on while the names are taken.
    for (int n = 0; n < maxAsideNames; ++n) {
        // QFile::rename never replaces an existing file, so an earlier copy stays too.
        const QString aside = n == 0 ? base : base + QStringLiteral("-%1").arg(n);
        if (QFile::rename(file, aside)) {
            SystemLog::write(QStringLiteral("DefaultsStore::load: %1 %2; moved aside to %3")
                                 .arg(part.path, problem, aside));
            return;
        }
        // The name was free, so the rename failed for another reason and further names would not
        // help.
        if (!QFileInfo::exists(aside))
            break;
    }
    // From here on savePart() refuses this part, so the user's only copy is not replaced.
    part.keepFile = true;
    SystemLog::write(QStringLiteral("DefaultsStore::load: %1 %2 and cannot be moved aside; it is kept and "
                                    "changes are not saved")
                         .arg(part.path, problem));
}

void DefaultsStore::removeStaleTempFiles() {
    QStringList places;
    for (const Part& part : m_parts) {
        places.append(part.path);
        // writeFile() puts its temporary file beside the end of the link chain, or beside the link
        // itself when the chain cannot be followed, so both folders are searched.
        const QString target = QFile::decodeName(linkTarget(QFile::encodeName(part.path)));
        if (target != part.path)
            places.append(target);
    }
    for (const QString& place : places) {
        const QFileInfo info(place);
        const QDir folder = info.absoluteDir();
        // The pattern takes any six characters; isTempNameOf() then drops names such as
        // defaults.json.old-v1.
        for (const QString& name :
             folder.entryList({info.fileName() + QStringLiteral(".??????")},
                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
            if (!isTempNameOf(name, info.fileName()))
                continue;
            const QByteArray path = QFile::encodeName(folder.filePath(name));
            // O_NOFOLLOW refuses a link. The lock is only tried, not waited for, so a file in use
            // elsewhere is left alone and does not hold up the start.
            const UniqueFd fd(open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            // A writer holds its temporary file locked until it is renamed.
            if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            if (unlink(path.constData()) == 0)
                SystemLog::write(QStringLiteral("DefaultsStore: removed %1, left by an interrupted save")
                                     .arg(folder.filePath(name)));
        }
    }
}

bool DefaultsStore::writeFile(const QString& path, const QByteArray& content) {
    const QByteArray target = linkTarget(QFile::encodeName(path));
    const QFileInfo info(QFile::decodeName(target));
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        SystemLog::write(QStringLiteral("DefaultsStore::flush: cannot create folder %1").arg(folder));
        return false;
    }
    // Made in the target's own folder, because rename() cannot move a file to another file system.
    // mkstemp() writes the six characters into this array, so tempPath then holds the real name.
    QByteArray tempPath = target + ".XXXXXX";
    UniqueFd fd(mkstemp(tempPath.data()));
    // Locked until renamed, so that a store opening meanwhile does not take it for a leftover.
    if (!fd || flock(fd.get(), LOCK_EX) != 0) {
        SystemLog::write(
            QStringLiteral("DefaultsStore::flush: cannot write in %1: %2").arg(folder, errnoText()));
        // The file was made and only the lock failed, so it must be removed again.
        if (fd)
            unlink(tempPath.constData());
        return false;
    }
    // A file the user opened up to others stays so (mkstemp makes 0600).
    struct stat old {};
    // With no old file, the 0600 stays. This comes before the rename, so the file does not appear
    // under its name with other rights.
    if (stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd.get(), old.st_mode & 07777);
    const char* p = content.constData();
    size_t left = static_cast<size_t>(content.size());
    bool ok = true;
    while (left > 0) {
        // write() may take fewer bytes than asked, so p and left move on by what it took.
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The content must reach the disk before the rename, or a power cut could leave the file's
    // name on partial content.
    if (ok && fsync(fd.get()) != 0)
        ok = false;
    // Kept now, because closing the file may change errno.
    const QString failure = errnoText();
    if (fd.reset() != 0)
        ok = false;
    // After any failure the rename is skipped or has not happened, so the old file is still whole.
    if (!ok || rename(tempPath.constData(), target.constData()) != 0) {
        SystemLog::write(QStringLiteral("DefaultsStore::flush: cannot write %1: %2")
                             .arg(path, ok ? errnoText() : failure));
        unlink(tempPath.constData());
        return false;
    }
    // The rename is a change to the folder, so the folder is synced too. The save counts as good
    // even if this fails.
    const UniqueFd dirFd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd)
        fsync(dirFd.get());
    return true;
}
