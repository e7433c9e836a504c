/*
 * Keeps the options as rows of one table, which ties a defaults key to its default value, limits
 * and field. Construction registers the defaults, so they are in place before awakeFromNibx()
 * reads the options. The column widths bypass the table and go to and from the store directly.
 */
#include "messages/DisplayOptions.h"

#include <limits>

#include "platform/SystemLog.h"

DisplayOptions::DisplayOptions(DefaultsStore& store)
    : m_store(store), m_table(*this, m_textMutex, store, options(), QStringLiteral("MessageList")) {
    registerDefaults(store);
}

const QList<DisplayOptions::Option>& DisplayOptions::options() {
    // A double holds this value exactly.
    constexpr double intMax = std::numeric_limits<int>::max();
    using T = Table;
    // A row is key, default, lower limit, upper limit and target. The 0, 0 of flags and the text
    // is no range; for a number the pair bounds it, so setMaxMessages(-5) stores 0. The upper
    // limit intMax keeps a 64-bit stored number within its int field.
    static const QList<Option> table = {
        {DispLineNumberKey, false, 0, 0, T::Flag{&DisplayOptions::m_isDispLine}},
        {DispTitleDateKey, true, 0, 0, T::Flag{&DisplayOptions::m_isDispDate}},
        {DispSiteNameKey, true, 0, 0, T::Flag{&DisplayOptions::m_isDispName}},
        {DispDescriptionKey, false, 0, 0, T::Flag{&DisplayOptions::m_isDispDesc}},
        {MaxSiteMessagesKey, qint64(10), 0, intMax, T::Int{&DisplayOptions::m_maxMessages}},
        {UseMaxMessagesKey, false, 0, 0, T::Flag{&DisplayOptions::m_useMaxMsg}},
        {LEDViewFontNameKey, QStringLiteral("HiraMinPro-W3"), 0, 0, T::Text{&DisplayOptions::m_fontName}},
        {FontBoarderValueKey, qint64(72), 0, intMax, T::Int{&DisplayOptions::m_fontBoarder}},
        {DispMessageOrderKey, qint64(OldestFirst), OldestFirst, RandomOrder,
         T::Int{&DisplayOptions::m_dispOrder}},
        {DispEachRSSKey, true, 0, 0, T::Flag{&DisplayOptions::m_dispEachRSS}},
        {ShowCalendarDateKey, false, 0, 0, T::Flag{&DisplayOptions::m_showCalendar}},
        {DispInfoMessagesKey, false, 0, 0, T::Flag{&DisplayOptions::m_dispInfo}},
        {MSGRowHeightKey, 17.0, 1.0, 1000.0, T::Float{&DisplayOptions::m_rowHeight}},
        {MSGFontSizeKey, 12.0, 1.0, 1000.0, T::Float{&DisplayOptions::m_fontSize}},
        {DescButtonStateKey, qint64(0), 0, 1, T::StoreOnly{}},
        {LEDButtonStateKey, qint64(0), 0, 1, T::StoreOnly{}},
    };
    return table;
}

void DisplayOptions::registerDefaults(DefaultsStore& store) {
    store.registerDefaults(Table::defaults(options()));
}

// Returns a copy made under the lock, as a QString, unlike the atomic fields, cannot be read while
// another thread assigns it.
QString DisplayOptions::fontName() const {
    std::lock_guard lock(m_textMutex);
    return m_fontName;
}

QList<double> DisplayOptions::columnWidths() const {
    QList<double> widths;
    // An absent key gives an invalid variant, whose list is empty, so no widths result.
    for (const QVariant& width : m_store.object(MSGListColumnWidthsKey).toList())
        widths.append(width.toDouble());
    return widths;
}

void DisplayOptions::setDispOrder(int order) {
    // Refused rather than adjusted: an order of 3 leaves the present one in force.
    if (order < OldestFirst || order > RandomOrder) {
        SystemLog::write(QStringLiteral("MessageList::setDispOrder: order %1 out of range").arg(order));
        return;
    }
    m_table.change(DispMessageOrderKey, qint64(order));
}

void DisplayOptions::setColumnWidths(const QList<double>& widths) {
    QVariantList values;
    for (const double width : widths)
        values.append(width);
    m_store.setObject(MSGListColumnWidthsKey, values);
}
