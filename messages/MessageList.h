#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

#include "core/LogbookWriter.h"
#include "core/MessageRecord.h"
#include "platform/DefaultsStore.h"
#include "render/VirtualLEDScroller.h"

class ActivityLog;
class DocumentBatch;
class MarquoProgress;
class MarquoSystem;
class ReadProgressListener;
class RSSList;
class RSSReader;
class Setup;
class TitleDisplay;

// The message list: builds the ordered, filtered list of messages from the feed list, keeps the
// display options, and writes the logbook lines of every subsystem (through its activity log).
//
// The list is built aside and published whole when a read ends, so the main thread reads a
// complete list (old or new) while a read runs on the display thread. At most one read runs at
// a time. Partners are not owned and are set once at start-up; any of them may be null.
class MessageList : public QObject, public LogbookWriter {
    Q_OBJECT

public:
    using List = QList<MessageRecord>;
    using ListPtr = std::shared_ptr<const List>;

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
    static inline const QString LastRSSMessagesKey = QStringLiteral("LastRSSMessages");
    static inline const QString NoDateMessagesKey = QStringLiteral("NoDateMessages");
    // Keys of a no-date entry.
    static inline const QString PastMessageKey = QStringLiteral("PastMessage");
    static inline const QString PastDateKey = QStringLiteral("PastDate");

    enum Order : int { OldestFirst = 0, NewestFirst = 1, RandomOrder = 2 };

    // What the message list asks of the application controller.
    class Control {
    public:
        virtual ~Control() = default;
        // 0 stopped, 1 running, 2 stop requested.
        virtual int dispRSSState() const = 0;
        virtual bool isOutputLED() const = 0;
        // A stop of the display is asked for: every wait of the display thread gives up.
        virtual bool isDispBreak() const { return dispRSSState() == 2; }
        // Requested together with the break, so that a wait ends at once rather than at its poll.
        virtual std::stop_token dispStop() const { return {}; }
        // The display thread ends at its next poll when this is 0 (the board link is lost).
        virtual void setDispRSSState(int state) = 0;
    };

    // Registers the defaults of the message list's keys in store (harmless when repeated).
    explicit MessageList(DefaultsStore& store = DefaultsStore::standard(), QObject* parent = nullptr);
    ~MessageList() override;
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    static void registerDefaults(DefaultsStore& store);

    // Where a display option lives. The two button states have no field: they are read when
    // asked.
    struct FlagOption {
        std::atomic<bool> MessageList::*member;
    };
    struct IntOption {
        std::atomic<int> MessageList::*member;
    };
    struct FloatOption {
        std::atomic<double> MessageList::*member;
    };
    struct TextOption {
        QString MessageList::*member;
    };
    struct StoreOnly {};
    using OptionField = std::variant<FlagOption, IntOption, FloatOption, TextOption, StoreOnly>;
    // One row of the table that drives registration, start-up and the setters. The default's
    // type is the stored type; a stored number must lie in [min, max] or the default is used.
    struct Option {
        QString key;
        QVariant defaultValue;
        double min = 0;
        double max = 0;
        OptionField field;
    };
    // The registered options, in registration order.
    static const QList<Option>& options();
    // An option's current value in its stored form; none for an unknown key.
    QVariant optionValue(const QString& key) const;

    // Partners, set once at wiring (AppObjects) before any other thread runs. setSetup also puts
    // the activity log over the preferences' logbook, for good: a second call is refused with a
    // system log line. Until then the logbook writers write nothing.
    void setRSSList(RSSList* rssList) { m_rssList = rssList; }
    void setSetup(Setup* setup);
    void setControl(Control* control) { m_control = control; }
    void setProgressListener(ReadProgressListener* listener) { m_progress = listener; }
    void setTitleDisplay(TitleDisplay* display) { m_titleDisplay = display; }
    RSSList* rssList() const { return m_rssList; }
    Setup* setup() const { return m_setup; }
    Control* control() const { return m_control; }

