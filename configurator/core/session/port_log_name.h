// How the log names a serial port, for the window: Windows numbers its
// ports ("COMn"), so the window opens port n and names it "COMn"; elsewhere
// a port is a device path (a pseudo-terminal, /dev/serial/by-id/...), named
// as it was opened. tarvel-cli names a port as the transport does.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
inline constexpr bool kPortsByNumber = true;
#else
inline constexpr bool kPortsByNumber = false;
#endif

// Length of "COM" in front of a port number.
inline constexpr int kComPrefixLength = 3;

// aPortNum and aPortName as an opening reported them (TPortOpenResult).
inline std::string PortLogName(std::int32_t aPortNum, const std::string& aPortName) {
    return kPortsByNumber ? "COM" + std::to_string(aPortNum) : aPortName;
}
