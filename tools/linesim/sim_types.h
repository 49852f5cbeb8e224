// Value types shared by the simulated line's parts and its public API.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace linesim {

using TBytes = std::vector<std::uint8_t>;

// The two sensor families the line can carry.
enum TSensorFamily : std::uint8_t {
    sfRT40 = 0,  // start byte 77/68, length, address, command, data, 8-bit sum
    sfZLT = 1,   // A1, destination, length, source, marker, 16-bit code, data, 8-bit sum
};

// What a request asks, independent of the family's own code. Faults and the
// request counters are keyed by it.
enum TSimCommand : std::uint8_t {
    scGetAddress = 0,
    scSetAddress,
    scSetBaudRate,
    scGetAngleX,
    scGetAngleY,
    scSetZeroMode,        // first family only
    scGetZeroMode,        // first family only
    scSetFilterConstant,  // second family only
    scGetTemperature,
    scSaveSettings,     // first family only
    scFactorySettings,  // first family only
    scUnknown,          // a well-formed frame with a code the family does not know
};
inline constexpr std::size_t kSimCommandCount = scUnknown + 1;

// Names used on the command line and in traces: "rt40", "zlt"; "address",
// "set-address", "set-speed", "angle-x", "angle-y", "set-zero-mode",
// "zero-mode", "set-filter", "temperature", "save", "factory", "unknown".
std::string_view FamilyName(TSensorFamily aFamily);
std::string_view CommandName(TSimCommand aCommand);
std::optional<TSensorFamily> FamilyFromName(std::string_view aName);
std::optional<TSimCommand> CommandFromName(std::string_view aName);

// One request frame taken off the line.
struct TRequest {
    TSensorFamily fFamily = sfRT40;
    std::uint8_t fAddress = 0;  // destination; 0 reaches every sensor of the family
    TSimCommand fCommand = scUnknown;
    std::uint16_t fCode = 0;      // the family's command code as sent
    std::uint8_t fStartByte = 0;  // first family: 77 or 68; second family: A1
    std::uint8_t fSource = 0;     // second family: the asker's address (AF); unused otherwise
    TBytes fData{};               // data bytes between the code and the checksum
    TBytes fFrame{};              // the whole frame as received
};

// What a sensor measures. The second family reports one temperature: fTempX.
struct TSensorValues {
    double fAngleX = 0.0;  // degrees
    double fAngleY = 0.0;  // degrees
    double fTempX = 0.0;   // degrees Celsius
    double fTempY = 0.0;   // degrees Celsius
};

// New values for what a sensor measures; an empty field stays as it is.
struct TValueChange {
    std::optional<double> fAngleX{};  // degrees
    std::optional<double> fAngleY{};  // degrees
    std::optional<double> fTempX{};   // degrees Celsius
    std::optional<double> fTempY{};   // degrees Celsius

    bool operator==(const TValueChange&) const = default;
};

enum TSimZeroMode : std::uint8_t {
    zmAbsolute = 0,
    zmRelative = 1,  // angles are reported against the position held when it was set
};

// The settings a sensor works with, and (separately) the ones it has stored.
struct TSensorSettings {
    std::uint8_t fAddress = 1;
    std::uint32_t fBaudRate = 9600;
    TSimZeroMode fZeroMode = zmAbsolute;
    double fZeroX = 0.0;  // reference angles of the relative zero mode
    double fZeroY = 0.0;
    std::uint8_t fFilterConstant = 10;

    bool operator==(const TSensorSettings&) const = default;
};

// How long a sensor takes from the end of a request to the first bit of its
// answer, unless its configuration says otherwise: a few milliseconds, as a
// real sensor's processor needs.
inline constexpr std::chrono::microseconds kDefaultTurnaround{3000};

// A sensor to put on the line.
struct TSensorConfig {
    TSensorFamily fFamily = sfRT40;
    std::uint8_t fAddress = 1;       // stored address at power-up
    std::uint32_t fBaudRate = 9600;  // stored line speed at power-up
    // Picks the slow drift of angles and temperature; by default it is made
    // from the family and the address, so a given line always drifts alike.
    std::optional<std::uint32_t> fDriftKey{};
    // From the end of a request on the wire to the start of the answer.
    std::chrono::microseconds fTurnaround{kDefaultTurnaround};
};

// Damage done to a sensor's answers, or to the requests that reach it.
enum TFaultKind : std::uint8_t {
    fkSilent = 0,   // the request never reaches the sensor: no action, no answer
    fkDelay,        // the answer starts fValue ms late (default 100)
    fkLate,         // the same, meant to outlast the reader: default 2000 ms
    fkBadChecksum,  // the checksum byte is one too high
    fkCut,          // only the first fValue bytes are sent (default: half)
    fkSplit,        // a gap of fValue ms (default 80) after every fValue2 bytes (default: half)
    fkStray,        // fValue stray bytes (default 3) go out right before the answer
};
inline constexpr std::size_t kFaultKindCount = fkStray + 1;

// Names used on the command line: "silent", "delay", "late", "bad-checksum",
// "cut", "split", "stray".
std::string_view FaultKindName(TFaultKind aKind);
std::optional<TFaultKind> FaultKindFromName(std::string_view aName);

struct TFault {
    TFaultKind fKind = fkSilent;
    std::optional<TSimCommand> fCommand{};  // none: every command
    int fValue = -1;                        // negative: the kind's default
    int fValue2 = -1;                       // negative: the kind's default
    int fTimes = -1;                        // how many answers it hits; negative: until cleared
    int fAfter = 0;                         // how many of its requests it lets by before it hits

    bool Matches(TSimCommand aCommand) const { return !fCommand || *fCommand == aCommand; }
};

// Per-command counts of a sensor.
using TCommandCounts = std::array<std::uint64_t, kSimCommandCount>;

// A snapshot of one simulated sensor.
struct TSensorState {
    TSensorFamily fFamily = sfRT40;
    TSensorSettings fWorking{};  // what it answers with now
    TSensorSettings fStored{};   // what it comes back with after a power cycle
    TSensorValues fValues{};     // measured now (before the zero mode is applied)
    bool fFrozen = false;
    TCommandCounts fHeard{};     // requests it understood (its address or 0, its speed)
    TCommandCounts fAnswered{};  // of those, the ones it put an answer on the line for
    std::vector<TFault> fFaults{};
    std::chrono::microseconds fTurnaround{};
};

// One request frame seen on the line.
struct TRequestRecord {
    std::chrono::steady_clock::time_point fTime{};
    TRequest fRequest{};
    std::uint32_t fLineBaudRate = 0;         // the client's speed when it arrived
    std::vector<std::size_t> fHeardBy{};     // sensor indices that understood it
    std::vector<std::size_t> fAnsweredBy{};  // sensor indices that answered it
};

}  // namespace linesim
