#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "board/BoardTiming.h"
#include "board/CocoaSerialPort.h"
#include "board/WatchBreakLog.h"
#include "platform/Clock.h"
#include "platform/WakeSignal.h"
#include "render/MarquoFont.h"

class BoardHost;
class LEDFrameTap;
class LogbookWriter;
class RotationSource;

// The board driver: speaks the board's line protocol (one command line, answers ending in "Ok.")
// and shows texts and dot bitmaps on it, scrolled piece by piece or as a still picture. It keeps
// the font settings and renders every text with a fresh font of the same settings.
//
// One command is in flight at a time: sending a line and reading its answer hold one lock, which
// every thread's commands share. The transfer runs on the caller's thread (async true) or on its
// own; showStatus (0 idle, 1 running, 2 paused, 3 cancel requested) is atomic.
class MarquoSystem {
public:
    explicit MarquoSystem(LogbookWriter* msgList = nullptr, const RotationSource* setup = nullptr);
    ~MarquoSystem();  // cancels a transfer, closes the port
    MarquoSystem(const MarquoSystem&) = delete;
    MarquoSystem& operator=(const MarquoSystem&) = delete;

    // Partners, set once at wiring; each may be null.
    void setMessageList(LogbookWriter* msgList);
    void setSetup(const RotationSource* setup) { this->setup = setup; }
    void setHost(BoardHost* host);
    // Told every picture that goes out and how its scroll drains (a live view); null for none.
    void setFrameTap(std::shared_ptr<LEDFrameTap> tap);
    // Applies to the port opened next.
    void setTiming(const BoardTiming& timing);
    // Whether the port opened next prints its opening errors (on by default).
    void setPrintsOpenErrors(bool on) { m_printsOpenErrors = on; }
    const BoardTiming& timing() const { return m_timing; }

    // ---- Line protocol -------------------------------------------------------------------------
    // Empties the receive queue, then sends the line as it is, for an answer to be read. Void
    // commands do not wait for their answers, but a command whose answer is read first waits
    // (at most the drain watch time) until theirs have come, so it cannot take one for its own.
    bool sendString(const QString& line);
    // "command n\r", or "command\r" when n is negative.
    void subFarmCommand(const QString& command, int argument);
    // "command x y\r" with both truncated toward zero, or "command\r" when x is negative.
    void subFarmCommand(const QString& command, const QPointF& point);
    void voidFarmCommand(const QString& command);
    void voidFarmCommand(const QString& command, int argument);
    void voidFarmCommand(const QString& command, const QPointF& point);
    // "command text\r"; control characters in the text become spaces, so the text cannot end the
    // line early and slip in a command of its own.
    void voidFarmCommand(const QString& command, const QString& text);
    // One line per 32 bytes, the text being the word hex of the piece.
    void voidFarmCommand(const QString& command, const QByteArray& data);

    std::optional<QString> receiveStringUntilOk(int skip);
    std::optional<QString> stringFarmResult(int skip);
    int intFarmResult();
    int intFarmResult(const QString& key);
    QByteArray dataFarmResult(int skip);
    std::optional<QStringList> arrayFarmResult(int skip);
    std::optional<QByteArray> dataRRFarmResult(int skip);
    std::optional<QString> receiveStringMorethan(int count);
    std::optional<QString> originalFarmResult(const QString& command);

    std::optional<QString> stringFarmCommand(const QString& command, int skip = 0);
    int intFarmCommand(const QString& command);
    int intFarmCommand(const QString& command, int argument);
    int intFarmCommand(const QString& command, int argument, const QString& key);
    int intFarmCommand(const QString& command, const QString& key);
    int intFarmCommand(const QString& command, const QPointF& point);
    QByteArray dataFarmCommand(const QString& command, int skip = 0);
    std::optional<QByteArray> dataRRFarmCommand(const QString& command, int skip = 0);
    std::optional<QString> originalFarmCommand(const QString& command, int argument = -1);
    std::optional<QString> originalFarmCommand(const QString& command, std::chrono::duration<double> during);
    // One line as typed (control characters become spaces) and its whole answer up to "Ok.".
    std::optional<QString> rawFarmCommand(const QString& line);

