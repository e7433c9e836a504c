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

#include "core/Message.h"
#include "messages/ActivityLog.h"
#include "messages/ArrivalSound.h"
#include "messages/DisplayOptions.h"
#include "messages/DisplaySequencer.h"
#include "messages/InformationLines.h"
#include "messages/LEDProgressOwner.h"
#include "messages/NoDateRegistry.h"
#include "messages/TitleThread.h"
#include "messages/VirtualLED.h"
#include "platform/DefaultsStore.h"
#include "render/VirtualLEDScroller.h"

class DocumentBatch;
class MarquoProgress;
class MarquoSystem;
class ReadProgressListener;
class RSSList;
class RSSReader;
class Setup;
class TitleDisplay;

// The message list: builds the ordered, filtered list of messages from the feed list, and owns
// the parts the display runs on: the display options, the no-date registry, the information
// lines, the display sequencer, the virtual LED, the LED progress bar, the title thread, the
// arrival sound and the activity log that every subsystem writes its logbook lines through.
//
// The list is built aside and published whole when a read ends, so the main thread reads a
// complete list (old or new) while a read runs on the display thread. At most one read runs at
// a time. Partners are not owned and are set once at start-up; any of them may be null.
class MessageList : public QObject {
    Q_OBJECT

public:
    using List = QList<Message>;
    using ListPtr = std::shared_ptr<const List>;

    // Defaults keys.
    static inline const QString& DispLineNumberKey = DisplayOptions::DispLineNumberKey;
    static inline const QString& DispTitleDateKey = DisplayOptions::DispTitleDateKey;
    static inline const QString& DispSiteNameKey = DisplayOptions::DispSiteNameKey;
    static inline const QString& DispDescriptionKey = DisplayOptions::DispDescriptionKey;
    static inline const QString& MaxSiteMessagesKey = DisplayOptions::MaxSiteMessagesKey;
    static inline const QString& UseMaxMessagesKey = DisplayOptions::UseMaxMessagesKey;
    static inline const QString& LEDViewFontNameKey = DisplayOptions::LEDViewFontNameKey;
    static inline const QString& FontBoarderValueKey = DisplayOptions::FontBoarderValueKey;
    static inline const QString& DispMessageOrderKey = DisplayOptions::DispMessageOrderKey;
    static inline const QString& DispEachRSSKey = DisplayOptions::DispEachRSSKey;
    static inline const QString& ShowCalendarDateKey = DisplayOptions::ShowCalendarDateKey;
    static inline const QString& DispInfoMessagesKey = DisplayOptions::DispInfoMessagesKey;
    static inline const QString& MSGRowHeightKey = DisplayOptions::MSGRowHeightKey;
    static inline const QString& MSGFontSizeKey = DisplayOptions::MSGFontSizeKey;
    static inline const QString& DescButtonStateKey = DisplayOptions::DescButtonStateKey;
    static inline const QString& LEDButtonStateKey = DisplayOptions::LEDButtonStateKey;
    static inline const QString& MSGListColumnWidthsKey = DisplayOptions::MSGListColumnWidthsKey;
    static inline const QString LastRSSMessagesKey = QStringLiteral("LastRSSMessages");
    static inline const QString& NoDateMessagesKey = NoDateRegistry::NoDateMessagesKey;
    static inline const QString& PastMessageKey = NoDateRegistry::PastMessageKey;
    static inline const QString& PastDateKey = NoDateRegistry::PastDateKey;

    using Order = DisplayOptions::Order;
    static constexpr Order OldestFirst = DisplayOptions::OldestFirst;
    static constexpr Order NewestFirst = DisplayOptions::NewestFirst;
    static constexpr Order RandomOrder = DisplayOptions::RandomOrder;

    // What the message list asks of the application controller.
    class Control {
    public:
        virtual ~Control() = default;
        // 0 stopped, 1 running, 2 stop requested.
        virtual int dispRSSState() const = 0;
        virtual bool isOutputLED() const = 0;
        // A stop of the display is asked for: every wait of the display thread gives up.
        virtual bool isDispBreak() const { return dispRSSState() == 2; }
        // Requested together with the break, so that a wait ends at once rather than at its poll;
        // the wait for the virtual LED's end has no poll and ends only on this or the scroll's end.
        virtual std::stop_token dispStop() const { return {}; }
        // The display thread ends at its next poll when this is 0 (the board link is lost).
        virtual void setDispRSSState(int state) = 0;
    };

