#pragma once

#include <QAbstractTableModel>
#include <QString>

class RSSTimer;

// The timer table: one row per timer of the schedule, one column per identifier of the window
// layout. The check box column writes through to the schedule, which saves the list.
class RSSTimerModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int {
        ValidateColumn = 0,  // TMRValidate: check box
        FireDayColumn,       // TMRFireDay
        FireTimeColumn,      // TMRFireTime
        OperationColumn,     // TMROperation
        AddressColumn,       // TMRAddress
        ColumnCount
    };
    // headerData under this role answers the column identifier.
    static constexpr int IdentifierRole = Qt::UserRole;

    static QString columnIdentifier(int column);
    static int columnForIdentifier(const QString& identifier);  // -1 when not a column

    explicit RSSTimerModel(RSSTimer& timer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    // The weekdays of a timer in the window's language; an absent day is a wide space, so the
    // days line up in their column.
    static QString dayText(int fireDay);

    void resetRows();

    RSSTimer& m_timer;
};
