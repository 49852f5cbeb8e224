// The program's one link to the sensor line: a serial port at 8N1.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_command.h"

class TSerialPort;  // per-OS backend (serial_posix.cpp / serial_win32.cpp)

// One exchange: write the request, sleep DelayBeforeRead, size the response
// to 64, read the head up to the length byte, read the rest, size the
// response to the answer.
//
// Ports are named: "COMn" on Windows, a device path elsewhere
// ("/dev/ttyUSB0", "/dev/serial/by-id/...", a pseudo-terminal).
//
// Exchanges are serialised, and ClosePort waits for the exchange under way;
// after a close an exchange fails with crSerialError without touching the old
// handle. So the window's thread and the search worker may share it.
class TComPortDeviceTransport : public TCustomDeviceTransport {
public:
    static constexpr std::int32_t kDefaultDelayBeforeReadMs = 500;
    static constexpr std::int32_t kMinDelayBeforeReadMs = 100;
    static constexpr std::int32_t kInterByteGapMs = 50;
    static constexpr std::int32_t kWriteTimeoutMs = 10;
    static constexpr std::int32_t kResponseBufferSize = 64;

    TComPortDeviceTransport();
    ~TComPortDeviceTransport() override;

    // Opens the port by name with the total read timeout aTimeout (ms).
    // PortName/PortNum/BaudRate show what was asked even when it fails.
    bool OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aTimeout);
    // Opens port number n: "COMn" on Windows; elsewhere the n-th entry
    // (1-based) of GetComPortList.
    bool OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aTimeout);
    // Always true; closes once.
    bool ClosePort();
    // Changes only the total read timeout of the open port.
    bool SetReadTimeout(std::uint32_t aTimeout);
    // Appends the name of every serial port that can be opened now, in a
    // stable order.
    void GetComPortList(std::vector<std::string>& aItems) const;

    TCommandResult SendCommand(TCustomDeviceCommand& aCommand) override;

    std::int32_t DelayBeforeRead() const;
    // Values below 100 are stored as 100.
    void SetDelayBeforeRead(std::int32_t aValue);
    bool PortOpened() const;
    // The port's number: n of "COMn" on Windows; elsewhere the trailing
    // decimal number of the device name (ttyUSB3 -> 3), or 0.
    std::int32_t PortNum() const;
    const std::string& PortName() const;
    std::uint32_t BaudRate() const;

private:
    mutable std::mutex fLock;  // one exchange (or open/close) at a time
    std::unique_ptr<TSerialPort> fPort;
    std::int32_t fDelayBeforeRead = kDefaultDelayBeforeReadMs;
    bool fPortOpened = false;
    std::int32_t fPortNum = 0;
    std::string fPortName;
    std::uint32_t fBaudRate = 0;
};
