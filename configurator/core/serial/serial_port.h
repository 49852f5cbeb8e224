// The serial backend: one port with the line settings and the timing of a
// Windows COM port. serial_posix.cpp and serial_win32.cpp implement it; the
// build picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The five timeouts of a Windows serial port, in milliseconds. The POSIX
// backend keeps the same timing with poll() on the monotonic clock.
//
// A read returns when all asked bytes have arrived, when more than
// fReadIntervalMs pass between two received bytes (counted only once the
// read has received its first byte; 0 = no gap limit), or when
// fReadTotalConstantMs + fReadTotalMultiplierMs * count have passed since the
// read began (both 0 = no total limit), whichever comes first. A write gives
// up once fWriteTotalConstantMs + fWriteTotalMultiplierMs * count have
// passed (both 0 = no limit); a write that times out has not failed.
struct TSerialTimeouts {
    std::uint32_t fReadIntervalMs = 0;
    std::uint32_t fReadTotalMultiplierMs = 0;
    std::uint32_t fReadTotalConstantMs = 0;
    std::uint32_t fWriteTotalMultiplierMs = 0;
    std::uint32_t fWriteTotalConstantMs = 0;
};

// A UART receives reliably with both ends off by up to about 2 % in total, so
// a port that can only come this close still counts as running at the speed.
inline constexpr std::uint32_t kSerialSpeedTolerancePercent = 2;

// Whether the speed a port reports counts as the speed asked. Both backends
// read the speed back after setting it: drivers answer an impossible speed by
// keeping the old one or taking another they can do, without an error.
inline constexpr bool SerialSpeedMatches(std::uint32_t aAsked, std::uint32_t aReported) {
    if (aReported == 0) return false;
    const std::uint64_t diff = aAsked > aReported ? aAsked - aReported : aReported - aAsked;
    return diff * 100 <= static_cast<std::uint64_t>(aAsked) * kSerialSpeedTolerancePercent;
}

// What went wrong, mapped from errno or GetLastError by one function in each
// backend.
enum class TSerialError {
    seNone,
    seNotFound,         // no such device
    seBusy,             // held by another open (flock, TIOCEXCL, no sharing)
    seNoAccess,         // permissions
    seNotSerial,        // the path is not a terminal device
    seSettingsRefused,  // the port refused the speed or the line settings
    seIo,               // the device failed or hung up
    seNotOpen,          // no port is open
    seOther,
};

// Whether a failed read or write says that the port's device is gone: an I/O
// error or hang-up, or no such device any more.
inline constexpr bool SerialDeviceGone(TSerialError aError) {
    return aError == TSerialError::seIo || aError == TSerialError::seNotFound;
}

// What the last failed Open met: the backend error, refined where the path
// tells more, with the system's own code and words for it.
struct TSerialOpenFailure {
    TSerialError fError = TSerialError::seNone;
    std::int32_t fSystemCode = 0;  // errno or GetLastError; 0 when the system gave none
    std::string fSystemText;       // the system's words for fSystemCode
    std::string fDeviceGroup;      // POSIX, seNoAccess: the group owning the device
};

// One open serial port: 8 data bits, no parity, one stop bit, no flow
// control, raw transfer. Not thread-safe: TComPortDeviceTransport serialises
// its use. Pending input is discarded only by DiscardInput.
class TSerialPort {
public:
    TSerialPort() = default;
    ~TSerialPort();  // closes
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Opens the port by its canonical name (see CanonicalSerialPortName)
    // exclusively and applies the line settings and timeouts. On failure
    // nothing stays open and LastOpenFailure tells why. The port must be
    // closed.
    TSerialError Open(const std::string& aName, std::uint32_t aBaudRate, const TSerialTimeouts& aTimeouts);
    // Why the last Open failed; fError is seNone after one that succeeded.
    const TSerialOpenFailure& LastOpenFailure() const { return fOpenFailure; }
    // Releases the port; afterwards no call touches the old handle.
    void Close();
    bool IsOpen() const;

    TSerialError GetTimeouts(TSerialTimeouts& aTimeouts) const;
    TSerialError SetTimeouts(const TSerialTimeouts& aTimeouts);