    // Registers the defaults of the message list's keys in store (harmless when repeated).
    explicit MessageList(DefaultsStore& store = DefaultsStore::standard(), QObject* parent = nullptr);
    ~MessageList() override;
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    static void registerDefaults(DefaultsStore& store) { DisplayOptions::registerDefaults(store); }
    using Option = DisplayOptions::Option;
    // The registered options, in registration order.
    static const QList<Option>& options() { return DisplayOptions::options(); }
    // An option's current value in its stored form; none for an unknown key.
    QVariant optionValue(const QString& key) const { return m_options.optionValue(key); }

    // Partners, set once at wiring (AppObjects) before any other thread runs. setSetup also puts
    // the activity log over the preferences' logbook, for good: a second call is refused with a
    // system log line. Until then the activity log writes nothing.
    void setRSSList(RSSList* rssList) { m_rssList = rssList; }
    void setSetup(Setup* setup);
    void setControl(Control* control) { m_control = control; }
    void setProgressListener(ReadProgressListener* listener) { m_progress = listener; }
    void setTitleDisplay(TitleDisplay* display) { m_titleDisplay = display; }
    RSSList* rssList() const { return m_rssList; }
    Setup* setup() const { return m_setup; }
    Control* control() const { return m_control; }
    // The logbook writer of every subsystem.
    ActivityLog& activityLog() { return m_activityLog; }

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

    // Puts message at a place drawn from the random source in the list being built; the
    // builder's own step, called on the reading thread only. The message takes its place when
    // the feeds are read.
    void randomAddObject(const std::optional<Message>& message);
    // Where random mode draws its numbers (uniform over a large range, as rand() is). By default
    // an engine seeded once per launch; tests give a sequence of their own. Not during a read.
    using RandomSource = std::function<unsigned()>;
    void setRandomSource(RandomSource source);

    // ---- the no-date registry ----

    // The time headline was first seen without a date, as a date text like every other; entries
    // older than ten days are dropped. Writes NoDateMessages only when the list changed.
    QString dateStringWithMessage(const QString& headline) {
        return m_noDates.dateStringWithMessage(headline);
    }
    // What the table shows for a message without a date: the first-seen time the no-date list
    // holds, else the current time. Reads only; the read records every undated headline it keeps.
    QString firstSeenDateString(const QString& headline) const {
        return m_noDates.firstSeenDateString(headline);
    }
    QList<DefaultsRecord> noDateMessages() const { return m_noDates.noDateMessages(); }
    // Replaces the no-date list and writes it under NoDateMessages at once.
    void setNoDateMessages(const QList<DefaultsRecord>& list) { m_noDates.setNoDateMessages(list); }

    // A date text read back (see DateText); none when it does not read.
    static std::optional<QDateTime> dateWithString(const QString& text) {
        return NoDateRegistry::dateWithString(text);
    }
    // More than ten days old by the clock, or a text that does not read.
    static bool isTooOldDate(const QString& text) { return NoDateRegistry::isTooOldDate(text); }

    // Body of the title thread: shows text on the board or the virtual LED.
    void dispTitleThread(const QString& text) { m_sequencer.showTitle(text); }
    // Waits for a running title thread (tests, quit).
    void joinTitleThread() { m_titleThread.join(); }

    // On (the default), a read fetches every enabled feed's document at once before it takes
    // them in turn; off, each feed is fetched when its turn comes.
    void setFetchAhead(bool on) { m_fetchAhead = on; }

    // The pause that keeps "Read RSS complete" in the status line (1 s).
    void setReadCompletePause(std::chrono::milliseconds pause) { m_completePause = pause; }

    // ---- display options ----

    bool isDispLine() const { return m_options.isDispLine(); }
    bool isDispDate() const { return m_options.isDispDate(); }
    bool isDispName() const { return m_options.isDispName(); }
    bool isDispDesc() const { return m_options.isDispDesc(); }
    int maxMessages() const { return m_options.maxMessages(); }
    bool useMaxMsg() const { return m_options.useMaxMsg(); }
    QString fontName() const { return m_options.fontName(); }
    int fontBoarder() const { return m_options.fontBoarder(); }
    int dispOrder() const { return m_options.dispOrder(); }
    bool dispEachRSS() const { return m_options.dispEachRSS(); }
    bool showCalendar() const { return m_options.showCalendar(); }
    bool dispInfo() const { return m_options.dispInfo(); }
    float expansion() const { return m_options.expansion(); }
    double rowHeight() const { return m_options.rowHeight(); }
    double fontSize() const { return m_options.fontSize(); }
    int descButtonState() const { return m_options.descButtonState(); }
    int ledButtonState() const { return m_options.ledButtonState(); }
    // MSGListColumnWidths in column order; empty when none are stored.
    QList<double> columnWidths() const { return m_options.columnWidths(); }

