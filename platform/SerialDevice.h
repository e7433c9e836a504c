#pragma once

#include <termios.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/UniqueFd.h"

// The Linux serial device: which ports there are, opening one for the board, and waiting for
// bytes. Every call answers errno (0 for success) instead of raising; the caller words the message.
class SerialDevice {
public:
    enum class Kind { RS232, Modem, All };

    // Paths in a stable order: every entry of the colon-separated ORVANTA_SERIAL_PORTS, then the
    // sorted links of /dev/serial/by-id, then the remaining serial devices of /sys/class/tty that have
    // a device behind them (ttyS* only when the driver reports a real UART). A device already listed
    // through a by-id link is not listed again. The modem kind keeps only ttyACM* and rfcomm* devices.
    static QList<QByteArray> listPorts(Kind kind = Kind::RS232);
    // The same over other folders (tests): /sys/class/tty, /dev/serial/by-id and /dev.
    struct Folders {
        QString sysClassTty = QStringLiteral("/sys/class/tty");
        QString byId = QStringLiteral("/dev/serial/by-id");
        QString dev = QStringLiteral("/dev");
    };
    static QList<QByteArray> listPorts(Kind kind, const Folders& folders);

    // Open for reading and writing, not as controlling terminal, non-blocking, close-on-exec.
    static int openDevice(const QByteArray& path, UniqueFd& fd);
    // Exclusive use: flock(LOCK_EX|LOCK_NB), which holds even against root, and TIOCEXCL.
    static int lockExclusive(int fd);
    // Gives up the kernel's exclusive mode before a close: on a pseudo-terminal whose far end keeps
    // the line open it would outlive the descriptor and refuse the next open, ours included.
    static void releaseExclusive(int fd);
    static int getAttributes(int fd, termios& attributes);
    // Raw, 19200 8N1, receiver on, local line, hang-up on last close, no RTS/CTS.
    static void makeBoardLine(termios& attributes);
    // Writes the settings; `flushInput` discards input that is pending.
    static int setAttributes(int fd, const termios& attributes, bool flushInput);

    enum class Wait { Readable, TimedOut, HungUp, Failed };
    // Waits at most `timeout` until a byte can be read; a hang-up or an error is reported as such
    // (a tty that has lost its peer is "readable" for ever, so a caller must stop polling it).
    static Wait waitReadable(int fd, std::chrono::milliseconds timeout);

    // Reads what is there, at most `size` bytes. Answers the count, 0 when nothing is there, -1
    // on a hang-up or an error (errno kept). A read of 0 on a tty is a hang-up.
    static long readAvailable(int fd, std::uint8_t* buffer, std::size_t size);

    // Writes every byte, in as few calls as the device takes; waits for room at most `patience`
    // between two calls. Answers 0 or errno (ETIMEDOUT when the device took nothing for that long).
    static int writeAll(int fd, const char* data, std::size_t size, std::chrono::milliseconds patience);

    // Waits until all output has been transmitted.
    static int drain(int fd);
};