    // ---- The command table ---------------------------------------------------------------------
    // The widest board a bitmap can fill, and the longest step count the board's pace can take: a
    // board variable read above them answers -1, as a silent board's does.
    static constexpr int maxModules = MarquoBitmap::maxWidth / 32 + 1;
    static constexpr int maxStepCount = 0xffff;

    // The simple commands, one row each: the method and the command it sends. VOID sends the
    // command alone and SEND with the argument; TEXT answers the result text after skipping
    // lines; ASK answers the number, ASK_WITH for the argument; VARIABLE is a board variable
    // ("set NAME n" / "set NAME"; a read answers -1 from a silent board).
    // clang-format off
#define ORVANTA_BOARD_COMMANDS(VOID, SEND, TEXT, ASK, ASK_WITH, VARIABLE) \
    VOID(lm_clear, "lm_clear")                                          \
    VOID(lm_off, "lm_off")                                              \
    VOID(lm_on, "lm_on")                                                \
    SEND(lm_pexor, const QPointF&, "lm_pexor")                          \
    ASK_WITH(lm_pget, const QPointF&, "lm_pget")                        \
    SEND(lm_preset, const QPointF&, "lm_preset")                        \
    SEND(lm_pset, const QPointF&, "lm_pset")                            \
    SEND(lm_puts, const QString&, "lm_puts")                            \
    SEND(lm_puts2, const QString&, "lm_puts2")                          \
    TEXT(rcir_data, "rcir_data", 0)                                     \
    TEXT(rcir_data_detail, "rcir_data detail", 0)                       \
    VOID(rcir_free, "rcir_free")                                        \
    VOID(rcir_free_all, "rcir_free all")                                \
    TEXT(rcir_stat, "rcir_stat", 0)                                     \
    TEXT(rom_check, "rom_check", 1)                                     \
    TEXT(rom_cread, "rom_cread", 1)                                     \
    SEND(rom_cwrite, const QString&, "rom_cwrite")                      \
    VOID(rom_dclose, "rom_dclose")                                      \
    SEND(rom_dwrite, const QByteArray&, "rom_dwrite")                   \
    TEXT(rom_state, "rom_state", 0)                                     \
    VOID(sc_clear, "sc_clear")                                          \
    SEND(sc_clear, int, "sc_clear")                                     \
    ASK(sc_data, "sc_data")                                             \
    VOID(sc_end, "sc_end")                                              \
    SEND(sc_end, int, "sc_end")                                         \
    VOID(sc_loop, "sc_loop")                                            \
    ASK(sc_mode, "sc_mode")                                             \
    VOID(sc_scroll, "sc_scroll")                                        \
    VOID(sc_show, "sc_show")                                            \
    VOID(sc_stop, "sc_stop")                                            \
    TEXT(sync, "sync", 0)                                               \
    SEND(txir, const QString&, "txir")                                  \
    TEXT(ver, "ver", 0)                                                 \
    VARIABLE(cmodule)                                                   \
    VARIABLE(led_reverse)                                               \
    VARIABLE(rom_verbose)                                               \
    VARIABLE(scmode_div)                                                \
    VARIABLE(scmode_wait1)                                              \
    VARIABLE(scmode_wait2)                                              \
    VARIABLE(scmode_verbose)                                            \
    VARIABLE(sw_enable)                                                 \
    VARIABLE(dump_ir)
#define ORVANTA_VOID(name, command) void name() { voidFarmCommand(QStringLiteral(command)); }
#define ORVANTA_SEND(name, type, command) void name(type value) { voidFarmCommand(QStringLiteral(command), value); }
#define ORVANTA_TEXT(name, command, skip) \
    std::optional<QString> name() { return stringFarmCommand(QStringLiteral(command), skip); }
#define ORVANTA_ASK(name, command) int name() { return intFarmCommand(QStringLiteral(command)); }
#define ORVANTA_ASK_WITH(name, type, command) \
    int name(type value) { return intFarmCommand(QStringLiteral(command), value); }
#define ORVANTA_VARIABLE(name) \
    void name(int value) { boardVariable(#name, value); } \
    int name() { return boardVariable(#name); }
    ORVANTA_BOARD_COMMANDS(ORVANTA_VOID, ORVANTA_SEND, ORVANTA_TEXT, ORVANTA_ASK, ORVANTA_ASK_WITH, ORVANTA_VARIABLE)
#undef ORVANTA_VOID
#undef ORVANTA_SEND
#undef ORVANTA_TEXT
#undef ORVANTA_ASK
#undef ORVANTA_ASK_WITH
#undef ORVANTA_VARIABLE
    // clang-format on

    // The commands with more to them than one line.
    int echo();
    int echo(int value);
    QString help();
    QString h() {
        return help();
    }
    void lm_bright(int brightness);  // 0-10; anything else (read unsigned) sends nothing
    void lm_bright0(int value);      // 0-255
    int rcir();
    int rcir(int value);
    QByteArray rom_dread(int start, int end);
    QByteArray rom_dread(int start);
    QByteArray rom_dread();
    int rom_format();
    int rom_format(int value);
    void rom_scroll(int value = 1);
    void rom_set_bright(int value);
    void rom_set_led_reverse(int value);
    void rom_set_speed(int value);
    std::optional<QByteArray> rr(int start, int end);
    std::optional<QByteArray> rr(int start);
    std::optional<QByteArray> rr();
    void rw(int address, const QByteArray& data);
    // One line per 32 bytes; each line's answer is read before the next goes out, so no answer
    // can be taken for another's. Answers the last line's room, the first negative one, or -1
    // without sending for no data.
    int sc_data(const QByteArray& data);

    // Operations that send nothing.
    QDateTime date() const;
    QDateTime date(int unused) const;
    void dsenum() const {}
    void dsconvt() const {}
    void dsconvt(int) const {}
    float dsgett() const {
        return -999.0f;
    }
    float dsgett(int) const {
        return -999.0f;
    }
    int proveCount();

    // ---- Display driver ------------------------------------------------------------------------
    bool openSerialPortWithNumber(int index);
    bool comTest();
    void showString(const QString& text);
    void showBitmap(std::shared_ptr<const MarquoBitmap> bitmap);
    void setBitmapWithString(const QString& text);
    // Keeps the bitmap itself; a running transfer works on the data it took at its start.
    void setBitmap(std::shared_ptr<const MarquoBitmap> bitmap);
    std::shared_ptr<const MarquoBitmap> bitmapData() const;
    void show();
    void showThread();
    QByteArray dataWithBitmap(const MarquoBitmap& bitmap) const;
    void sendBufferBitmap(const MarquoBitmap& bitmap);
    bool isRunning() const {
        return showStatus.load() == 1;
    }
    bool isPaused() const {
        return showStatus.load() == 2;
    }
    int status() const {
        return showStatus.load();
    }
    // Returns once status() is no longer seen, or on stop: every change of state wakes it.
    void waitForStatusChange(int seen, std::stop_token stop) const;
    void pauseScroll();
    void restartScroll();
    // Requests the end of a running transfer and waits for it; returns at once when none runs.
    void cancel();
    void clear();
    QString presentDateString() const;
    static QString stringWithDayOfWeek(int weekday);
    void showPresentDate(double seconds);

    // Settings held on the board.
    int moduleCount() {
        return cmodule();
    }
    void setModuleCount(int count) {
        cmodule(count);
    }
    int speed() {
        return scmode_div();
    }
    void setSpeed(int speed) {
        scmode_div(speed);
    }
    int waitBefore() {
        return scmode_wait1();
    }
    void setWaitBefore(int steps) {
        scmode_wait1(steps);
    }
    int waitAfter() {
        return scmode_wait2();
    }
    void setWaitAfter(int steps) {
        scmode_wait2(steps);
    }
    bool reverse() {
        return led_reverse() != 0;
    }
    void setReverse(bool on) {
        led_reverse(on ? 1 : 0);
    }
    bool romVerbose() {
        return rom_verbose() != 0;
    }
    void setRomVerbose(bool on) {
        rom_verbose(on ? 1 : 0);
    }
    bool scrollVerbose() {
        return scmode_verbose() != 0;
    }
    void setScrollVerbose(bool on) {
        scmode_verbose(on ? 1 : 0);
    }
    bool messageSwitchEnable() {
        return sw_enable() != 0;
    }
    void setMessageSwitchEnable(bool on) {
        sw_enable(on ? 1 : 0);
    }
    bool dumpIRMessage() {
        return dump_ir() != 0;
    }
    void setDumpIRMessage(bool on) {
        dump_ir(on ? 1 : 0);
    }

    // The font the board's texts are drawn with (see MarquoFont).
    MarquoFont& font() {
        return m_font;
    }
    void setFontName(const QString& name) {
        m_font.setFontName(name);
    }
    QString fontName() const {
        return m_font.fontName();
    }
    float expansion() const {
        return m_font.expansion();
    }
    void setExpansion(float expansion) {
        m_font.setExpansion(expansion);
    }
    int boarder() const {
        return m_font.boarder();
    }
    void setBoarder(int boarder) {
        m_font.setBoarder(boarder);
    }
    bool useFontx() const {
        return m_font.useFontx();
    }
    void setUseFontx(bool useFontx) {
        m_font.setUseFontx(useFontx);
    }
    bool rotation() const {
        return m_font.rotation();
    }
    void setRotation(bool rotation) {
        m_font.setRotation(rotation);
    }
    // Renders with the driver's own font: valid until the next call.
    const MarquoBitmap& bitmapWithString(const QString& string) {
        return m_font.bitmapWithString(string);
    }

    // Settings held in the driver.
    int bright() const {
        return m_bright.load();
    }
    void setBright(int bright);
    bool scroll() const {
        return m_scroll.load();
    }
    void setScroll(bool on) {
        m_scroll.store(on);
    }
    bool async() const {
        return m_async.load();
    }
    void setAsync(bool on) {
        m_async.store(on);
    }
    bool intel() const {
        return m_intel;
    }
    void setIntel(bool on) {
        m_intel = on;
    }
    CocoaSerialPort* serial();
    int comPort();

    // Fixed answers.
    int dispState() const {
        return 0;
    }
    QString dispStateName() const {
        return {};
    }
    QString errorMessage() const {
        return {};
    }
    bool repeat() const {
        return false;
    }
    bool scrollOut() const {
        return false;
    }
    bool throwError() const {
        return false;
    }
    bool isFailed() const;
    void aboutBox() const;

private:
    // The transfer's loops watch the state and pace themselves with the driver's own steps.
    friend class BoardTransfer;

    static bool over(Clock::SteadyTime start, BoardTiming::Seconds limit);
    bool linkUp();
    bool sendLine(const QString& line, bool answered);
    void takeUnansweredMarks();
    static QString lineWithArgument(const QString& command, int argument);
    static QString lineWithPoint(const QString& command, const QPointF& point);
    void boardVariable(const char* name, int value);
    // -1 for no answer, and for a module count or a step count above the maxima (logged).
    int boardVariable(const char* name);
    void watchBreak(const char* place);
    void writeLog(const QString& text);
    void pause() const;
    bool changeStatus(int from, int to);
    void waitWhileStatus(int state) const;
    void waitUntilIdle() const;
    std::shared_ptr<LEDFrameTap> frameTap() const;
    void tapPicture(const MarquoBitmap* bitmap, bool scrolling) const;

    MarquoFont m_font;
    std::atomic<LogbookWriter*> msgList{nullptr};
    // Every line of the driver and its port goes through it: a silent board writes one break
    // and a count, not a line a second.
    WatchBreakLog m_watchLog;
    std::unique_ptr<CocoaSerialPort> m_serial;
    const RotationSource* setup = nullptr;
    mutable std::mutex m_bitmapMutex;
    std::shared_ptr<const MarquoBitmap> m_bitmapData;
    std::atomic<int> m_bright{10};
    std::atomic<bool> m_scroll{false};
    std::atomic<bool> m_async{true};
    bool m_intel = false;
    std::atomic<int> showStatus{0};
    WakeSignal m_statusChanged;

    BoardHost* m_host = nullptr;
    mutable std::mutex m_tapMutex;  // guards m_frameTap
    std::shared_ptr<LEDFrameTap> m_frameTap;
    BoardTiming m_timing;
    bool m_printsOpenErrors = true;
    std::recursive_mutex m_commandLock;
    int m_unanswered = 0;  // end marks of void commands not seen yet
    QByteArray m_unansweredTail;
    std::mutex m_threadMutex;
    std::thread m_transfer;
};