    // Each stores the value and writes its key to the store.
    void setIsDispLine(bool on) { m_options.setIsDispLine(on); }
    void setIsDispDate(bool on) { m_options.setIsDispDate(on); }
    void setIsDispName(bool on) { m_options.setIsDispName(on); }
    void setIsDispDesc(bool on) { m_options.setIsDispDesc(on); }
    void setMaxMessages(int count) { m_options.setMaxMessages(count); }  // a negative count stores 0
    void setUseMaxMsg(bool on) { m_options.setUseMaxMsg(on); }
    void setFontName(const QString& name);
    void setFontBoarder(int value);
    void setDispOrder(int order) { m_options.setDispOrder(order); }
    void setDispEachRSS(bool on) { m_options.setDispEachRSS(on); }
    void setShowCalendar(bool on) { m_options.setShowCalendar(on); }
    void setDispInfo(bool on);
    void setRowHeight(double height) { m_options.setRowHeight(height); }  // _setRowHeight:
    // setFont: keeps the point size of the table font
    void setFontSize(double pointSize);
    void setDescButtonState(int state) { m_options.setDescButtonState(state); }
    void setLEDButtonState(int state) { m_options.setLEDButtonState(state); }
    void setColumnWidths(const QList<double>& widths) { m_options.setColumnWidths(widths); }
    // Not stored: the preferences' narrow-font option sets it at every start.
    void setExpansion(float expansion);

    // ---- what the display sequencer shares with the table ----

    // Index of the message shown last.
    int messageIndex() const { return m_sequencer.messageIndex(); }
    void setMessageIndex(int index) { m_sequencer.setMessageIndex(index); }
    // Lines of the information file; line 0 is the title. One empty line when off.
    QStringList infoMessages() const { return m_information.lines(); }
    void setInfoMessages(const QStringList& lines) { m_information.setLines(lines); }
    int presentInfo() const { return m_information.present(); }
    void setPresentInfo(int index) { m_information.setPresent(index); }

    // Asks the message table to reload (any thread).
    void renewTableView() { emit tableRenewRequested(); }

    // ---- the display sequencer (runs on the display thread) ----

    // The display text of message index as the options compose it (empty outside the list).
    QString dispTextWithIndex(int index) { return m_sequencer.dispTextWithIndex(index); }
    // Shows message index on the board or the virtual LED and returns when it has run to its
    // end, or at once when a stop is asked for (the board blanked, the virtual LED emptied).
    // Every wait inside gives up on the controller's isDispBreak.
    void dispRSSDataWithIndex(int index) { m_sequencer.dispRSSDataWithIndex(index); }
    // Pushed messages: queued with a logbook line, shown by dispPushedMessages between two
    // messages of the rotation.
    std::optional<PushedMessages::Entry> pushMessage(const QString& text, int times,
                                                     const std::optional<QDateTime>& until, QString* error);
    PushedMessages& pushedMessages() { return m_sequencer.pushed(); }
    bool dispPushedMessages() { return m_sequencer.dispPushedMessages(); }
    // On: loads the information file (made from the shipped default when missing; an unreadable
    // or undecodable file counts as empty); off: one empty line. Either way the rotation starts
    // again at line 1.
    void prepareInfoMessages(bool on) { m_information.prepare(on); }
    // Documents folder + "OrvantaRSS/Information.txt".
    static QString informationFilePath() { return InformationLines::filePath(); }

    // The board driver of the preferences, or none; a snapshot that stays alive while used.
    // setLedSystem overrides it (tests, a driver wired without the preferences); null goes back
    // to the preferences'.
    std::shared_ptr<MarquoSystem> ledSystem() const;
    void setLedSystem(std::shared_ptr<MarquoSystem> system);

