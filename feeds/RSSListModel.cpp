/*
 * Presents the feed list to Qt views as a table and turns check box clicks and row drags back into
 * changes and text. Cells are read from the readers themselves at each call, while which readers
 * have a row, and in what order, comes from the snapshot in m_rows. The list's two signals drive
 * it: one replaces the snapshot, the other repaints the cells and replaces the snapshot just when
 * the readers shown differ from it. Calls that take an index resolve it through readerFor, which
 * answers null for an index outside the table.
 */
#include "feeds/RSSListModel.h"

#include <QFont>
#include <QMimeData>
#include <algorithm>

#include "feeds/RSSList.h"
#include "feeds/RSSReader.h"
#include "platform/SystemLog.h"

namespace {

// Indexed by Column, so the order here must follow the enum; a new column needs its entry at the
// same position.
const QString identifiers[RSSListModel::ColumnCount] = {
    QStringLiteral("RSSValidate"), QStringLiteral("RSSStatus"),  QStringLiteral("RSSDate"),
    QStringLiteral("RSSName"),     QStringLiteral("RSSAddress"),
};

// A missing value shows as a dash; a value that is present but empty stays empty.
QString orDash(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("-");
}

}  // namespace

QString RSSListModel::columnIdentifier(int column) {
    return column >= 0 && column < ColumnCount ? identifiers[column] : QString();
}

int RSSListModel::columnForIdentifier(const QString& identifier) {
    for (int column = 0; column < ColumnCount; ++column) {
        if (identifiers[column] == identifier)
            return column;
    }
    return -1;
}

RSSListModel::RSSListModel(RSSList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_rows(list.shownReaders()) {
    // listChanged replaces the rows without a comparison; tableRenewed first checks whether the
    // rows are still the same readers.
    connect(&m_list, &RSSList::listChanged, this, &RSSListModel::resetRows);
    connect(&m_list, &RSSList::tableRenewed, this, &RSSListModel::renewRows);
}

void RSSListModel::resetRows() {
    beginResetModel();
    m_rows = m_list.shownReaders();
    endResetModel();
}

// A reset makes views drop their selection and current cell, so with the same readers in the same
// order a repaint of the cells is enough.
void RSSListModel::renewRows() {
    if (m_list.shownReaders() != m_rows) {
        resetRows();
        return;
    }
    const int rows = rowCount();
    // An empty table has no last row: index(rows - 1, ...) would ask for row -1 and give an
    // invalid range.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
}

RSSReader* RSSListModel::readerFor(const QModelIndex& index) const {
    // Also refuses an index of another model, such as a proxy's, whose row number would pick the
    // wrong reader here.
    if (!index.isValid() || index.model() != this || index.column() < 0 || index.column() >= ColumnCount)
        return nullptr;
    if (index.row() < 0 || index.row() >= m_rows.size())
        return nullptr;
    // The pointer is borrowed from the snapshot, so use it within the call and don't keep it over
    // a reset.
    return m_rows.at(index.row()).get();
}

int RSSListModel::rowCount(const QModelIndex& parent) const {
    // A table has no children: a valid parent is a cell and must answer 0, or a tree-aware view
    // would find rows under it.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RSSListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RSSListModel::data(const QModelIndex& index, int role) const {
    const RSSReader* reader = readerFor(index);
    if (reader == nullptr)
        return {};
    if (role == Qt::FontRole)
        return m_list.font();

    switch (index.column()) {
        case ValidateColumn:
            if (role == Qt::CheckStateRole)
                return reader->validate() ? Qt::Checked : Qt::Unchecked;
            // The switch as a plain number for the edit role, besides the check state.
            if (role == Qt::EditRole)
                return reader->validate() ? 1 : 0;
            return {};
        case StatusColumn:
            if (role != Qt::DisplayRole)
                return {};
            // The table speaks the window's language; statusString stays the copy's text.
            switch (reader->status()) {
                case 0:
                    return tr("未読込");
                case 1:
                    return tr("読込済み");
                default:
                    return tr("読込エラー");
            }
        case DateColumn:
            return role == Qt::DisplayRole ? QVariant(orDash(reader->date())) : QVariant();
        case NameColumn:
            return role == Qt::DisplayRole ? QVariant(orDash(reader->name())) : QVariant();
        case AddressColumn:
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(reader->address()) : QVariant();
        default:
            return {};
    }
}

QVariant RSSListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == IdentifierRole)
        return identifiers[section];
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
        case StatusColumn:
            return tr("Status");
        case DateColumn:
            return tr("Date");
        case NameColumn:
            return tr("Name");
        case AddressColumn:
            return tr("Address");
        default:
            // The check box column has no heading text, yet it still answers its identifier under
            // IdentifierRole above.
            return QString();
    }
}

Qt::ItemFlags RSSListModel::flags(const QModelIndex& index) const {
    if (readerFor(index) == nullptr)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == ValidateColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool RSSListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    RSSReader* reader = readerFor(index);
    // Of the refused calls, a check box change on a bad index is the one that gets logged; the
    // others just return false.
    if (role == Qt::CheckStateRole && reader == nullptr) {
        SystemLog::write(QStringLiteral("RSSList:index error4"));
        return false;
    }
    if (role != Qt::CheckStateRole || index.column() != ValidateColumn || reader == nullptr)
        return false;
    // Qt::Checked is 2, so a value of 0 or 1 (partially checked) switches the reader off.
    reader->setValidate(value.toInt() == Qt::Checked);
    m_list.saveSiteAddresses();
    // Both roles are derived from the same switch, so both are announced.
    emit dataChanged(index, index, {Qt::CheckStateRole, Qt::EditRole});
    return true;
}

QStringList RSSListModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

// The selection holds one index per cell in no promised order, so the lowest row is searched for:
// cells in rows 4, 2 and 2 give "2". Null, when no index belongs to the table, tells Qt there is
// nothing to drag.
QMimeData* RSSListModel::mimeData(const QModelIndexList& indexes) const {
    int first = -1;
    for (const QModelIndex& index : indexes) {
        if (readerFor(index) != nullptr && (first < 0 || index.row() < first))
            first = index.row();
    }
    if (first < 0)
        return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::number(first));
    return data;
}

Qt::DropActions RSSListModel::supportedDragActions() const {
    // Copy lets the row's number land in another program too.
    return Qt::MoveAction | Qt::CopyAction;
}