    // Start-up: reads the display options, the previous list and the no-date list.
    void awakeFromNibx();
    // Quit: writes the closing line of the logbook.
    void applicationWillTerminate();

    // ---- the builder ----

    // Rebuilds the message list from every enabled feed; returns when the new list is published.
    // A stop requested on the way cuts the read short within about a second: the fetches are
    // aborted, nothing is published and LastRSSMessages keeps the previous read; false then.
    bool readRSSPages(std::stop_token stop = {});
    // The current list; a snapshot that a later read does not change.
    ListPtr msgList() const;
    int messageCount() const;
    // The list of the previous read (what LastRSSMessages holds).
    ListPtr lastMSG() const;

    // Puts record at a place drawn from the random source in the list being built; the builder's
    // own step, called on the reading thread only. The record takes its place when the feeds are
    // read.
    void randomAddObject(const std::optional<MessageRecord>& record);
    // Where random mode draws its numbers (uniform over a large range, as rand() is). By default
    // an engine seeded once per launch; tests give a sequence of their own. Not during a read.
    using RandomSource = std::function<unsigned()>;
    void setRandomSource(RandomSource source);

    // The time headline was first seen without a date, as a date text like every other; entries
    // older than ten days are dropped. Writes NoDateMessages only when the list changed.
    QString dateStringWithMessage(const QString& headline);
    // What the table shows for a message without a date: the first-seen time the no-date list
    // holds, else the current time. Reads only; the read records every undated headline it keeps.
    QString firstSeenDateString(const QString& headline) const;
    QList<DefaultsRecord> noDateMessages() const;
    // Replaces the no-date list and writes it under NoDateMessages at once.
    void setNoDateMessages(const QList<DefaultsRecord>& list);

    // A date text read back (see DateText); none when it does not read.
    static std::optional<QDateTime> dateWithString(const QString& text);
    // More than ten days old by the clock, or a text that does not read.
    static bool isTooOldDate(const QString& text);

    // Body of the title thread: shows text on the board or the virtual LED.
    void dispTitleThread(const QString& text);
    // Waits for a running title thread (tests, quit).
    void joinTitleThread();

    // On (the default), a read fetches every enabled feed's document at once before it takes
    // them in turn; off, each feed is fetched when its turn comes.
    void setFetchAhead(bool on) { m_fetchAhead = on; }

    // The pause that keeps "Read RSS complete" in the status line (1 s).
    void setReadCompletePause(std::chrono::milliseconds pause) { m_completePause = pause; }

    // ---- display options ----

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
    int descButtonState() const;
    int ledButtonState() const;
    // MSGListColumnWidths in column order; empty when none are stored.
    QList<double> columnWidths() const;

    // Each stores the value, writes its key and flushes the store.
    void setIsDispLine(bool on);
    void setIsDispDate(bool on);
    void setIsDispName(bool on);
    void setIsDispDesc(bool on);
    void setMaxMessages(int count);  // a negative count stores 0
    void setUseMaxMsg(bool on);
    void setFontName(const QString& name);
    void setFontBoarder(int value);
    void setDispOrder(int order);
    void setDispEachRSS(bool on);
    void setShowCalendar(bool on);
    void setDispInfo(bool on);
    void setRowHeight(double height);    // _setRowHeight:
    void setFontSize(double pointSize);  // setFont: keeps the point size of the table font
    void setDescButtonState(int state);
    void setLEDButtonState(int state);
    void setColumnWidths(const QList<double>& widths);
    // Not stored: the preferences' narrow-font option sets it at every start.
    void setExpansion(float expansion);

    // ---- what the display sequencer shares with the table ----

    // Index of the message shown last.
    int messageIndex() const { return m_messageIndex; }
    void setMessageIndex(int index) { m_messageIndex = index; }
    // Lines of the information file; line 0 is the title. One empty line when off.
    QStringList infoMessages() const;
    void setInfoMessages(const QStringList& lines);
    int presentInfo() const { return m_presentInfo; }
    void setPresentInfo(int index) { m_presentInfo = index; }

