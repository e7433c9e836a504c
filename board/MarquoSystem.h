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
#include <thread>

#include "board/BoardTiming.h"
#include "board/CocoaSerialPort.h"
#include "render/MarquoFont.h"

class BoardHost;
class LEDFrameTap;
class LogbookWriter;
class RotationSource;

// The board driver: speaks the board's line protocol (one command line, answers ending in "Ok.")
// and shows texts and dot bitmaps on it, scrolled piece by piece or as a still picture. It is a
// font itself and renders every text with a fresh font of the same settings.
//
// One command is in flight at a time: sending a line and reading its answer hold one lock, which
// every thread's commands share. The transfer runs on the caller's thread (async true) or on its
// own; showStatus (0 idle, 1 running, 2 paused, 3 cancel requested) is atomic.
class MarquoSystem : public MarquoFont {
public:
    explicit MarquoSystem(LogbookWriter* msgList = nullptr, const RotationSource* setup = nullptr);
    ~MarquoSystem() override;  // cancels a transfer, closes the port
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

    // Text forms of byte data and their reading; pure, for the commands above and their tests.
    static QStringList wordStringsWithData(const QByteArray& data);
    static QString hexStringWithData(const QByteArray& data);
    static QStringList byteStringsWithData(const QByteArray& data);
    static int intValueWithHexString(const QString& text);
    // The first result line's text ("D ", "V " or "E " cut off, up to its carriage return); an
    // empty text when the answer has none.
    static QString resultTextWithAnswer(const QString& answer);
    // The decimal integer at `from`: white space skipped, a sign, digits; 0 without digits.
    static int decimalValue(const QString& text, qsizetype from = 0);
    static int keyedValue(const QString& resultText, const QString& key);
    static QByteArray wordDataWithResultText(const QString& resultText);
    static QStringList dumpLinesWithAnswer(const QString& answer);
    static QByteArray dumpDataWithLines(const QStringList& lines);
    static QString helpTextWithAnswer(const QString& answer);
    static QString cleanArgument(const QString& text);

    // ---- The command table ---------------------------------------------------------------------
    int echo();
    int echo(int value);
    QString help();
    QString h() { return help(); }
    void lm_bright(int brightness);  // 0-10; anything else (read unsigned) sends nothing
    void lm_bright0(int value);      // 0-255
    void lm_clear();
    void lm_off();
    void lm_on();
    void lm_pexor(const QPointF& point);
    int lm_pget(const QPointF& point);
    void lm_preset(const QPointF& point);
    void lm_pset(const QPointF& point);
    void lm_puts(const QString& text);
    void lm_puts2(const QString& text);
    int rcir();
    int rcir(int value);
    std::optional<QString> rcir_data();
    std::optional<QString> rcir_data_detail();
    void rcir_free();
    void rcir_free_all();
    std::optional<QString> rcir_stat();
    std::optional<QString> rom_check();
    std::optional<QString> rom_cread();
    void rom_cwrite(const QString& text);
    void rom_dclose();
    QByteArray rom_dread(int start, int end);
    QByteArray rom_dread(int start);
    QByteArray rom_dread();
    void rom_dwrite(const QByteArray& data);
    int rom_format();
    int rom_format(int value);
    void rom_scroll(int value = 1);
    void rom_set_bright(int value);
    void rom_set_led_reverse(int value);
    void rom_set_speed(int value);
    std::optional<QString> rom_state();
    std::optional<QByteArray> rr(int start, int end);
    std::optional<QByteArray> rr(int start);
    std::optional<QByteArray> rr();
    void rw(int address, const QByteArray& data);
    void sc_clear();
    void sc_clear(int value);
    int sc_data();
    // One line per 32 bytes; each line's answer is read before the next goes out, so no answer
    // can be taken for another's. Answers the last line's room, the first negative one, or -1
    // without sending for no data.
    int sc_data(const QByteArray& data);
    void sc_end();
    void sc_end(int value);
    void sc_loop();
    int sc_mode();
    void sc_scroll();
    void sc_show();
    void sc_stop();
    std::optional<QString> sync();
    void txir(const QString& text);
    std::optional<QString> ver();

    // The nine board variables ("set NAME n" / "set NAME"); a read answers -1 from a silent board.
    void cmodule(int value);
    int cmodule();
    void led_reverse(int value);
    int led_reverse();
    void rom_verbose(int value);
    int rom_verbose();
    void scmode_div(int value);
    int scmode_div();
    void scmode_wait1(int value);
    int scmode_wait1();
    void scmode_wait2(int value);
    int scmode_wait2();
    void scmode_verbose(int value);
    int scmode_verbose();
    void sw_enable(int value);
    int sw_enable();
    void dump_ir(int value);
    int dump_ir();

