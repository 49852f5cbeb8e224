// The program's one link to the sensor line: a serial port at 8N1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_command.h"

class TSerialPort;  // per-OS backend (serial_port.h)
enum class TSerialError;

// Why the last OpenPort failed.
enum TPortOpenCause : std::uint8_t {
    pocNone = 0,      // it opened, or no open was tried yet
    pocMissing,       // no such port (also an empty name or a number without a port)
    pocBusy,          // held by another open: another program, or another transport here
                      // (on Windows also "access denied": COM ports are exclusive there)
    pocNoPermission,  // the user may not open it; fDeviceGroup names the group that may
    pocNotSerial,     // the name is no serial device (a regular file, a directory, a
                      // device that is no terminal)
    pocSpeedRefused,  // the port refused the line speed (or 8N1 itself)
    pocAlreadyOpen,   // this transport has a port open already, which stays as it is
    pocOther,         // anything else; fSystemText tells what
};

// The port's device went away while open: unplugged, powered off, the other
// end of a pseudo-terminal closed.
struct TPortLoss {
    std::string fPortName;         // as PortName showed it
    std::int32_t fPortNum = 0;
    std::int32_t fSystemCode = 0;  // errno (EIO, ENODEV ...); 0 when the system gave none
    std::string fSystemText;       // the system's words for fSystemCode
};

struct TPortOpenError {
    TPortOpenCause fCause = pocNone;
    std::int32_t fSystemCode = 0;  // errno, or GetLastError on Windows; 0 when none was given
    std::string fSystemText;       // the system's words for fSystemCode
    std::string fDeviceGroup;      // pocNoPermission, POSIX: the device's group ("dialout")
};

// One exchange: write the request, sleep DelayBeforeRead, size the response
// to 64, read the head up to the length byte, read the rest, size the
// response to the answer. Results:
//   crSerialError      the port is not open, the write failed, or the read of
//                      the head failed
//   crNoAnswer         fewer than ReceiveLenPos + 1 bytes within the read
//                      timeout (silence, or an answer that stops before its
//                      length byte)
//   crIncorrectAnswer  the rest failed or came short (the total timeout ran
//                      out, or more than kInterByteGapMs passed between two
//                      of its bytes); the rest is below zero; or the answer
//                      would not fit in the 64-byte buffer (then only the
//                      bytes up to the buffer's end are read; the others stay
//                      queued)
//   crInternalError    the command's ReceiveLenPos lies outside the buffer;
//                      nothing is sent
//   crOK               the whole answer; Response.Size is its length
// Pending input is never discarded: bytes that come after an exchange ended
// are the start of the next exchange's answer.
//
// A write or read that fails because the device is gone (an I/O error or
// hang-up, no such device) loses the port: the exchange ends with
// crSerialError, the transport closes the port at once (an adapter that
// comes back gets its old name only once nobody holds the old one) and
// keeps what happened for TakePortLoss.
//
// Read timing is that of a Windows port: each read ends when its bytes have
// come, when kInterByteGapMs pass without a byte once the first one came, or
// when the total read timeout has passed since the read began. A total read
// timeout of 0 means no total limit (a read then waits for its first byte).
//
// Ports are named: "COMn" on Windows; elsewhere a device path
// ("/dev/ttyUSB0", "/dev/serial/by-id/...", a pseudo-terminal "/dev/pts/3"),
// where a bare name is taken from /dev ("ttyUSB0") and "COMn" means
// /dev/ttyS(n-1).
// Port numbers: on Windows n of "COMn". Elsewhere number n stands for
// /dev/ttyS(n-1) (the classic COM1 = ttyS0), and PortNum of a port opened
// by name is the number that maps back to it (/dev/ttyS4 -> 5), else 0.
//
// Exchanges are serialised and served in the order they ask: ClosePort waits
// for the exchange under way (and only for that one); after a close an
// exchange fails with crSerialError without touching the old handle. So the
// window's thread and the search worker may share the transport. The
// properties never wait for an exchange.
class TComPortDeviceTransport : public TCustomDeviceTransport {
public:
    static constexpr std::int32_t kDefaultDelayBeforeReadMs = 500;
    static constexpr std::int32_t kMinDelayBeforeReadMs = 100;
    static constexpr std::int32_t kInterByteGapMs = 50;
    static constexpr std::int32_t kWriteTimeoutMs = 10;
    static constexpr std::int32_t kResponseBufferSize = 64;