    // Asks the message table to reload (any thread).
    void renewTableView();

    // ---- the display sequencer (runs on the display thread) ----

    // The display text of message index as the options compose it (empty outside the list).
    QString dispTextWithIndex(int index);
    // Shows message index on the board or the virtual LED and returns when it has run to its
    // end, or at once when a stop is asked for (the board blanked, the virtual LED emptied).
    // Every wait inside gives up on the controller's isDispBreak.
    void dispRSSDataWithIndex(int index);
    // On: loads the information file (made from the shipped default when missing; an unreadable
    // or undecodable file counts as empty); off: one empty line. Either way the rotation starts
    // again at line 1.
    void prepareInfoMessages(bool on);
    // Documents folder + "OrvantaRSS/Information.txt".
    static QString informationFilePath();

    // The board driver of the preferences, or none; a snapshot that stays alive while used.
    // setLedSystem overrides it (tests, a driver wired without the preferences); null goes back
    // to the preferences'.
    std::shared_ptr<MarquoSystem> ledSystem() const;
    void setLedSystem(std::shared_ptr<MarquoSystem> system);

    // Virtual LED: waits while a text scrolls, then starts this one and returns. The wait gives up
    // (false, nothing started) as soon as giveUp answers true.
    bool showString(const QString& text, const std::function<bool()>& giveUp = {});
    // Ends a running scroll, leaving the empty board; returns when it has ended.
    void stopShowString();
    // 0 idle, 1 scrolling, 2 stop asked for.
    int execShowString() const;
    // Step period in units of 8 ms, and the pauses around a scroll in seconds, from the board
    // driver's settings (3 and 10 steps when unset or without a driver; -1 is used as it is).
    int scrollSpeed() const;
    double waitBeforeInterval() const;
    double waitAfterInterval() const;
    // The virtual LED's scroller: the window sets its size and paints frame(); tests give it
    // a step clock.
    VirtualLEDScroller& ledScroller() { return *m_scroller; }
    void setLEDViewSize(QSize size);
    QImage ledImage() const;
    // Repaints the empty board and announces the frame.
    void drawDiodeBoard();

    // The controller's display state becomes 0 (the board link is lost for good).
    void setDispRSSStateStopped();
    // Empties the message counter.
    void eraseDispNumber();
    // What the counter and the description drawers show now.
    QString presentMsgText() const;
    QString descriptionText() const;

    // How long the date stays on the board after each message (3 s).
    void setCalendarSeconds(double seconds) { m_calendarSeconds = seconds; }
    // Plays the arrival sound; never waits. The default is SoundPlayer::play.
    using SoundPlay = std::function<bool(const QString& name, double volume)>;
    void setSoundPlay(SoundPlay play);

    // ---- the LED progress bar ----

    // Drops any earlier bar and makes one on the board driver (none without a driver).
    void createProgressBar();
    // Information title empty or off, the preferences' dispProgress, output on the board, and a
    // bar made: otherwise the three calls below do nothing. readRSSPages calls them itself; a
    // progress listener need not forward its LED calls here.
    bool isLEDProgressEnabled() const;
    void startLEDProgress(double maximum, std::stop_token stop = {});
    void moveLEDProgress(double value, std::stop_token stop = {});
    void stopLEDProgress();

