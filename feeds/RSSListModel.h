#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QStringList>

#include "feeds/RSSList.h"

// The feed table: one row per reader of what the feed list showed when it last signalled a
// change (the temporary list while one is set), one column per identifier of the window layout.
// The rows are a snapshot, swapped between the begin and end of a reset, so a view never sees
// them change between two signals.
class RSSListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int {
        ValidateColumn = 0,  // RSSValidate: check box
        StatusColumn,        // RSSStatus
        DateColumn,          // RSSDate
        NameColumn,          // RSSName
        AddressColumn,       // RSSAddress
        ColumnCount
    };
    // headerData under this role answers the column identifier.
    static constexpr int IdentifierRole = Qt::UserRole;

    static QString columnIdentifier(int column);
    // -1 for an identifier that is not a column of the table.
    static int columnForIdentifier(const QString& identifier);

    explicit RSSListModel(RSSList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The check box: sets the reader's switch and saves the feed list.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // A drag of rows carries one plain text: the decimal index of the first row dragged.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    RSSReader* readerFor(const QModelIndex& index) const;
    void resetRows();
    void renewRows();

    RSSList& m_list;
    RSSList::ReaderList m_rows;
};