    // Writes aCount bytes within the write timeout; aWritten tells how many
    // went out.
    TSerialError Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten);
    // Reads up to aCount bytes with the read timing above; receiving fewer
    // (none included) is not an error. A hang-up is a failed read.
    TSerialError Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead);
    // The system's code and words for the last failed Read, Write or
    // DiscardInput (errno; EIO for a hang-up); 0 and empty where the backend
    // does not tell.
    std::int32_t LastIoCode() const { return fIoCode; }
    const std::string& LastIoText() const { return fIoText; }
    // Drops whatever was received and not read yet.
    TSerialError DiscardInput();
    // Asks the port's driver to hand received bytes on at once where it can
    // be asked (Linux: the serial flag ASYNC_LOW_LATENCY); a driver without
    // it (a pseudo-terminal) is no failure. Close undoes it.
    void RequestLowLatency();

private:
    // Keeps aSystemCode as the last I/O failure and returns aError.
    TSerialError IoFailure(std::int32_t aSystemCode, TSerialError aError);

    // The file descriptor or the Windows HANDLE; -1 (also the value of
    // INVALID_HANDLE_VALUE) while closed.
    std::intptr_t fHandle = -1;
    // Kept by the POSIX backend, which applies them itself; Windows keeps
    // them in the driver.
    TSerialTimeouts fTimeouts;
    TSerialOpenFailure fOpenFailure;
    std::int32_t fIoCode = 0;
    std::string fIoText;
    // RequestLowLatency switched the driver's flag on (POSIX).
    bool fLowLatencyRaised = false;
};

// Port names. Windows: "COMn" (n = 1 ... 255). Elsewhere: device paths; the
// classic "COMn" maps to /dev/ttyS(n-1), and a bare name ("ttyUSB0") is taken
// from /dev.

// The name a port is known by: what PortName shows and Open takes.
std::string CanonicalSerialPortName(const std::string& aName);
// The canonical name of port number n ("" when no port has that number).
std::string SerialPortNameFromNumber(std::int32_t aNumber);
// The number that maps back to the canonical name aName, or 0.
std::int32_t SerialPortNumberFromName(const std::string& aName);
// A name of the device behind the port aName that stays the same when it is
// unplugged and plugged in again, where the system gives one (Linux: the
// /dev/serial/by-id link that leads to it; aName itself when it is one);
// "" otherwise (Windows keeps a COM number per adapter anyway).
std::string SerialPortLastingName(const std::string& aName);
// The canonical names of every serial port that can be opened now (present
// and not held by anyone), in a stable order.
std::vector<std::string> ListOpenableSerialPorts();

// What tells one port from another to a person: the USB device's own words
// (a USB serial adapter), and its lasting name. Empty where there is none
// (a built-in UART, a pseudo-terminal; Windows gives the name alone here).
struct TSerialPortInfo {
    std::string fPort;          // the canonical name, as ListOpenableSerialPorts gives it
    std::string fDescription;   // the USB device's product ("FT232R USB UART")
    std::string fManufacturer;  // "FTDI"
    std::string fSerialNumber;  // "A10K3Z9B"
    std::string fById;          // its /dev/serial/by-id link (SerialPortLastingName)

    bool operator==(const TSerialPortInfo&) const = default;
};

// Where the POSIX listing looks; empty: the system's /dev, /sys/class/tty
// and /dev/serial/by-id (a test hands fake trees).
struct TSerialPortDirs {
    std::string fDevDir;
    std::string fSysClassTtyDir;
    std::string fByIdDir;
};

// ListOpenableSerialPorts with what identifies each port.
std::vector<TSerialPortInfo> ListOpenableSerialPortInfos(const TSerialPortDirs& aDirs = {});

// The latency timer of the USB adapter that port aName sits on, in ms, and
// the file it was read from: Linux's usb-serial drivers that have one (FTDI)
// show it as aSysClassTtyDir/<tty>/device/latency_timer. False where there
// is none (other drivers, pseudo-terminals, Windows).
bool ReadSerialLatencyTimer(const std::string& aName, const std::string& aSysClassTtyDir, std::int32_t& aMs,
                            std::string& aPath);
