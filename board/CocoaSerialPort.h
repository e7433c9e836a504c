#pragma once

#include <termios.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "board/BoardTiming.h"
#include "board/CharacterQue.h"
#include "platform/SerialDevice.h"
#include "platform/UniqueFd.h"

class BoardHost;
class LogbookWriter;

// The host's end of the serial line to the LED board: lists the ports, opens one by its index
// (19200 8N1, raw, exclusive), moves every received byte into its queue on a receive thread, and
// sends and receives Shift-JIS text with watch times. A receive that waits too long logs a
// watch-time break and reopens the port; when that fails the host is told and the port stays shut.
// One thread sends and receives at a time (the board driver's command lock keeps it so).
class CocoaSerialPort {
public:
    // init: no port list, nothing open.
    CocoaSerialPort();
    ~CocoaSerialPort();
    CocoaSerialPort(const CocoaSerialPort&) = delete;
    CocoaSerialPort& operator=(const CocoaSerialPort&) = delete;

    static std::unique_ptr<CocoaSerialPort> initForRS232();
    static std::unique_ptr<CocoaSerialPort> initForModem();
    static std::unique_ptr<CocoaSerialPort> initSerialPort();

    int portCount() const;
    // None for an index outside the list (negative ones included).
    std::optional<QString> deviceFilePathWithPortNumber(int index) const;
    QStringList portNames() const;
    // The part of the file name after its last full stop, or the whole file name without one.
    static QString portNameWithPath(const QString& path);

    // Partners, set once at wiring; either may be null (nothing is logged, the alert goes to the
    // system log).
    void setMessageList(LogbookWriter* msgList) { this->msgList = msgList; }
    void setHost(BoardHost* host) { m_host = host; }
    // The opening errors go to standard output unless turned off (a search that tries again and
    // again says once what it looks for).
    void setPrintsOpenErrors(bool on) { m_printsOpenErrors = on; }
    // Set before opening; the receive thread reads it.
    void setTiming(const BoardTiming& timing) { m_timing = timing; }
    const BoardTiming& timing() const { return m_timing; }

    int portNumber() const { return m_portNumber; }
    int proveCount() const { return m_proveCount.load(); }
    int fileDescriptor() const { return m_fileDescriptor.load(); }
    bool isOpen() const { return m_fileDescriptor.load() >= 0; }
    // The receive thread saw the line hang up and stopped reading it.
    bool isHungUp() const { return m_hungUp.load(); }
    // A reopen failed: the port stays shut and answers every receive with its failure value.
    bool isLost() const { return m_lost.load(); }

    bool openWithPortNumber(int index);
    void close();
    bool reopen();

    bool sendChar(std::uint8_t byte);
    // A text without a Shift-JIS form sends nothing and answers false.
    bool sendString(const QString& text);
    bool sendEffectiveString(const QString& text);
    int bufferCount() const { return que.count(); }
    void bufferClear() { que.clear(); }
    CharacterQue& queue() { return que; }

    std::uint8_t receiveChar();
    std::optional<QByteArray> receiveBuffer();
    std::optional<QString> receiveString();
    std::optional<QString> receiveStringWhilein(float seconds);
    std::optional<QString> receiveStringMorethan(int count);
    std::optional<QString> receiveStringMorethan(int count, double within);
    int countEOSWithString(const QString& text);
    std::optional<QString> receiveStringUntilEOSWithSkip(int skip);
    // Ends a receive that waits, at once rather than at its next look.
    void receiveBreak() {
        m_receiveBreak.store(true);
        que.wakeWaiters();
    }

    // The line settings record; it reaches the device when the port opens or closes.
    int characterSize() const;
    void setCharacterSize(int bits);
    int parityBit() const;
    void setParityBit(int parity);
    int stopBits() const;
    void setStopBits(int bits);
    bool RTSCTS() const;
    void setRTSCTS(bool on);
    // Linux has no DTR/DSR or carrier flow control: the flags are kept and read back only.
    bool DTRDSR() const { return m_dtrdsr; }
    void setDTRDSR(bool on) { m_dtrdsr = on; }
    bool DCD() const { return m_dcd; }
    void setDCD(bool on) { m_dcd = on; }
    int baudRate() const;
    void setBaudRate(int rate);
    int tries() const { return m_tries; }
    void setTries(int tries) { m_tries = tries; }

private:
    void listPorts(SerialDevice::Kind kind);
    void receiveThread(std::stop_token stop);
    void stopReceiveThread();
    void closeDevice(bool restoreSettings);
    void watchBroken(const char* place);
    bool takeBreak();
    std::optional<QString> decodeAnswer(const QByteArray& bytes) const;
    void printOpenError(const char* format, const QByteArray& path, int error) const;

    LogbookWriter* msgList = nullptr;
    bool watchLoop = false;
    std::int32_t breakCount = 0;
    std::optional<QList<QByteArray>> ports;
    termios attributes{};
    std::atomic<int> m_fileDescriptor{-1};
    std::int32_t m_tries = 3;
    CharacterQue que;  // one queue for the port's life, cleared when a receive thread starts
    std::atomic<bool> m_receiveBreak{false};
    std::int32_t m_portNumber = 0;
    std::atomic<std::int32_t> m_proveCount{0};
    std::stop_source m_receiverStop;

    BoardHost* m_host = nullptr;
    BoardTiming m_timing;
    UniqueFd m_device;
    std::thread m_receiver;
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_lost{false};
    bool m_printsOpenErrors = true;
    bool m_dtrdsr = false;
    bool m_dcd = false;
};
