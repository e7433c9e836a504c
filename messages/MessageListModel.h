#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QString>

#include "messages/MessageList.h"

// The message table: one row per message of the list as last published, one column per
// identifier of the window layout. Lives on the main thread; a read on another thread reaches
// it as a queued reset, so the rows never change under a view between two signals.
class MessageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int {
        PresentColumn = 0,  // MSGPresent: message number, or ▶ on the message being shown
        DateColumn,         // MSGDate
        TitleColumn,        // MSGTitle: the site name
        StringColumn,       // MSGString: the headline
        ColumnCount
    };
    // headerData under this role answers the column identifier.
    static constexpr int IdentifierRole = Qt::UserRole;

    static QString columnIdentifier(int column);
    // -1 for an identifier that is not a column of the table.
    static int columnForIdentifier(const QString& identifier);

    explicit MessageListModel(MessageList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell text of a column given by identifier; empty for other identifiers and rows.
    QString valueForIdentifier(const QString& identifier, int row) const;

private:
    void resetRows();
    void renewRows();
    QString cellText(int column, int row) const;

    MessageList& m_list;
    MessageList::ListPtr m_rows;
};
