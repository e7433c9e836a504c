/*
 * Passes the timer rows through unchanged and adds drag and drop between them. mimeData() writes
 * the dragged row as text; on the way back both drop methods turn the view's position into an
 * insertion row with dropRow() and leave the decision and the change to the hooks.
 */
#include "gui/TimerDragModel.h"

#include <QMimeData>

TimerDragModel::TimerDragModel(QObject* parent) : QIdentityProxyModel(parent) {}

void TimerDragModel::setDropHooks(DropHook canDrop, DropHook drop) {
    m_canDrop = std::move(canDrop);
    m_drop = std::move(drop);
}

Qt::ItemFlags TimerDragModel::flags(const QModelIndex& index) const {
    // Drops go between rows, which the view asks of the table's root; never on a row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags flags = QIdentityProxyModel::flags(index);
    // A row without flags keeps none; the others can be dragged, but not dropped upon.
    return flags == Qt::NoItemFlags ? flags : (flags | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled;
}

QStringList TimerDragModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* TimerDragModel::mimeData(const QModelIndexList& indexes) const {
    int first = -1;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && (first < 0 || index.row() < first))
            first = index.row();
    }
    // With no valid index the null result keeps the view from starting a drag.
    if (first < 0)
        return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::number(first));
    return data;
}

Qt::DropActions TimerDragModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions TimerDragModel::supportedDropActions() const {
    return Qt::MoveAction;
}

int TimerDragModel::dropRow(int row, const QModelIndex& parent) const {
    if (parent.isValid())
        return -1;
    // Qt passes -1 for the empty area below the rows: with 5 rows that becomes 5, an append.
    return row < 0 ? rowCount() : row;
}

bool TimerDragModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const {
    const int at = dropRow(row, parent);
    return at >= 0 && m_canDrop && m_canDrop(data, at);
}

bool TimerDragModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                  const QModelIndex& parent) {
    const int at = dropRow(row, parent);
    return at >= 0 && m_drop && m_drop(data, at);
}

bool TimerDragModel::removeRows(int, int, const QModelIndex&) {
    return false;
}
