/*
 * Serves a published message list to Qt views as a table of four columns. The rows come from a
 * held list pointer that is replaced only inside a model reset, so row numbers stay matched to
 * what the view was last told. Two signals of the list drive it: one always resets, the other
 * resets only if the list was replaced and otherwise just asks for a repaint. Cell text is built
 * on demand and also draws on live state of the list, such as the message being shown and
 * first-seen dates.
 */
#include "messages/MessageListModel.h"

#include <QCoreApplication>
#include <QFont>

namespace {

// Indexed by the Column values, so the order here must follow that enum.
const QString identifiers[MessageListModel::ColumnCount] = {
    QStringLiteral("MSGPresent"),
    QStringLiteral("MSGDate"),
    QStringLiteral("MSGTitle"),
    QStringLiteral("MSGString"),
};

// Only marked for translation here; headerData looks them up at run time, and its context string
// must equal the one used here.
const char* const labels[MessageListModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("MessageListModel", "No."),
    QT_TRANSLATE_NOOP("MessageListModel", "Date"),
    QT_TRANSLATE_NOOP("MessageListModel", "Site"),
    QT_TRANSLATE_NOOP("MessageListModel", "Headline"),
};

}  // namespace

QString MessageListModel::columnIdentifier(int column) {
    return column >= 0 && column < ColumnCount ? identifiers[column] : QString();
}

int MessageListModel::columnForIdentifier(const QString& identifier) {
    for (int column = 0; column < ColumnCount; ++column) {
        if (identifiers[column] == identifier)
            return column;
    }
    return -1;
}

MessageListModel::MessageListModel(MessageList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_rows(list.msgList()) {
    // Both may be emitted on the reading thread; the model then hears them queued.
    connect(&m_list, &MessageList::msgListChanged, this, &MessageListModel::resetRows);
    connect(&m_list, &MessageList::tableRenewRequested, this, &MessageListModel::renewRows);
}

void MessageListModel::resetRows() {
    beginResetModel();
    m_rows = m_list.msgList();
    endResetModel();
}

// With the same list still held, repainting the cells is enough, and a view keeps its selection
// and scroll position, which a reset would drop.
void MessageListModel::renewRows() {
    if (m_list.msgList() != m_rows) {
        resetRows();
        return;
    }
    // An empty table has no last cell to name, so nothing is emitted; with 5 rows the range runs
    // from (0, 0) to (4, 3).
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
}

// A valid parent is a cell, and cells of a table have no children, hence 0.
int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows->size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString MessageListModel::cellText(int column, int row) const {
    if (row < 0 || row >= m_rows->size())
        return QString();
    const Message& message = m_rows->at(row);
    const QString& headline = message.headline;
    switch (column) {
        case PresentColumn: {
            // Without a control, or in another display state, the shown row gets its number like
            // the rest: row 0 reads "1".
            const MessageList::Control* control = m_list.control();
            if (control && control->dispRSSState() == 1 && row == m_list.messageIndex())
                return QStringLiteral("▶");
            return QString::number(row + 1);
        }
        case DateColumn: {
            // Missing and empty dates are treated alike; the star tells a first-seen date from one
            // the feed gave.
            const QString date = message.date.value_or(QString());
            return date.isEmpty() ? u'*' + m_list.firstSeenDateString(headline) : date;
        }
        case TitleColumn:
            return message.rssName.value_or(QString());
        case StringColumn: {
            const bool described = !message.description.value_or(QString()).isEmpty();
            // One character always precedes the headline, a star when there is a description and a
            // space when not.
            return (described ? u'*' : u' ') + headline;
        }
        default:
            return QString();
    }
}

// An unknown identifier becomes column -1, which cellText answers with an empty text.
QString MessageListModel::valueForIdentifier(const QString& identifier, int row) const {
    return cellText(columnForIdentifier(identifier), row);
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // An index of another model, such as a proxy, is refused, since its row would not refer to
    // m_rows.
    if (!index.isValid() || index.model() != this || index.row() >= m_rows->size() || index.column() < 0 ||
        index.column() >= ColumnCount)
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return cellText(index.column(), index.row());
        case Qt::FontRole: {
            QFont font;
            font.setPointSizeF(m_list.fontSize());
            font.setBold(m_rows->at(index.row()).marked());
            return font;
        }
        default:
            return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == IdentifierRole)
        return identifiers[section];
    if (role == Qt::DisplayRole)
        return QCoreApplication::translate("MessageListModel", labels[section]);
    return {};
}
