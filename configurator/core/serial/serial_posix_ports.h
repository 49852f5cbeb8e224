// Finding the serial ports of a POSIX system (used by serial_posix.cpp; the
// folders are parameters so that the filtering can be checked on a fake tree).
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kSerialDevDir = "/dev";
inline constexpr const char* kSerialSysClassTtyDir = "/sys/class/tty";
inline constexpr const char* kSerialByIdDir = "/dev/serial/by-id";

// The device paths of the serial ports that exist as hardware, in a stable
// order: aDevDir/<name> for every <name> in aSysClassTtyDir (Linux's
// /sys/class/tty) that belongs to a device (has a "device" link), is not a
// UART slot without a chip (a "type" of 0, PORT_UNKNOWN: the spare ttyS
// entries), and exists in aDevDir. Names sort by their letters, then by
// their number: ttyACM0, ttyS2, ttyS10, ttyUSB0.
std::vector<std::string> ListSerialPortCandidates(const std::string& aDevDir, const std::string& aSysClassTtyDir);

// The candidates above that can be opened now: a terminal that nobody holds
// (no flock on it, no TIOCEXCL against us). Listing opens and closes each
// candidate and takes nothing.
std::vector<std::string> ListOpenableSerialPorts(const std::string& aDevDir, const std::string& aSysClassTtyDir);

// Orders names as ListSerialPortCandidates does: by the text before the
// trailing number, then by the number.
bool SerialPortNameLess(const std::string& aLeft, const std::string& aRight);

// The link in aByIdDir (udev's /dev/serial/by-id) that leads to the same
// device as aPath, as aByIdDir/<link>; aPath itself when it lies in aByIdDir;
// "" when none does (a pseudo-terminal, a port without a USB serial number).
std::string SerialByIdLink(const std::string& aPath, const std::string& aByIdDir);

// The USB device's own words about the port aPath (a /dev path or a link to
// one): from aSysClassTtyDir/<tty>/device up through the parent folders to
// the first that is a USB device (has idVendor), its product, manufacturer
// and serial files. Empty fields for what it lacks, all of them for a port
// that sits on no USB device.
struct TSerialUsbStrings {
    std::string fProduct;
    std::string fManufacturer;
    std::string fSerialNumber;

    bool operator==(const TSerialUsbStrings&) const = default;
};
TSerialUsbStrings ReadSerialUsbStrings(const std::string& aPath, const std::string& aSysClassTtyDir);
