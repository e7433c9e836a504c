/*
 * Keeps settings in memory in two layers, written values over registered defaults, and saves the
 * written ones to a JSON file. Construction clears leftover temporary files and loads the file
 * through parse(); a file that cannot be used is moved aside, or else m_keepFile blocks saving.
 * Changes touch only memory and raise m_generation, and flush() writes a snapshot when that number
 * is ahead of the last one saved. m_mutex guards the values and m_fileMutex the file, so disk work
 * does not hold up readers. TreeWriter and TreeBuilder are the two directions of one format and
 * must change together.
 */
#include "platform/DefaultsStore.h"

#include <fcntl.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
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
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "platform/UniqueFd.h"

namespace {

std::mutex standardMutex;
std::unique_ptr<DefaultsStore> standardStore;

// The library lays out the structure; strings and numbers are spelled here, in the exact form
// the file has always had: 17 significant digits, floats keep a ".0", and surrogates, \b and \f
// are \u escapes.

void appendEscapedUtf8(std::string& out, const char* p, qsizetype n) {
    static constexpr char hex[] = "0123456789abcdef";
    const char* run = p;
    const char* const end = p + n;
    for (; p != end; ++p) {
        // Bytes from 0x80 up belong to UTF-8 sequences and stay in the run. Without the unsigned
        // cast they could be negative and pass for control characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
        }
    }
    out.append(run, end);
}

void appendQuoted(std::string& out, const QString& s) {
    out += '"';
    const auto* units = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(units[i]))
            continue;
        const QByteArray utf8 = QStringView(units + run, i - run).toUtf8();
        appendEscapedUtf8(out, utf8.constData(), utf8.size());
        // Each unit on its own, so that a lone one survives the write.
        out += "\\u" + QByteArray::number(units[i], 16).rightJustified(4, '0').toStdString();
        run = i + 1;
    }
    const QByteArray utf8 = run == 0 ? s.toUtf8() : QStringView(units + run, n - run).toUtf8();
    appendEscapedUtf8(out, utf8.constData(), utf8.size());
    out += '"';
}

// Walks a value tree and feeds it to a RapidJSON writer, compact or pretty. Keys, strings and
// numbers go in as raw text, for which RawValue() still places commas, colons and indentation.
template <typename Writer>
class TreeWriter {
public:
    explicit TreeWriter(Writer& writer) : m_writer(writer) {}

    void record(const DefaultsRecord& record) {
        m_writer.StartObject();
        for (const auto& [key, value] : record.entries()) {
            raw(key, rapidjson::kStringType);
            this->value(value);
        }
        m_writer.EndObject();
    }

    void value(const QVariant& v) {
        if (isRecord(v)) {
            record(toRecord(v));
            return;
        }
        // Some types change over a round trip: integers return as qint64, a QStringList as a
        // QVariantList and a QVariantMap as a DefaultsRecord.
        switch (v.metaType().id()) {
            case QMetaType::Bool:
                m_writer.Bool(v.toBool());
                return;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                number(QByteArray::number(v.toLongLong()));
                return;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                // JSON has no NaN or infinity. The null written instead reads back as an invalid
                // QVariant, for which object() gives the registered default.
                if (!std::isfinite(d)) {
                    m_writer.Null();
                    return;
                }
                // 17 digits bring back the same double, though 0.1 is then spelled
                // 0.10000000000000001. 3.0 prints as 3, which would be read as an integer, hence
                // the suffix; 1e+22 already reads as a double.
                QByteArray n = QByteArray::number(d, 'g', 17);
                // Keep floats floats across a restart.
                if (!n.contains('.') && !n.contains('e'))
                    n += ".0";
                number(n);
                return;
            }
            case QMetaType::QString:
                raw(v.toString(), rapidjson::kStringType);
                return;
            case QMetaType::QByteArray: {
                // Base64 needs no escaping. EndObject() turns an object whose only key is $bytes
                // back into a QByteArray, so no ordinary record may have that shape.
                const QByteArray bytes = "{\"$bytes\": \"" + v.toByteArray().toBase64() + "\"}";
                m_writer.RawValue(bytes.constData(), size_t(bytes.size()), rapidjson::kObjectType);
                return;
            }
            case QMetaType::QStringList:
            case QMetaType::QVariantList: {
                m_writer.StartArray();
                for (const QVariant& item : v.toList())
                    value(item);
                m_writer.EndArray();
                return;
            }
            case QMetaType::QVariantMap: {
                DefaultsRecord r;
                const QVariantMap map = v.toMap();
                for (auto it = map.begin(); it != map.end(); ++it)
                    r.insert(it.key(), it.value());
                record(r);
                return;
            }
            default:
                if (v.canConvert<QString>())
                    raw(v.toString(), rapidjson::kStringType);
                else
                    m_writer.Null();
        }
    }

