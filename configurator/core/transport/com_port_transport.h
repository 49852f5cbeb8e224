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
#include "exchange_rules.h"
#include "serial_port.h"  // the per-OS backend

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
    std::string fPortName;  // as PortName showed it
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

// How a port is opened. The defaults give the classic exchange.
struct TPortOptions {
    // The fast exchange (below) instead of the classic one, for as long as
    // the port stays open.
    bool fFastExchange = false;
    // Linux: where the tty class of sysfs lies (empty: /sys/class/tty), to
    // read a USB adapter's latency timer from; a test hands a fake tree.
    std::string fSysClassTtyDir{};
};

// A USB serial adapter's latency timer: how long the adapter holds received
// bytes back before it sends them on to the computer (Linux sysfs).
struct TLatencyTimer {
    std::int32_t fMs = 0;
    std::string fPath;  // the file that holds it, to write 1 into

    bool operator==(const TLatencyTimer&) const = default;
};

// SendCommand runs one exchange, classic or fast, by the rules and with the
// results that exchange_rules.h tells.
//
// A write or read (or the fast exchange's discarding of pending input) that
// fails because the device is gone (an I/O error or hang-up, no such device)
// loses the port: the exchange ends with crSerialError, the transport closes
// the port at once (an adapter that comes back gets its old name only once
// nobody holds the old one) and keeps what happened for TakePortLoss.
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
    // The exchange's constants (exchange_rules.h) under the names the
    // transport's users know.
    static constexpr std::int32_t kDefaultDelayBeforeReadMs = kExchangeDefaultDelayBeforeReadMs;
    static constexpr std::int32_t kMinDelayBeforeReadMs = kExchangeMinDelayBeforeReadMs;
    static constexpr std::int32_t kInterByteGapMs = kExchangeInterByteGapMs;
    static constexpr std::int32_t kWriteTimeoutMs = kExchangeWriteTimeoutMs;
    static constexpr std::int32_t kResponseBufferSize = kExchangeResponseBufferSize;
    static constexpr std::int32_t kMinFastDelayBeforeReadMs = kExchangeMinFastDelayBeforeReadMs;
    static constexpr std::int32_t kGuardCharacters = kExchangeGuardCharacters;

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
    // The same, opened as aOptions say. For the fast exchange it also asks
    // the port's driver for low latency (Linux, where the driver has it;
    // nothing is said where not) and reads the adapter's latency timer
    // (LatencyTimer).
    bool OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aTimeout,
                  const TPortOptions& aOptions);
    bool OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aTimeout, const TPortOptions& aOptions);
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

    // The classic exchange's pause before reading, or the fast exchange's
    // answer wait: the value set, raised to the floor of the mode of the
    // last opening asked (kMinDelayBeforeReadMs, kMinFastDelayBeforeReadMs).
    std::int32_t DelayBeforeRead() const;
    // Values below 100 are stored as 100 (below 5 as 5 for the fast
    // exchange, which takes the value as it stands at its opening).
    void SetDelayBeforeRead(std::int32_t aValue);
    // The fast exchange: whether a failed exchange holds the next request
    // back one more answer wait (see above). On at every opening.
    void SetLateAnswerWait(bool aOn);
    // The mode of the last opening asked (the port open now, if one is).
    bool FastExchange() const;
    // The adapter's latency timer as the last opening read it: only a fast
    // one that succeeded reads it, on a USB adapter that has one (Linux);
    // none otherwise.
    std::optional<TLatencyTimer> LatencyTimer() const;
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

    bool OpenLocked(const std::string& aName, std::int32_t aNumber, std::uint32_t aBaudRate, std::int32_t aTimeout,
                    const TPortOptions& aOptions);
    // A failed write, read or discard: when it says the device is gone,
    // closes the port and keeps the loss.
    void LineFailed(TSerialError aError);
    // The port and the steady clock as the line the exchange's steps run on
    // (serial_exchange.h).
    class TPortLine;

    TTurnLock fLock;  // one exchange, open or close at a time
    std::unique_ptr<TSerialPort> fPort;
    std::atomic<std::int32_t> fDelayBeforeRead{kDefaultDelayBeforeReadMs};
    std::atomic<bool> fPortOpened{false};
    std::atomic<std::int32_t> fPortNum{0};
    std::atomic<std::uint32_t> fBaudRate{0};
    std::atomic<bool> fFastExchange{false};
    std::atomic<bool> fLateAnswerWait{true};
    mutable std::mutex fInfoLock;  // guards fPortName, fLastOpenError and fLatencyTimer only
    std::string fPortName;
    TPortOpenError fLastOpenError;
    std::optional<TPortLoss> fLoss;  // guarded by fInfoLock
    std::atomic<bool> fLossPending{false};
    std::optional<TLatencyTimer> fLatencyTimer;
    // The fast exchange, under fLock: the port's total read timeout as set
    // (the answer wait stands in for it while the first byte is awaited),
    // and how the last exchange ended (none since the opening).
    std::uint32_t fReadTimeoutMs = 0;
    std::optional<TExchangeEnd> fLastEnd;
};
