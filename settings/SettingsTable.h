#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <variant>

#include "platform/DefaultsRecord.h"
#include "platform/DefaultsStore.h"

// The stored settings of one owner as a table: registration, start-up, the setters and the
// read-back all go by its rows, so a key is described once. Fields are the owner's atomics, or
// texts under the owner's text mutex, so any thread may read while the main thread sets.
template <class Owner>
class SettingsTable {
public:
    struct Flag {
        std::atomic<bool> Owner::*member;
    };
    struct Int {
        std::atomic<int> Owner::*member;
    };
    struct Float {
        std::atomic<double> Owner::*member;
    };
    // transform, when set, is applied to the text before it is held (the stored text stays).
    struct Text {
        QString Owner::*member;
        QString (*transform)(const QString&) = nullptr;
    };
    // A field the owner puts and reads itself, with its own locking. An unchecked one is given
    // the stored value as it is at start-up and answers for its own validation.
    struct Custom {
        std::function<void(Owner&, const QVariant&)> assign;
        std::function<QVariant(const Owner&)> read;
        bool checked = true;
    };
    // No field: read from the store when asked.
    struct StoreOnly {};
    using Field = std::variant<Flag, Int, Float, Text, Custom, StoreOnly>;

    // The default's type is the stored type; a stored number must lie in [min, max] or the
    // default is used.
    struct Row {
        QString key;
        QVariant defaultValue;
        double min = 0;
        double max = 0;
        Field field;
    };

    // ownerName prefixes the log lines ("Owner::awakeFromNibx: ...").
    SettingsTable(Owner& owner, std::mutex& textMutex, DefaultsStore& store, QList<Row> rows,
                  QString ownerName)
        : m_owner(owner),
          m_textMutex(textMutex),
          m_store(store),
          m_rows(std::move(rows)),
          m_ownerName(std::move(ownerName)) {}

    const QList<Row>& rows() const { return m_rows; }
    DefaultsStore& store() const { return m_store; }

    static DefaultsRecord defaults(const QList<Row>& rows) {
        DefaultsRecord d;
        for (const Row& r : rows)
            d.insert(r.key, r.defaultValue);
        return d;
    }

    const Row* row(const QString& key) const {
        for (const Row& r : m_rows)
            if (r.key == key)
                return &r;
        return nullptr;
    }

    // Brings value into the row's range and puts it into its field; answers what was put.
    QVariant assign(const Row& r, const QVariant& given) {
        const QVariant v = DefaultsStore::clamped(given, r.defaultValue, r.min, r.max);
        struct Assign {
            SettingsTable& self;
            const QVariant& v;
            void operator()(const Flag& f) const { self.m_owner.*f.member = v.toBool(); }
            void operator()(const Int& f) const { self.m_owner.*f.member = int(v.toLongLong()); }
            void operator()(const Float& f) const { self.m_owner.*f.member = v.toDouble(); }
            void operator()(const Text& f) const {
                const QString text = f.transform ? f.transform(v.toString()) : v.toString();
                std::lock_guard lock(self.m_textMutex);
                self.m_owner.*f.member = text;
            }
            void operator()(const Custom& f) const { f.assign(self.m_owner, v); }
            void operator()(const StoreOnly&) const {}
        };
        std::visit(Assign{*this, v}, r.field);
        return v;
    }

    // A field's value in its stored form; none for an unknown key.
    QVariant value(const QString& key) const {
        const Row* r = row(key);
        if (r == nullptr)
            return {};
        struct Read {
            const SettingsTable& self;
            const Row& r;
            QVariant operator()(const Flag& f) const { return (self.m_owner.*f.member).load(); }
            QVariant operator()(const Int& f) const { return qint64((self.m_owner.*f.member).load()); }
            QVariant operator()(const Float& f) const { return (self.m_owner.*f.member).load(); }
            QVariant operator()(const Text& f) const {
                std::lock_guard lock(self.m_textMutex);
                return self.m_owner.*f.member;
            }
            QVariant operator()(const Custom& f) const { return f.read(self.m_owner); }
            QVariant operator()(const StoreOnly&) const {
                return self.m_store.checkedValue(r.key, r.defaultValue, r.min, r.max,
                                                 self.m_ownerName + QStringLiteral("::optionValue"));
            }
        };
        return std::visit(Read{*this, *r}, r->field);
    }

    // Start-up: every field from the store, in the table's order. A stored value the field cannot
    // hold is logged and the default used; the store keeps it until the setting changes. Nothing
    // is written: storing what was just read would rewrite the file at every start.
    void readAll() {
        const QString reader = m_ownerName + QStringLiteral("::awakeFromNibx");
        for (const Row& r : m_rows) {
            if (std::holds_alternative<StoreOnly>(r.field))
                continue;
            const Custom* custom = std::get_if<Custom>(&r.field);
            if (custom && !custom->checked)
                assign(r, m_store.object(r.key));
            else
                assign(r, m_store.checkedValue(r.key, r.defaultValue, r.min, r.max, reader));
        }
    }

    // assign, then stores what was assigned (the store saves it); false for an unknown key.
    bool change(const QString& key, const QVariant& value) {
        const Row* r = row(key);
        if (r == nullptr)
            return false;
        m_store.setObject(key, assign(*r, value));
        return true;
    }

private:
    Owner& m_owner;
    std::mutex& m_textMutex;
    DefaultsStore& m_store;
    const QList<Row> m_rows;
    const QString m_ownerName;
};