private:
    void raw(const QString& text, rapidjson::Type type) {
        m_scratch.clear();
        appendQuoted(m_scratch, text);
        m_writer.RawValue(m_scratch.data(), m_scratch.size(), type);
    }
    void number(const QByteArray& text) {
        m_writer.RawValue(text.constData(), size_t(text.size()), rapidjson::kNumberType);
    }

    Writer& m_writer;
    std::string m_scratch;
};

template <typename Writer>
QByteArray write(const DefaultsRecord& values, bool finalLineFeed) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    if constexpr (std::is_same_v<Writer, rapidjson::PrettyWriter<rapidjson::StringBuffer>>)
        writer.SetIndent(' ', 2);
    TreeWriter<Writer>(writer).record(values);
    QByteArray out(buffer.GetString(), qsizetype(buffer.GetSize()));
    if (finalLineFeed)
        out += '\n';
    return out;
}

// ---- reading ----

constexpr std::size_t maxDepth = 65;

// Builds the value tree from the reader's events.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    bool Null() { return add(QVariant()); }
    bool Bool(bool b) { return add(QVariant(b)); }
    bool Int(int i) { return add(QVariant(qint64(i))); }
    bool Uint(unsigned u) { return add(QVariant(qint64(u))); }
    bool Int64(int64_t i) { return add(QVariant(qint64(i))); }
    bool Uint64(uint64_t u) {
        // 9223372036854775808, one past the largest qint64, becomes a double rather than wrapping
        // to a negative number.
        if (u > uint64_t(std::numeric_limits<qint64>::max()))
            return add(QVariant(double(u)));
        return add(QVariant(qint64(u)));
    }
    bool Double(double d) { return add(QVariant(d)); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return add(QVariant(QString::fromUtf8(s, n))); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        m_stack.back().key = QString::fromUtf8(s, n);
        return true;
    }
    bool StartObject() { return push(true); }
    bool EndObject(rapidjson::SizeType) {
        // The frame must be popped before add(), which puts the finished value into whatever is
        // then on top: the enclosing container, or root when none is left.
        DefaultsRecord record = std::move(m_stack.back().record);
        m_stack.pop_back();
        if (record.size() == 1 && record.contains(QStringLiteral("$bytes")))
            return add(QVariant(
                QByteArray::fromBase64(record.value(QStringLiteral("$bytes")).toString().toLatin1())));
        return add(toVariant(record));
    }
    bool StartArray() { return push(false); }
    bool EndArray(rapidjson::SizeType) {
        QVariantList list = std::move(m_stack.back().list);
        m_stack.pop_back();
        return add(QVariant(std::move(list)));
    }

    QVariant root;
    bool tooDeep = false;

private:
    struct Frame {
        bool isRecord;
        DefaultsRecord record;
        QVariantList list;
        QString key;
    };

    bool push(bool isRecord) {
        // With 65 containers open, the root object included, a further one is refused. Returning
        // false stops the reader, which calls itself for each level, before deep input can use up
        // the stack.
        if (m_stack.size() >= maxDepth) {
            tooDeep = true;
            return false;
        }
        m_stack.push_back(Frame{isRecord, {}, {}, {}});
        return true;
    }
    // Attaches a value to the innermost open container. A key that occurs twice in an object keeps
    // its first place and takes the last value.
    bool add(QVariant v) {
        if (m_stack.empty())
            root = std::move(v);
        else if (m_stack.back().isRecord)
            m_stack.back().record.insert(m_stack.back().key, v);
        else
            m_stack.back().list.append(std::move(v));
        return true;
    }

    std::vector<Frame> m_stack;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of the \uXXXX escape at p, or -1.
int escapedUnit(const char* p, const char* end) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
        return -1;
    int unit = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hexValue(p[k]);
        if (h < 0)
            return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// The library takes only paired surrogates; a lone one becomes \ufffd in place (same length).