    TComPortDeviceTransport();
    ~TComPortDeviceTransport() override;  // closes the port
    TComPortDeviceTransport(const TComPortDeviceTransport&) = delete;
    TComPortDeviceTransport& operator=(const TComPortDeviceTransport&) = delete;

    // Opens the port by name at aBaudRate with the total read timeout
    // aTimeout (ms; below 0 counts as 0). PortName/PortNum/BaudRate show what
    // was asked even when it fails. False when the port is missing, held by
    // anyone (this program included), refuses the speed or the settings, or
    // when a port is already open (that port stays as it is); LastOpenError
    // then tells which.
    bool OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aTimeout);
    // Opens port number aPortNum (see the mapping above).
    bool OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aTimeout);
    // Always true; closes once, after the exchange under way.
    bool ClosePort();
    // Changes only the total read timeout of the open port; false when none
    // is open.
    bool SetReadTimeout(std::uint32_t aTimeout);
    // Appends the name of every serial port that can be opened now, in a
    // stable order (Windows: COM1 ... COM255; elsewhere device paths sorted
    // by kind and number). A port held by anyone is not listed.
    void GetComPortList(std::vector<std::string>& aItems) const;

    TCommandResult SendCommand(TCustomDeviceCommand& aCommand) override;

    std::int32_t DelayBeforeRead() const;
    // Values below 100 are stored as 100.
    void SetDelayBeforeRead(std::int32_t aValue);
    bool PortOpened() const;
    std::int32_t PortNum() const;
    std::string PortName() const;
    std::uint32_t BaudRate() const;
    // Why the last OpenPort failed; fCause is pocNone after one that opened.
    TPortOpenError LastOpenError() const;
    // The loss of the port, once: set when an exchange found the device
    // gone, cleared by this call and by the next OpenPort.
    std::optional<TPortLoss> TakePortLoss();
    // Whether a loss waits to be taken. Never waits for an exchange.
    bool PortLossPending() const { return fLossPending; }

private:
    // A mutex that hands over in the order of asking, so that a close is not
    // overtaken by the search worker's next exchange.
    class TTurnLock {
    public:
        void lock();
        void unlock();

    private:
        std::mutex fMutex;
        std::condition_variable fTurn;
        std::uint64_t fNextTicket = 0;
        std::uint64_t fServing = 0;
    };

    bool OpenLocked(const std::string& aName, std::int32_t aNumber, std::uint32_t aBaudRate,
                    std::int32_t aTimeout);
    TCommandResult Exchange(TCustomDeviceCommand& aCommand);
    // A failed write or read: when it says the device is gone, closes the
    // port and keeps the loss. Returns crSerialError.
    TCommandResult LineFailed(TSerialError aError);

    TTurnLock fLock;  // one exchange, open or close at a time
    std::unique_ptr<TSerialPort> fPort;
    std::atomic<std::int32_t> fDelayBeforeRead{kDefaultDelayBeforeReadMs};
    std::atomic<bool> fPortOpened{false};
    std::atomic<std::int32_t> fPortNum{0};
    std::atomic<std::uint32_t> fBaudRate{0};
    mutable std::mutex fInfoLock;  // guards fPortName and fLastOpenError only
    std::string fPortName;
    TPortOpenError fLastOpenError;
    std::optional<TPortLoss> fLoss;  // guarded by fInfoLock
    std::atomic<bool> fLossPending{false};
};