    // Virtual LED: waits while a text scrolls, then starts this one and returns. The wait gives up
    // (false, nothing started) as soon as giveUp answers true or stop is requested.
    bool showString(const QString& text, const std::function<bool()>& giveUp = {},
                    std::stop_token stop = {}) {
        return m_virtualLED.showString(text, giveUp, stop);
    }
    // Ends a running scroll, leaving the empty board; returns when it has ended.
    void stopShowString() { m_virtualLED.stopShowString(); }
    // 0 idle, 1 scrolling, 2 stop asked for.
    int execShowString() const { return m_virtualLED.execShowString(); }
    // Step period in units of 8 ms, and the pauses around a scroll in seconds, from the board
    // driver's settings (3 and 10 steps when unset or without a driver; -1 is used as it is).
    int scrollSpeed() const;
    double waitBeforeInterval() const;
    double waitAfterInterval() const;
    // The virtual LED's scroller: the window sets its size and paints frame(); tests give it
    // a step clock.
    VirtualLEDScroller& ledScroller() { return m_virtualLED.scroller(); }
    void setLEDViewSize(QSize size) { m_virtualLED.setViewSize(size); }
    QImage ledImage() const { return m_virtualLED.image(); }
    // Repaints the empty board and announces the frame.
    void drawDiodeBoard() { m_virtualLED.drawDiodeBoard(); }

    // The controller's display state becomes 0 (the board link is lost for good).
    void setDispRSSStateStopped();
    // Empties the message counter.
    void eraseDispNumber() { m_sequencer.eraseDispNumber(); }
    // What the counter and the description drawers show now.
    QString presentMsgText() const { return m_sequencer.presentMsgText(); }
    QString descriptionText() const { return m_sequencer.descriptionText(); }

    // How long the date stays on the board after each message (3 s).
    void setCalendarSeconds(double seconds) { m_sequencer.setCalendarSeconds(seconds); }
    // Plays the arrival sound; never waits. The default is SoundPlayer::play.
    using SoundPlay = ArrivalSound::Play;
    void setSoundPlay(SoundPlay play) { m_sound.setPlay(std::move(play)); }

    // ---- the LED progress bar ----

    // Drops any earlier bar and makes one on the board driver (none without a driver).
    void createProgressBar() { m_ledProgress.createProgressBar(); }
    // Information title empty or off, the preferences' dispProgress, output on the board, and a
    // bar made: otherwise the three calls below do nothing. readRSSPages calls them itself; a
    // progress listener need not forward its LED calls here.
    bool isLEDProgressEnabled() const { return m_ledProgress.isEnabled(); }
    void startLEDProgress(double maximum, std::stop_token stop = {}) { m_ledProgress.start(maximum, stop); }
    void moveLEDProgress(double value, std::stop_token stop = {}) { m_ledProgress.move(value, stop); }
    void stopLEDProgress() { m_ledProgress.stop(); }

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
    friend class DisplaySequencer;

    ReadResult readFeed(RSSReader& reader, DocumentBatch* batch, QHash<const RSSReader*, qsizetype>& slotOf);
    void takeHeadlines(RSSReader& reader, int order, int limit, List& feedList, int& total);
    void placeRandomlyAdded();
    // Publishes the new list; remember also makes it the list of the previous read.
    void publish(List list, bool remember);
    // Hands the LED font settings to the driver (a driver found later has the defaults).
    void applyFontSettings();

    DefaultsStore& m_store;
    RSSList* m_rssList = nullptr;
    Setup* m_setup = nullptr;
    Control* m_control = nullptr;
    ReadProgressListener* m_progress = nullptr;
    TitleDisplay* m_titleDisplay = nullptr;
    ActivityLog m_activityLog;
    DisplayOptions m_options;
    NoDateRegistry m_noDates;
    InformationLines m_information;
    ArrivalSound m_sound;

    mutable std::mutex m_listMutex;  // guards m_msgList, m_lastMSG
    ListPtr m_msgList;
    ListPtr m_lastMSG;
    std::mutex m_readMutex;  // one read at a time; guards m_building
    List m_building;
    List m_placing;                    // randomAddObject's messages, in arrival order
    std::vector<qsizetype> m_placeAt;  // and the place each one drew
    RandomSource m_random;

    std::chrono::milliseconds m_completePause{1000};
    std::atomic<bool> m_fetchAhead{true};

    mutable std::mutex m_driverMutex;  // guards m_ledSystemOverride
    std::shared_ptr<MarquoSystem> m_ledSystemOverride;
    // The parts below reach the ones above through this object: they go first.
    VirtualLED m_virtualLED;
    DisplaySequencer m_sequencer;
    LEDProgressOwner m_ledProgress;
    TitleThread m_titleThread;
};