void replaceLoneSurrogates(char* p, char* end) {
    while ((p = static_cast<char*>(std::memchr(p, '\\', size_t(end - p)))) != nullptr) {
        const int unit = escapedUnit(p, end);
        if (unit < 0) {
            p += 2;  // an escaped character, also an escaped backslash
            if (p >= end)
                return;
            continue;
        }
        if (QChar::isHighSurrogate(char16_t(unit)) &&
            QChar::isLowSurrogate(char16_t(escapedUnit(p + 6, end)))) {
            p += 12;
            continue;
        }
        if (QChar::isSurrogate(char16_t(unit)))
            std::memcpy(p, "\\ufffd", 6);
        p += 6;
    }
}

QString configHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The file a flush replaces: the end of a chain of symbolic links, so that a link stays a link.
// A chain that loops, or is too long to follow, is replaced where it starts.
QByteArray linkTarget(const QByteArray& path) {
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A missing file ends the chain as well, so a link to a file not made yet yields the name
        // to create.
        if (lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = readlink(current.constData(), target.data(), size_t(target.size()));
        // readlink() cuts off silently, so a full buffer may hold only part of the name.
        if (n < 0 || n >= target.size())
            return path;
        target.truncate(n);
        // A relative target counts from the link's own folder: /a/d.json linking to ../b/d.json
        // gives /a/../b/d.json.
        if (!target.startsWith('/'))
            target = QFile::encodeName(QFileInfo(QFile::decodeName(current)).absolutePath()) + '/' + target;
        current = target;
    }
    return path;
}

// mkstemp's names: the file's own name, a dot and six letters or digits.
bool isTempNameOf(const QString& name, const QString& fileName) {
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName + u'.'))
        return false;
    for (qsizetype i = fileName.size() + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

}  // namespace

// The store is made on first use and, being a QObject, belongs to the thread of that call.
// resetStandard() destroys it, so references taken earlier must not be used afterwards.
DefaultsStore& DefaultsStore::standard() {
    std::lock_guard lock(standardMutex);
    if (!standardStore)
        standardStore = std::make_unique<DefaultsStore>(standardPath());
    return *standardStore;
}

void DefaultsStore::resetStandard() {
    std::lock_guard lock(standardMutex);
    standardStore.reset();
}

QString DefaultsStore::standardPath() {
    return configHome() + QStringLiteral("/OrvantaRSS/defaults.json");
}

DefaultsStore::DefaultsStore(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath) {
    removeStaleTempFiles();
    load();
}

DefaultsStore::~DefaultsStore() = default;

// Neither raises m_generation nor emits valueChanged(): registered values are not written to the
// file, so each new store needs them registered again.
void DefaultsStore::registerDefaults(const DefaultsRecord& defaults) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults.entries())
        m_registered.insert(key, value);
}

QVariant DefaultsStore::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    // A key stored as null is invalid here and falls through to the default, although
    // hasWrittenValue() reports it.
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
    const QVariant v = object(key);
    // Unlike the numeric getters this does not convert: a stored 5 gives a null string, not "5".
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
        m_written.insert(key, value);
        ++m_generation;
    }
    // Emitted with m_mutex released, so that a slot called directly can read the store. Setting an
    // equal value emits too.
    emit valueChanged(key);
}

void DefaultsStore::removeObject(const QString& key) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_written.contains(key))
            return;
        m_written.remove(key);
        ++m_generation;
    }
    emit valueChanged(key);
}

