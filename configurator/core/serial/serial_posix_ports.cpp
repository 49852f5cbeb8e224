#include "serial_posix_ports.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "serial_port.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kClassicPortPrefix = "/dev/ttyS";  // COMn <-> ttyS(n-1)

// Splits "ttyUSB12" into "ttyUSB" and 12; a name without a trailing number
// gets -1 and sorts before its numbered relatives.
std::pair<std::string, std::int64_t> SplitTrailingNumber(const std::string& aName) {
    std::size_t digits = aName.size();
    while (digits > 0 && aName[digits - 1] >= '0' && aName[digits - 1] <= '9') --digits;
    std::int64_t number = -1;
    // Up to 18 digits fit; longer numbers are no kernel name and sort as text.
    if (digits < aName.size() && aName.size() - digits <= 18) {
        number = 0;
        for (std::size_t i = digits; i < aName.size(); ++i) number = number * 10 + (aName[i] - '0');
        return {aName.substr(0, digits), number};
    }
    return {aName, number};
}

// A serial_core UART without a chip behind it reports type 0 (PORT_UNKNOWN).
bool IsEmptyUartSlot(const fs::path& aSysEntry) {
    std::ifstream type(aSysEntry / "type");
    int value = -1;
    return type >> value && value == 0;
}

// The decimal number of a whole string of digits without leading zeros
// (at most 9 digits), or -1.
std::int32_t PlainDecimal(const std::string& aText) {
    if (aText.empty() || aText.size() > 9 || (aText.size() > 1 && aText[0] == '0')) return -1;
    std::int32_t value = 0;
    for (char c : aText) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "COM3", "com3" -> 3; anything else -> -1.
std::int32_t ClassicPortNumber(const std::string& aName) {
    if (aName.size() < 4) return -1;
    for (std::size_t i = 0; i < 3; ++i)
        if ((aName[i] | 0x20) != "com"[i]) return -1;
    return PlainDecimal(aName.substr(3));
}

}  // namespace

bool SerialPortNameLess(const std::string& aLeft, const std::string& aRight) {
    auto left = SplitTrailingNumber(aLeft);
    auto right = SplitTrailingNumber(aRight);
    if (left != right) return left < right;
    return aLeft < aRight;
}

std::vector<std::string> ListSerialPortCandidates(const std::string& aDevDir, const std::string& aSysClassTtyDir) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(aSysClassTtyDir, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path();
        std::error_code ignored;
        // Virtual terminals, the console and pseudo-terminals have no device.
        if (!fs::exists(entry / "device", ignored)) continue;
        if (IsEmptyUartSlot(entry)) continue;
        const std::string name = entry.filename().string();
        if (!fs::exists(fs::path(aDevDir) / name, ignored)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), SerialPortNameLess);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back((fs::path(aDevDir) / name).string());
    return paths;
}

bool ReadSerialLatencyTimer(const std::string& aName, const std::string& aSysClassTtyDir, std::int32_t& aMs,
                            std::string& aPath) {
    // A /dev/serial/by-id/... name is a link to the tty itself.
    std::error_code error;
    fs::path device = fs::canonical(aName, error);
    if (error) device = aName;
    // The tty's "device" is the usb-serial port, where the FTDI driver keeps
    // the attribute.
    const fs::path file = fs::path(aSysClassTtyDir) / device.filename() / "device" / "latency_timer";
    std::ifstream in(file);
    std::int32_t value = 0;
    if (!(in >> value) || value < 0) return false;
    aMs = value;
    aPath = file.string();
    return true;
}

std::string CanonicalSerialPortName(const std::string& aName) {
    if (aName.empty() || aName.find('/') != std::string::npos) return aName;
    const std::int32_t classic = ClassicPortNumber(aName);
    if (classic >= 1) return SerialPortNameFromNumber(classic);
    return std::string(kSerialDevDir) + "/" + aName;
}

std::string SerialPortNameFromNumber(std::int32_t aNumber) {
    if (aNumber < 1) return {};
    return kClassicPortPrefix + std::to_string(aNumber - 1);
}

std::int32_t SerialPortNumberFromName(const std::string& aName) {
    const std::string prefix = kClassicPortPrefix;
    if (aName.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::int32_t index = PlainDecimal(aName.substr(prefix.size()));
    return index >= 0 ? index + 1 : 0;
}

std::string SerialByIdLink(const std::string& aPath, const std::string& aByIdDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(aByIdDir, error);
    if (error) return {};
    const fs::path device = fs::canonical(aPath, error);
    if (error) return {};
    if (fs::path(aPath).parent_path() == fs::path(aByIdDir)) return aPath;
    // The links sorted by name: the same answer every time when two lead to
    // one device.
    std::vector<fs::path> links;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        links.push_back(it->path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        const fs::path target = fs::canonical(link, error);
        if (!error && target == device) return (fs::path(aByIdDir) / link.filename()).string();
    }
    return {};
}

namespace {

// The first line of aFile without its line break; "" when it cannot be read.
std::string FirstLine(const fs::path& aFile) {
    std::string line;
    std::ifstream in(aFile);
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

TSerialUsbStrings ReadSerialUsbStrings(const std::string& aPath, const std::string& aSysClassTtyDir) {
    std::error_code error;
    // The tty by its own name, or, for a link such as a by-id name, by the
    // name of the device it leads to.
    std::string tty = fs::path(aPath).filename().string();
    if (!fs::exists(fs::path(aSysClassTtyDir) / tty, error)) {
        const fs::path device = fs::canonical(aPath, error);
        if (error) return {};
        tty = device.filename().string();
    }
    fs::path folder = fs::canonical(fs::path(aSysClassTtyDir) / tty / "device", error);
    if (error) return {};
    // The tty's device is a USB interface (or the usb-serial port below it);
    // the strings belong to the USB device above. A few levels are enough.
    for (int level = 0; level < 4 && folder.has_relative_path(); ++level, folder = folder.parent_path()) {
        if (!fs::exists(folder / "idVendor", error)) continue;
        return {FirstLine(folder / "product"), FirstLine(folder / "manufacturer"), FirstLine(folder / "serial")};
    }
    return {};
}
