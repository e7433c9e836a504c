#pragma once

#include <QIdentityProxyModel>
#include <functional>

// The timer table as the view sees it: the schedule's rows, draggable, with the dragged row's
// index as the plain-text payload, and drops between rows handed to hooks that know the drag's
// source (the model is not told it). Without hooks nothing is dropped.
class TimerDragModel : public QIdentityProxyModel {
    Q_OBJECT

public:
    // Asked with the payload and the row in front of which it would land (the row count: below
    // the last row).
    using DropHook = std::function<bool(const QMimeData* data, int row)>;

    explicit TimerDragModel(QObject* parent = nullptr);

    void setDropHooks(DropHook canDrop, DropHook drop);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The decimal index of the first dragged row.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // Never: the view removes the dragged rows after a move, which the drop hook has done already.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    int dropRow(int row, const QModelIndex& parent) const;

    DropHook m_canDrop;
    DropHook m_drop;
};