    // ---- logbook writers (forwarded to the activity log) ----
    void writeReadRSSLog(const QString& address, ReadResult result) override;
    void writeReadRSSErrorLog(const QString& address, const DocumentError& error) override;
    void writeReadCompleteLog(int count) override;
    void writeDispStartLog() override;
    void writeDispMessageLog(const QString& text) override;
    void writeTimerStartLog(const QString& address) override;
    void writeTimerStopLog() override;
    void writeStringLog(const QString& text) override;
    void writeWatchTimeBreakLog(const QString& place) override;

signals:
    // A read published a new list (emitted on the reading thread).
    void msgListChanged();
    // The table should reload its rows (current-message mark, fonts).
    void tableRenewRequested();
    // Window updates of the display thread; the window connects with queued connections.
    // The message counter ("3/12", or empty).
    void presentMsgTextChanged(const QString& text);
    // The current message's description, for the LED and the description drawers.
    void descriptionChanged(const QString& text);
    // Scroll the message table so that row is visible (ScrollToMessage on).
    void scrollToRowRequested(int row);
    // The virtual LED has a new frame: ledImage() (emitted on the scrolling thread).
    void ledImageChanged();
    // A text starts on the board or the virtual LED: a message, an information line or the
    // title (emitted on the thread that shows it; headless prints it).
    void showTextStarted(const QString& text);

private:
    void startTitleThread(const QString& text);
    ReadResult readFeed(RSSReader& reader, DocumentBatch* batch, QHash<const RSSReader*, qsizetype>& slotOf);
    void takeHeadlines(RSSReader& reader, int order, int limit, List& feedList, int& total);
    void placeRandomlyAdded();
    // Publishes the new list; remember also makes it the list of the previous read.
    void publish(List list, bool remember);
    // Gives every headline of list with an empty date text its no-date entry, in one store write
    // that the read's own flush carries.
    void recordUndatedHeadlines(const List& list);
    bool isDispBreak() const;
    std::stop_token dispStop() const;
    // Hands the LED font settings to the driver (a driver found later has the defaults).
    void applyFontSettings();
    // Each false when a stop was asked for (the board blanked, the virtual LED emptied).
    bool waitForBoard(MarquoSystem& driver);
    bool waitForVirtualLED();
    bool showOnBoard(MarquoSystem& driver, const QString& text);
    bool showOnVirtualLED(const QString& text);
    QStringList readInformationFile();
    VirtualLEDScroller::Timing virtualLEDTiming() const;
    std::shared_ptr<MarquoProgress> enabledLEDProgress() const;
    static const Option* option(const QString& key);
    // Brings value into the option's range and puts it into its field; answers what was put.
    QVariant assignOption(const Option& option, const QVariant& value);
    // assignOption, then writes what was assigned and flushes.
    void setOption(const QString& key, const QVariant& value);

    DefaultsStore& m_store;
    RSSList* m_rssList = nullptr;
    Setup* m_setup = nullptr;
    Control* m_control = nullptr;
    ReadProgressListener* m_progress = nullptr;
    TitleDisplay* m_titleDisplay = nullptr;
    std::unique_ptr<ActivityLog> m_activityLog;

    mutable std::mutex m_listMutex;  // guards m_msgList, m_lastMSG
    ListPtr m_msgList;
    ListPtr m_lastMSG;
    std::mutex m_readMutex;  // one read at a time; guards m_building
    List m_building;
    List m_placing;  // randomAddObject's records, in arrival order
    RandomSource m_random;
    std::vector<qsizetype> m_placeAt;  // and the place each one drew

    mutable std::mutex m_noDateMutex;
    QList<DefaultsRecord> m_noDateMessages;

    std::mutex m_titleMutex;
    std::thread m_titleThread;
    std::chrono::milliseconds m_completePause{1000};
    std::atomic<bool> m_fetchAhead{true};

    // Display options; the display thread reads what the main thread sets.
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
    std::atomic<int> m_messageIndex{0};
    std::atomic<int> m_presentInfo{1};

    mutable std::mutex m_textMutex;  // guards m_fontName, m_infoMessages
    QString m_fontName;
    QStringList m_infoMessages{QString()};
    QString m_presentMsgText;
    QString m_descriptionText;

    std::shared_ptr<MarquoSystem> m_ledSystemOverride;  // guarded by m_hookMutex
    std::atomic<bool> m_closing{false};
    std::unique_ptr<VirtualLEDScroller> m_scroller;
    std::atomic<double> m_calendarSeconds{3.0};
    mutable std::mutex m_hookMutex;  // guards m_soundPlay, m_ledProgress, m_ledSystemOverride
    SoundPlay m_soundPlay;
    std::shared_ptr<MarquoProgress> m_ledProgress;
};
