#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A simulated LED board on a pseudo-terminal, for users without the hardware, for demos and for
// the board tests (in-process, or as the orvanta-board-sim program).
//
// The board runs a firmware command shell. The host ends every line with a carriage return; the
// board echoes each character as it arrives ("\r\n" for the carriage return), then writes its result
// lines, each beginning "V ", "D " or "E " and ending "\r\n", then the end mark "Ok.\r\n". Every
// line gets an answer with the end mark, unknown commands too ("E unknown command: x").
//
// What the board does:
//   sc_clear            empties the scroll buffer, blanks the dots, stops any scroll (mode 0)
//   sc_scroll           starts a scroll: scmode_wait1 steps of pause, then one column moves in from
//                       the right every step, taken from the scroll buffer; an empty buffer stalls
//                       the picture (counted as an underrun once data has come)
//   sc_data             "V <room>": the free room of the scroll buffer in bytes
//   sc_data w w ...     appends the words ("%04x": two bytes, high first; "%02x": one byte) and
//                       answers "V <room left>", or "V -1" and appends nothing when they do not fit
//   sc_end [1]          no more data: the scroll runs on until the last column has left the board,
//                       pauses scmode_wait2 steps and ends
//   sc_end 0            ends the scroll at once (the picture stays, mode 0)
//   sc_mode             "V 2" while a scroll runs, "V 1" once after a scroll has ended, else "V 0"
//   sc_stop             stops scrolling; the buffer is kept (static mode loads it, then sc_show)
//   sc_show             shows the buffered columns still, from the left edge, and empties the buffer
//   lm_clear            blanks the dots
//   lm_bright n         brightness 0-10
//   ver                 "V orvanta-board-sim <version>"
//   set NAME [n]        one of the nine board variables: writes n, or answers "V NAME <value>";
//                       "set" alone lists all nine
//   help                "V <command>" for every command of the shell
// Every other command the host knows (rom_*, rcir*, lm_p*, lm_puts, echo, rr, rw, ...) answers
// just "Ok.".
//
// Like a real port, the line forgets exclusive use (TIOCEXCL) when the host closes it.
//
// One column step lasts scmode_div x stepUnit (8 ms on a real board); the board is cmodule x 32
// columns wide. Paced, both directions run at 19200 baud (about 0.52 ms per byte), like the real
// line; a pty has no pace of its own.
//
// start() and stop() belong to the owner's thread; the observers may be called from any thread
// while the board runs, and after stop() they answer what the board held when it stopped.
class BoardSimulator {
public:
    struct Options {
        // The symbolic link made to the pty's slave; empty makes none. Any earlier symbolic link
        // there is replaced; any other file is left alone and start() fails.
        QString linkPath = QStringLiteral("/tmp/tty.orvanta-sim");
        int modules = 4;                           // initial cmodule
        int scrollBufferBytes = 512;               // size of the scroll buffer
        bool paced = true;                         // 19200 baud both ways; false: bytes pass at once
        int scmodeDiv = 2;                         // initial scmode_div (step period in stepUnit)
        int scmodeWait1 = 0;                       // initial scmode_wait1 (steps of pause before a scroll)
        int scmodeWait2 = 0;                       // initial scmode_wait2 (steps of pause after a scroll)
        std::chrono::microseconds stepUnit{8000};  // tests may shorten it to scroll faster

        // Failures on purpose. N counts the lines received (each carriage return ends one); the
        // first N get their right answers, the later ones the failure. -1: never.
        int silentAfter = -1;   // answers nothing, not even the echo; commands still act
        int garbageAfter = -1;  // answers noise (never "Ok.", mostly not Shift-JIS); commands act
        int hangUpAfter = -1;   // after the N-th answer the board closes its end of the line
        // A hang-up removes the link too, as an unplugged adapter's device goes away. Then: -1 the
        // line stays down; n >= 0, a new pty comes up n ms later with the link pointing to it.
        // One hang-up per run.
        int backAfterHangUpMs = -1;

        // When set: every line received and every frame shown, with the seconds since start().
        QString recordPath;
        // Keep every line received for receivedLines(). A board that runs for days (the demo, the
        // program) turns it off: the lines would pile up; --record writes them to a file instead.
        bool keepReceivedLines = true;
    };

    struct Variables {
        int cmodule = 4;
        int led_reverse = 0;
        int rom_verbose = 0;
        int scmode_div = 2;
        int scmode_wait1 = 0;
        int scmode_wait2 = 0;
        int scmode_verbose = 0;
        int sw_enable = 0;
        int dump_ir = 0;
    };

    // A snapshot of the board, for tests and the live view.
    struct Status {
        Variables variables;
        int brightness = 10;
        int scrollMode = 0;            // what sc_mode answers next (reading this uses nothing up)
        int bufferUsed = 0;            // bytes in the scroll buffer
        int bufferRoom = 0;            // what sc_data answers
        int lines = 0;                 // lines received
        std::int64_t framesShown = 0;  // pictures shown (every change of the dots counts)
        std::int64_t columnSteps = 0;  // columns moved in by scrolls
        std::int64_t underruns = 0;    // steps a scroll stalled on an empty buffer after its data began
        std::int64_t bytesReceived = 0;
        std::int64_t bytesSent = 0;  // bytes written to the line (dropped ones not counted)
        bool lineUp = false;         // false before start(), after stop() and while hung up
        int hangUps = 0;
    };

    BoardSimulator();  // the default Options
    explicit BoardSimulator(Options options);
    ~BoardSimulator();  // stop()
    BoardSimulator(const BoardSimulator&) = delete;
    BoardSimulator& operator=(const BoardSimulator&) = delete;

    // Opens the pty (raw mode), makes the link and starts the board. False with errorString() set
    // when the pty or the link cannot be made. A second start() while running answers true.
    bool start();
    // Stops the board, closes the pty and removes the link when it still points to our slave.
    void stop();
    bool isRunning() const;
    QString errorString() const;

    QString slavePath() const;  // the pty's slave device (changes when the line comes back)
    QString linkPath() const;   // Options::linkPath
    const Options& options() const { return m_options; }

    // Every line received, without its carriage return, read as Shift-JIS; none unless
    // Options::keepReceivedLines.
    QStringList receivedLines() const;
    Status status() const;
    // The dots last shown as 16 rows of '#' (lit) and '.', cmodule x 32 characters each, as the
    // viewer sees them (turned by 180 degrees when led_reverse is set).
    QStringList shownRows() const;
    // The column words last shown, left to right (bit 15 the top row), before any turning.
    std::vector<std::uint16_t> shownColumns() const;

    // Waits until condition() holds, testing it at every change of the board and at least every
    // 10 ms. Call it from the test's thread; the condition may call the observers. False after
    // the timeout.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;
    // Waits until at least count lines have been received.
    bool waitForLines(int count, std::chrono::milliseconds timeout) const;

private:
    struct Private;  // the line, the shell, the panel and their threads
    Options m_options;
    QString m_error;
    // What the board held when it stopped, for the observers afterwards.
    Status m_stoppedStatus;
    QStringList m_stoppedLines;
    QStringList m_stoppedRows;
    std::vector<std::uint16_t> m_stoppedColumns;
    std::unique_ptr<Private> d;
};