// Reads a setting as the type of fallback, which is returned with a log line when the value is
// missing or does not fit. Both limits are allowed values and apply to numbers only. For whole
// numbers fallback must hold a qint64: an int ends in the exact type comparison at the bottom,
// which a number from the file does not pass.
QVariant DefaultsStore::checkedValue(const QString& key, const QVariant& fallback, double min, double max,
                                     const QString& reader) const {
    const QVariant v = object(key);
    const int want = fallback.metaType().id();
    const int have = v.metaType().id();
    const bool haveNumber =
        have == QMetaType::LongLong || have == QMetaType::Int || have == QMetaType::Double;
    auto replaced = [&](const QString& why) {
        SystemLog::write(QStringLiteral("%1: %2 %3, using %4").arg(reader, key, why, fallback.toString()));
        return fallback;
    };
    if (want == QMetaType::LongLong || want == QMetaType::Double) {
        if (!haveNumber)
            return replaced(QStringLiteral("is not a number"));
        const double d = v.toDouble();
        // 45.0 passes for a whole number and returns as 45, while 45.5 is replaced. Where a double
        // is wanted, a stored integer is converted.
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

// Forces value into the range and type of fallback: with a qint64 fallback and limits 1 to 60, 75
// gives 60 and 12.7 gives 12. Other fallback types return value untouched. min must not exceed
// max, as std::clamp requires.
QVariant DefaultsStore::clamped(const QVariant& value, const QVariant& fallback, double min, double max) {
    const bool isInt = fallback.metaType() == QMetaType::fromType<qint64>();
    if (!isInt && fallback.metaType() != QMetaType::fromType<double>())
        return value;
    const double d = value.toDouble();
    // NaN would pass through std::clamp, since its comparisons are false, and has no integer
    // value. The fallback that replaces it is not clamped.
    const double inRange = std::isnan(d) ? fallback.toDouble() : std::clamp(d, min, max);
    return isInt ? QVariant(qint64(inRange)) : QVariant(inRange);
}

bool DefaultsStore::flush() {
    QByteArray content;
    std::uint64_t generation = 0;
    {
        // Number and content come from one locked section, so they describe the same state. If
        // this thread holds snapshot 5 while another has already written 6, the check below drops
        // 5 instead of undoing the newer save.
        std::lock_guard lock(m_mutex);
        generation = m_generation;
        content = serialize(m_written);
    }
    std::lock_guard fileLock(m_fileMutex);
    // Nothing changed since the last write, or another thread wrote a newer snapshot meanwhile.
    if (generation <= m_flushedGeneration)
        return true;
    if (m_keepFile) {
        SystemLog::write(
            QStringLiteral("DefaultsStore::flush: %1 was not read; not overwritten").arg(m_filePath));
        return false;
    }
    if (!writeFile(content))
        return false;
    // Reached only after a successful write, so a failed one is tried again by the next flush().
    m_flushedGeneration = generation;
    return true;
}

QByteArray DefaultsStore::serialize(const DefaultsRecord& values) {
    return write<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(values, true);
}

QByteArray DefaultsStore::serializeLine(const DefaultsRecord& values) {
    return write<rapidjson::Writer<rapidjson::StringBuffer>>(values, false);
}

std::optional<DefaultsRecord> DefaultsStore::parse(const QByteArray& json, QString* error) {
    auto fail = [error](const QString& what) -> std::optional<DefaultsRecord> {
        if (error)
            *error = what;
        return std::nullopt;
    };
    // The reader stops at a NUL byte, which no JSON text holds outside an escape.
    if (json.contains('\0'))
        return fail(QStringLiteral("NUL byte at offset %1").arg(json.indexOf('\0')));
    QByteArray text(json.constData(), json.size());  // parsed in place, so a copy of its own
    // Has to come before the parse, which would fail on a lone surrogate. The length stays the
    // same, so offsets in error messages still fit the text passed in.
    replaceLoneSurrogates(text.data(), text.data() + text.size());
    rapidjson::InsituStringStream stream(text.data());
    TreeBuilder builder;
    rapidjson::Reader reader;
    // In-situ parsing decodes strings inside text, so TreeBuilder copies what it keeps. Full
    // precision rounds to the nearest double, which brings back unchanged what TreeWriter wrote
    // with 17 digits.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag>(stream, builder);
    if (result.IsError()) {
        if (builder.tooDeep)
            return fail(QStringLiteral("nested too deeply"));
        return fail(QStringLiteral("%1 at offset %2")
                        .arg(QString::fromLatin1(rapidjson::GetParseError_En(result.Code())))
                        .arg(result.Offset()));
    }
    if (!isRecord(builder.root))
        return fail(QStringLiteral("not an object"));
    return toRecord(builder.root);
}

void DefaultsStore::load() {
    // Also a link to a file not made yet: a first start.
    struct stat st {};
    // stat() follows links. Errors other than ENOENT, such as a folder without access, go on to
    // open(), so that they do not pass for a first start.
    if (stat(QFile::encodeName(m_filePath).constData(), &st) != 0 && errno == ENOENT)
        return;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Writing a fresh file over it would lose everything it holds.
        moveAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    QString error;
    // An empty file is a parse error as well and is moved aside like damaged text.
    if (auto parsed = parse(content, &error)) {
        m_written = *parsed;
        return;
    }
    moveAside(QStringLiteral("does not parse (%1)").arg(error));
}

void DefaultsStore::moveAside(const QString& problem) {
    // Keep the user's file for inspection and start from the registered defaults. Of a link,
    // the file it points to moves, so that the next flush writes there and the link stays.
    const QString file = QFile::decodeName(linkTarget(QFile::encodeName(m_filePath)));
    const QString base =
        file + QStringLiteral(".corrupt-") + Clock::nowLocal().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < maxAsideNames; ++n) {
        // QFile::rename never replaces an existing file, so an earlier copy stays too.
        const QString aside = n == 0 ? base : base + QStringLiteral("-%1").arg(n);
        if (QFile::rename(file, aside)) {
            SystemLog::write(QStringLiteral("DefaultsStore::load: %1 %2; moved aside to %3")
                                 .arg(m_filePath, problem, aside));
            return;
        }
        // A name taken within the same second leads on to -1, then -2. If the name is free, the
        // rename failed for another reason, which further names would not cure.
        if (!QFileInfo::exists(aside))
            break;
    }
    // From here on flush() refuses to save changes, because the rename in writeFile() would
    // replace the file kept here.
    m_keepFile = true;
    SystemLog::write(QStringLiteral("DefaultsStore::load: %1 %2 and cannot be moved aside; it is kept and "
                                    "changes are not saved")
                         .arg(m_filePath, problem));
}

void DefaultsStore::removeStaleTempFiles() {
    QStringList places{m_filePath};
    const QString target = QFile::decodeName(linkTarget(QFile::encodeName(m_filePath)));
    // writeFile() puts its temporary file beside the end of the link chain, so leftovers can lie
    // there as well as beside m_filePath.
    if (target != m_filePath)
        places.append(target);
    for (const QString& place : places) {
        const QFileInfo info(place);
        const QDir folder = info.absoluteDir();
        for (const QString& name :
             folder.entryList({info.fileName() + QStringLiteral(".??????")},
                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
            if (!isTempNameOf(name, info.fileName()))
                continue;
            const QByteArray path = QFile::encodeName(folder.filePath(name));
            // The kernel drops flock() locks when the process holding them ends, so a file left by
            // a crash can be locked here. LOCK_NB makes a file in use fail at once instead of
            // waiting.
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

bool DefaultsStore::writeFile(const QByteArray& content) {
    const QByteArray target = linkTarget(QFile::encodeName(m_filePath));
    const QFileInfo info(QFile::decodeName(target));
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        SystemLog::write(QStringLiteral("DefaultsStore::flush: cannot create folder %1").arg(folder));
        return false;
    }
    // mkstemp() fills in the X's in place, so tempPath then holds the real name. The file lies
    // beside the target because rename() works only within one file system. Its mode, 0600,
    // carries over to the saved file.
    QByteArray tempPath = target + ".XXXXXX";
    UniqueFd fd(mkstemp(tempPath.data()));
    // Locked until renamed, so that a store opening meanwhile does not take it for a leftover.
    if (!fd || flock(fd.get(), LOCK_EX) != 0) {
        SystemLog::write(
            QStringLiteral("DefaultsStore::flush: cannot write in %1: %2").arg(folder, errnoText()));
        // With a valid descriptor it was the lock that failed, and the new empty file has to go.
        if (fd)
            unlink(tempPath.constData());
        return false;
    }
    const char* p = content.constData();
    size_t left = static_cast<size_t>(content.size());
    bool ok = true;
    while (left > 0) {
        // write() may take only part: if it accepts 4096 of 5000 bytes, the next round goes on
        // with the last 904. EINTR means that a signal came before any byte was written.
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
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on an incomplete file.
    if (ok && fsync(fd.get()) != 0)
        ok = false;
    // Taken now, since closing the file may change errno.
    const QString failure = errnoText();
    if (fd.reset() != 0)
        ok = false;
    if (!ok || rename(tempPath.constData(), target.constData()) != 0) {
        SystemLog::write(QStringLiteral("DefaultsStore::flush: cannot write %1: %2")
                             .arg(m_filePath, ok ? errnoText() : failure));
        unlink(tempPath.constData());
        return false;
    }
    const UniqueFd dirFd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes the rename itself last through a power cut. A failure here is not reported, as the new
    // content is already in place.
    if (dirFd)
        fsync(dirFd.get());
    return true;
}