    // Operations that send nothing.
    QDateTime date() const;
    QDateTime date(int unused) const;
    void dsenum() const {}
    void dsconvt() const {}
    void dsconvt(int) const {}
    float dsgett() const { return -999.0f; }
    float dsgett(int) const { return -999.0f; }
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
    bool isRunning() const { return showStatus.load() == 1; }
    bool isPaused() const { return showStatus.load() == 2; }
    int status() const { return showStatus.load(); }
    void pauseScroll();
    void restartScroll();
    // Requests the end of a running transfer and waits for it; returns at once when none runs.
    void cancel();
    void clear();
    QString presentDateString() const;
    static QString stringWithDayOfWeek(int weekday);
    void showPresentDate(double seconds);

    // Settings held on the board.
    int moduleCount() { return cmodule(); }
    void setModuleCount(int count) { cmodule(count); }
    int speed() { return scmode_div(); }
    void setSpeed(int speed) { scmode_div(speed); }
    int waitBefore() { return scmode_wait1(); }
    void setWaitBefore(int steps) { scmode_wait1(steps); }
    int waitAfter() { return scmode_wait2(); }
    void setWaitAfter(int steps) { scmode_wait2(steps); }
    bool reverse() { return led_reverse() != 0; }
    void setReverse(bool on) { led_reverse(on ? 1 : 0); }
    bool romVerbose() { return rom_verbose() != 0; }
    void setRomVerbose(bool on) { rom_verbose(on ? 1 : 0); }
    bool scrollVerbose() { return scmode_verbose() != 0; }
    void setScrollVerbose(bool on) { scmode_verbose(on ? 1 : 0); }
    bool messageSwitchEnable() { return sw_enable() != 0; }
    void setMessageSwitchEnable(bool on) { sw_enable(on ? 1 : 0); }
    bool dumpIRMessage() { return dump_ir() != 0; }
    void setDumpIRMessage(bool on) { dump_ir(on ? 1 : 0); }

    // Settings held in the driver.
    int bright() const { return m_bright.load(); }
    void setBright(int bright);
    bool scroll() const { return m_scroll.load(); }
    void setScroll(bool on) { m_scroll.store(on); }
    bool async() const { return m_async.load(); }
    void setAsync(bool on) { m_async.store(on); }
    bool intel() const { return m_intel; }
    void setIntel(bool on) { m_intel = on; }
    CocoaSerialPort* serial();
    int comPort();

    // Fixed answers.
    int dispState() const { return 0; }
    QString dispStateName() const { return {}; }
    QString errorMessage() const { return {}; }
    bool repeat() const { return false; }
    bool scrollOut() const { return false; }
    bool throwError() const { return false; }
    bool isFailed() const;
    void aboutBox() const;

private:
    bool linkUp();
    bool sendLine(const QString& line, bool answered);
    void takeUnansweredMarks();
    static QString lineWithArgument(const QString& command, int argument);
    static QString lineWithPoint(const QString& command, const QPointF& point);
    void boardVariable(const char* name, int value);
    int boardVariable(const char* name);
    void scrollTransfer(const QByteArray& data);
    void staticTransfer(const QByteArray& data);
    void watchBreak(const char* place);
    void writeLog(const QString& text);
    void pause() const;
    std::shared_ptr<LEDFrameTap> frameTap() const;
    void tapPicture(const MarquoBitmap* bitmap, bool scrolling) const;

    std::atomic<LogbookWriter*> msgList{nullptr};
    std::unique_ptr<CocoaSerialPort> m_serial;
    const RotationSource* setup = nullptr;
    mutable std::mutex m_bitmapMutex;
    std::shared_ptr<const MarquoBitmap> m_bitmapData;
    std::atomic<int> m_bright{10};
    std::atomic<bool> m_scroll{false};
    std::atomic<bool> m_async{true};
    bool m_intel = false;
    std::atomic<int> showStatus{0};

    BoardHost* m_host = nullptr;
    mutable std::mutex m_tapMutex;  // guards m_frameTap
    std::shared_ptr<LEDFrameTap> m_frameTap;
    BoardTiming m_timing;
    std::recursive_mutex m_commandLock;
    int m_unanswered = 0;  // end marks of void commands not seen yet
    QByteArray m_unansweredTail;
    std::mutex m_threadMutex;
    std::thread m_transfer;
};
