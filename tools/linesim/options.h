// The command line of tarvel-linesim, and the text forms of sensors and
// faults (also handy for tests that describe a line in strings).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linesim.h"
#include "sim_types.h"

namespace linesim {

// A fault for the sensors that have a given address when the line starts.
struct TSensorFault {
    TSensorFamily fFamily = sfRT40;
    std::uint8_t fAddress = 0;
    TFault fFault{};
};

// New values for the sensors that have a given address while the line runs.
struct TSensorValueSetting {
    TSensorFamily fFamily = sfRT40;
    std::uint8_t fAddress = 0;
    TValueChange fChange{};
};

struct TProgramOptions {
    std::vector<TSensorConfig> fSensors{};
    std::vector<TSensorFault> fFaults{};
    TLineOptions fLine{};
    // Take faults from standard input while the line runs (ApplyControl).
    bool fControl = false;
    bool fVerbose = false;
    bool fHelp = false;
    bool fVersion = false;
};

// FAMILY:ADDRESS[@SPEED][+TURNAROUNDms], e.g. "rt40:1", "zlt:0x11@19200",
// "rt40:2@115200+5ms" (answers 5 ms after a request). Address and speed are
// decimal or 0x-hexadecimal; the turnaround is milliseconds with up to three
// decimals. Throws std::invalid_argument.
TSensorConfig ParseSensorOption(std::string_view aText);

// FAMILY:ADDRESS:KIND[=COMMAND][:VALUE[:VALUE2]], e.g. "zlt:12:silent=angle-y",
// "rt40:1:delay=angle-x:300", "rt40:1:split:30:1" (every command). Throws
// std::invalid_argument.
TSensorFault ParseFaultOption(std::string_view aText);

// "FAMILY:ADDRESS FIELD=VALUE...", each field at most once, at least one:
// angle-x and angle-y in degrees (-90 to 90), temp1 and temp2 in degrees
// Celsius (-40 to 125), decimals with a point, e.g.
// "zlt:17 angle-x=12.5 temp1=40". Throws std::invalid_argument.
TSensorValueSetting ParseValueSetting(std::string_view aText);

// Gives the new values to every sensor that has its family and address now.
// Throws std::invalid_argument when there is none.
void SetSensorValues(TLineSim& aLine, const TSensorValueSetting& aSetting);

// Puts aFault on every sensor that has its family and address now.
// Throws std::invalid_argument when there is none.
void AddSensorFault(TLineSim& aLine, const TSensorFault& aFault);

// One line of the control channel (--control), applied to the running line:
//   fault FAMILY:ADDRESS:KIND[=COMMAND][:VALUE[:VALUE2]]   as --fault
//   clear                                                  every fault off
//   set FAMILY:ADDRESS FIELD=VALUE...                      as ParseValueSetting
// The answer to print: "ok", or "error: " and why (the line is left as it was).
std::string ApplyControl(TLineSim& aLine, std::string_view aCommand);

// The arguments after the program name. Throws std::invalid_argument.
TProgramOptions ParseCommandLine(std::span<const std::string_view> aArgs);

std::string_view Usage();

}  // namespace linesim
