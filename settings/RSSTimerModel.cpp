/*
 * Presents the timer schedule as a flat Qt table whose rows are read afresh from the schedule on
 * each request, so the model holds no copy that could go stale. When the schedule announces a
 * changed list, the whole model is reset. The check box is the one editable cell: setData toggles
 * the timer in the schedule and then announces that cell. A static identifier list ties column
 * numbers to the names of the window layout, in both directions.
 */
#include "settings/RSSTimerModel.h"

#include "settings/RSSTimer.h"

namespace {

// Indexed by column number, so the order must follow the Column enum. A column added there without
// a name here would get an empty string.
const QString identifiers[RSSTimerModel::ColumnCount] = {
    QStringLiteral("TMRValidate"),  QStringLiteral("TMRFireDay"), QStringLiteral("TMRFireTime"),
    QStringLiteral("TMROperation"), QStringLiteral("TMRAddress"),
};

}  // namespace

QString RSSTimerModel::columnIdentifier(int column) {
    return column >= 0 && column < ColumnCount ? identifiers[column] : QString();
}

// Inverse of columnIdentifier: "TMRFireTime" gives 2. The comparison is exact and case-sensitive.
int RSSTimerModel::columnForIdentifier(const QString& identifier) {
    for (int column = 0; column < ColumnCount; ++column) {
        if (identifiers[column] == identifier)
            return column;
    }
    return -1;
}

// The timer is held by reference and must outlive the model.
RSSTimerModel::RSSTimerModel(RSSTimer& timer, QObject* parent) : QAbstractTableModel(parent), m_timer(timer) {
    connect(&m_timer, &RSSTimer::timerListChanged, this, &RSSTimerModel::resetRows);
}

void RSSTimerModel::resetRows() {
    // The list has changed already; a reset is the honest signal after the fact.
    beginResetModel();
    endResetModel();
}

int RSSTimerModel::rowCount(const QModelIndex& parent) const {
    // The table has no tree below it, so a valid parent, which is a cell, has no rows.
    return parent.isValid() ? 0 : m_timer.count();
}

int RSSTimerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString RSSTimerModel::dayText(int fireDay) {
    static const char* const days[7] = {
        QT_TR_NOOP("日"), QT_TR_NOOP("月"), QT_TR_NOOP("火"), QT_TR_NOOP("水"),
        QT_TR_NOOP("木"), QT_TR_NOOP("金"), QT_TR_NOOP("土"),
    };
    // Bit 0 is Sunday and bit 6 Saturday. A fireDay of 34 (2 + 32) sets bits 1 and 5: Monday and
    // Friday appear, with wide spaces in the other five places.
    QString text;
    for (int day = 0; day < 7; ++day)
        text += (fireDay & (1 << day)) ? tr(days[day]) : QStringLiteral("\u3000");
    return text;
}

QVariant RSSTimerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    // The row may lie outside the list; the lookup then yields no timer and the cell stays empty.
    const std::optional<TMRData> timer = m_timer.timerAtIndex(index.row());
    if (!timer)
        return {};
    switch (index.column()) {
        case ValidateColumn:
            if (role == Qt::CheckStateRole)
                return timer->validate() ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::EditRole)
                return timer->validate() ? 1 : 0;
            return {};
        case FireDayColumn:
            return role == Qt::DisplayRole ? QVariant(dayText(timer->fireDay())) : QVariant();
        case FireTimeColumn:
            return role == Qt::DisplayRole ? QVariant(timer->fireTimeString()) : QVariant();
        case OperationColumn:
            if (role != Qt::DisplayRole)
                return {};
            switch (timer->operation()) {
                case TMRData::StartDisplay:
                    return tr("表示開始");
                case TMRData::StopDisplay:
                    return tr("表示停止");
                default:
                    return tr("何もしない");
            }
        case AddressColumn:
            if (role != Qt::DisplayRole)
                return {};
            // The address matters just for a timer that starts the display; other timers show a
            // blank, and a start timer without an address shows a hint.
            if (timer->operation() != TMRData::StartDisplay)
                return QString();
            return timer->address().isEmpty() ? tr("RSSリストのURL") : timer->address();
        default:
            return {};
    }
}

QVariant RSSTimerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Answered before the display texts, so the check box column has an identifier although its
    // heading is empty.
    if (role == IdentifierRole)
        return identifiers[section];
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
        case FireDayColumn:
            return tr("Days");
        case FireTimeColumn:
            return tr("Time");
        case OperationColumn:
            return tr("Action");
        case AddressColumn:
            return tr("Address");
        default:
            return QString();
    }
}

Qt::ItemFlags RSSTimerModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || !m_timer.timerAtIndex(index.row()))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ValidateColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool RSSTimerModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != ValidateColumn || !index.isValid() ||
        index.model() != this)
        return false;
    const std::optional<TMRData> timer = m_timer.timerAtIndex(index.row());
    // The schedule can just toggle, so a state that already matches must return here or it would
    // be flipped. That counts as success; a missing row does not. Only Qt::Checked means on.
    if (!timer || timer->validate() == (value.toInt() == Qt::Checked))
        return timer.has_value();
    if (!m_timer.toggleValidateAtIndex(index.row()))
        return false;
    emit dataChanged(index, index, {Qt::CheckStateRole, Qt::EditRole});
    return true;
}
