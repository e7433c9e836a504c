#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <atomic>
#include <mutex>

#include "platform/DefaultsStore.h"
#include "settings/SettingsTable.h"

// The message list's display options: what a message shows, how the list is ordered, and the
// table's look. Each setter stores its key (the store saves it); the display thread reads what the main
// thread sets.
class DisplayOptions {
public:
    // Defaults keys (registered).
    static inline const QString DispLineNumberKey = QStringLiteral("DispLineNumber");
    static inline const QString DispTitleDateKey = QStringLiteral("DispTitleDate");
    static inline const QString DispSiteNameKey = QStringLiteral("DispSiteName");
    static inline const QString DispDescriptionKey = QStringLiteral("DispDescription");
    static inline const QString MaxSiteMessagesKey = QStringLiteral("MaxSiteMessages");
    static inline const QString UseMaxMessagesKey = QStringLiteral("UseMaxMessages");
    static inline const QString LEDViewFontNameKey = QStringLiteral("LEDViewFontName");
    static inline const QString FontBoarderValueKey = QStringLiteral("FontBoarderValue");
    static inline const QString DispMessageOrderKey = QStringLiteral("DispMessageOrder");
    static inline const QString DispEachRSSKey = QStringLiteral("DispEachRSS");
    static inline const QString ShowCalendarDateKey = QStringLiteral("ShowCalendarDate");
    static inline const QString DispInfoMessagesKey = QStringLiteral("DispInfoMessages");
    static inline const QString MSGRowHeightKey = QStringLiteral("MSGRowHeight");
    static inline const QString MSGFontSizeKey = QStringLiteral("MSGFontSize");
    static inline const QString DescButtonStateKey = QStringLiteral("DescButtonState");
    static inline const QString LEDButtonStateKey = QStringLiteral("LEDButtonState");
    // Not registered; absent until first written.
    static inline const QString MSGListColumnWidthsKey = QStringLiteral("MSGListColumnWidths");

    enum Order : int { OldestFirst = 0, NewestFirst = 1, RandomOrder = 2 };

    using Table = SettingsTable<DisplayOptions>;
    using Option = Table::Row;

    // Registers the defaults of the keys in store (harmless when repeated).
    explicit DisplayOptions(DefaultsStore& store);
    DisplayOptions(const DisplayOptions&) = delete;
    DisplayOptions& operator=(const DisplayOptions&) = delete;

    static void registerDefaults(DefaultsStore& store);
    // The registered options, in registration order. The two button states have no field: they
    // are read when asked.
    static const QList<Option>& options();
    // An option's current value in its stored form; none for an unknown key.
    QVariant optionValue(const QString& key) const { return m_table.value(key); }
    // Start-up: every option from the store.
    void awakeFromNibx() { m_table.readAll(); }

    bool isDispLine() const { return m_isDispLine; }
    bool isDispDate() const { return m_isDispDate; }
    bool isDispName() const { return m_isDispName; }
    bool isDispDesc() const { return m_isDispDesc; }
    int maxMessages() const { return m_maxMessages; }
    bool useMaxMsg() const { return m_useMaxMsg; }
    QString fontName() const;
    int fontBoarder() const { return m_fontBoarder; }
    int dispOrder() const { return m_dispOrder; }
    bool dispEachRSS() const { return m_dispEachRSS; }
    bool showCalendar() const { return m_showCalendar; }
    bool dispInfo() const { return m_dispInfo; }
    float expansion() const { return m_expansion; }
    double rowHeight() const { return m_rowHeight; }
    double fontSize() const { return m_fontSize; }
    int descButtonState() const { return optionValue(DescButtonStateKey).toInt(); }
    int ledButtonState() const { return optionValue(LEDButtonStateKey).toInt(); }
    // MSGListColumnWidths in column order; empty when none are stored.
    QList<double> columnWidths() const;

    void setIsDispLine(bool on) { m_table.change(DispLineNumberKey, on); }
    void setIsDispDate(bool on) { m_table.change(DispTitleDateKey, on); }
    void setIsDispName(bool on) { m_table.change(DispSiteNameKey, on); }
    void setIsDispDesc(bool on) { m_table.change(DispDescriptionKey, on); }
    // A negative count stores 0.
    void setMaxMessages(int count) { m_table.change(MaxSiteMessagesKey, qint64(count)); }
    void setUseMaxMsg(bool on) { m_table.change(UseMaxMessagesKey, on); }
    void setFontName(const QString& name) { m_table.change(LEDViewFontNameKey, name); }
    void setFontBoarder(int value) { m_table.change(FontBoarderValueKey, qint64(value)); }
    // An order out of range is refused with a log line.
    void setDispOrder(int order);
    void setDispEachRSS(bool on) { m_table.change(DispEachRSSKey, on); }
    void setShowCalendar(bool on) { m_table.change(ShowCalendarDateKey, on); }
    void setDispInfo(bool on) { m_table.change(DispInfoMessagesKey, on); }
    void setRowHeight(double height) { m_table.change(MSGRowHeightKey, height); }
    void setFontSize(double pointSize) { m_table.change(MSGFontSizeKey, pointSize); }
    void setDescButtonState(int state) { m_table.change(DescButtonStateKey, qint64(state)); }
    void setLEDButtonState(int state) { m_table.change(LEDButtonStateKey, qint64(state)); }
    void setColumnWidths(const QList<double>& widths);
    // Not stored: the preferences' narrow-font option sets it at every start.
    void setExpansion(float expansion) { m_expansion = expansion; }

private:
    DefaultsStore& m_store;

    std::atomic<bool> m_isDispLine{false};
    std::atomic<bool> m_isDispDate{true};
    std::atomic<bool> m_isDispName{true};
    std::atomic<bool> m_isDispDesc{false};
    std::atomic<int> m_maxMessages{0};
    std::atomic<bool> m_useMaxMsg{false};
    std::atomic<int> m_fontBoarder{72};
    std::atomic<int> m_dispOrder{0};
    std::atomic<bool> m_dispEachRSS{true};
    std::atomic<bool> m_showCalendar{false};
    std::atomic<bool> m_dispInfo{false};
    std::atomic<float> m_expansion{0.0f};
    std::atomic<double> m_rowHeight{17.0};
    std::atomic<double> m_fontSize{12.0};

    mutable std::mutex m_textMutex;  // guards m_fontName
    QString m_fontName;

    // Last: its rows point into the fields above.
    Table m_table;
};
