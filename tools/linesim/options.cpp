#include "options.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace linesim {

namespace {

constexpr std::uint32_t kMaxBaudRate = 4'000'000;

[[noreturn]] void Fail(std::string_view aWhat, std::string_view aText) {
    throw std::invalid_argument(std::string(aWhat) + ": \"" + std::string(aText) + "\"");
}

std::vector<std::string_view> Split(std::string_view aText, char aSeparator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = aText.find(aSeparator);
        parts.push_back(aText.substr(0, at));
        if (at == std::string_view::npos) return parts;
        aText.remove_prefix(at + 1);
    }
}

// Decimal, or hexadecimal after 0x.
std::uint32_t Number(std::string_view aText, std::uint32_t aMax, std::string_view aWhat) {
    int base = 10;
    std::string_view digits = aText;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > aMax) {
        Fail(aWhat, aText);
    }
    return value;
}

TSensorFamily Family(std::string_view aText) {
    const auto family = FamilyFromName(aText);
    if (!family) Fail("unknown sensor family (rt40 or zlt)", aText);
    return *family;
}

std::uint8_t Address(std::string_view aText) {
    return static_cast<std::uint8_t>(Number(aText, 255, "address must be 0 to 255"));
}

// Milliseconds with up to three decimals ("5", "0.5", "2.125"), 0 to 10000.
std::chrono::microseconds Turnaround(std::string_view aText) {
    constexpr std::string_view kWhat = "turnaround must be 0 to 10000 ms (up to three decimals)";
    const std::size_t point = aText.find('.');
    const std::string_view whole = aText.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : aText.substr(point + 1);
    if (whole.empty() || (point != std::string_view::npos && (fraction.empty() || fraction.size() > 3))) {
        Fail(kWhat, aText);
    }
    const auto digits = [&](std::string_view aDigits) {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(aDigits.data(), aDigits.data() + aDigits.size(), value);
        if (error != std::errc() || end != aDigits.data() + aDigits.size()) Fail(kWhat, aText);
        return value;
    };
    const std::uint32_t ms = digits(whole);
    if (ms > 10000) Fail(kWhat, aText);
    std::uint32_t micros = 0;
    if (!fraction.empty()) {
        micros = digits(fraction);
        for (std::size_t places = fraction.size(); places < 3; ++places) micros *= 10;
    }
    if (ms == 10000 && micros > 0) Fail(kWhat, aText);
    return std::chrono::microseconds(std::int64_t{ms} * 1000 + micros);
}

// A decimal number from aMin to aMax ("12", "-0.25", "+3.5").
double Decimal(std::string_view aText, double aMin, double aMax, std::string_view aWhat) {
    std::string_view digits = aText;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) Fail(aWhat, aText);
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    // Written so that a NaN fails it too.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        !(value >= aMin && value <= aMax)) {
        Fail(aWhat, aText);
    }
    return value;
}

}  // namespace

TSensorConfig ParseSensorOption(std::string_view aText) {
    constexpr std::string_view kForm = "expected FAMILY:ADDRESS[@SPEED][+TURNAROUNDms]";
    std::string_view sensor = aText;
    std::optional<std::chrono::microseconds> turnaround;
    if (const std::size_t plus = aText.find('+'); plus != std::string_view::npos) {
        std::string_view time = aText.substr(plus + 1);
        if (!time.ends_with("ms")) Fail(kForm, aText);
        time.remove_suffix(2);
        turnaround = Turnaround(time);
        sensor = aText.substr(0, plus);
    }
    const std::vector<std::string_view> parts = Split(sensor, ':');
    if (parts.size() != 2) Fail(kForm, aText);
    TSensorConfig config;
    config.fFamily = Family(parts[0]);
    const std::vector<std::string_view> addressAndSpeed = Split(parts[1], '@');
    if (addressAndSpeed.size() > 2) Fail(kForm, aText);
    config.fAddress = Address(addressAndSpeed[0]);
    if (addressAndSpeed.size() == 2) {
        config.fBaudRate = Number(addressAndSpeed[1], kMaxBaudRate, "speed must be 1 to 4000000 bit/s");
        if (config.fBaudRate == 0) Fail("speed must be 1 to 4000000 bit/s", addressAndSpeed[1]);
    }
    if (turnaround) config.fTurnaround = *turnaround;
    return config;
}

TSensorFault ParseFaultOption(std::string_view aText) {
    const std::vector<std::string_view> parts = Split(aText, ':');
    if (parts.size() < 3 || parts.size() > 5) {
        Fail("expected FAMILY:ADDRESS:KIND[=COMMAND][:VALUE[:VALUE2]]", aText);
    }
    TSensorFault result;
    result.fFamily = Family(parts[0]);
    result.fAddress = Address(parts[1]);
    const std::vector<std::string_view> kindAndCommand = Split(parts[2], '=');
    if (kindAndCommand.size() > 2) Fail("expected KIND[=COMMAND]", parts[2]);
    const auto kind = FaultKindFromName(kindAndCommand[0]);
    if (!kind) {
        Fail("unknown fault (silent, delay, late, bad-checksum, cut, split, stray)", kindAndCommand[0]);
    }
    result.fFault.fKind = *kind;
    if (kindAndCommand.size() == 2) {
        const auto command = CommandFromName(kindAndCommand[1]);
        if (!command || *command == scUnknown) Fail("unknown command", kindAndCommand[1]);
        result.fFault.fCommand = *command;
    }
    constexpr std::uint32_t kMaxValue = 600'000;
    if (parts.size() > 3) result.fFault.fValue = int(Number(parts[3], kMaxValue, "bad fault value"));
    if (parts.size() > 4) result.fFault.fValue2 = int(Number(parts[4], kMaxValue, "bad fault value"));
    return result;
}

TProgramOptions ParseCommandLine(std::span<const std::string_view> aArgs) {
    TProgramOptions options;
    // --turnaround sets it for the sensors that do not give their own,
    // wherever it stands.
    std::optional<std::chrono::microseconds> turnaround;
    std::vector<bool> ownTurnaround;
    for (std::size_t i = 0; i < aArgs.size(); ++i) {
        std::string_view name = aArgs[i];
        std::string_view value;
        bool hasValue = false;
        if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        const auto next = [&]() -> std::string_view {
            if (hasValue) return value;
            if (i + 1 >= aArgs.size()) Fail("missing value after", name);
            return aArgs[++i];
        };
        if (name == "--sensor") {
            const std::string_view text = next();
            options.fSensors.push_back(ParseSensorOption(text));
            ownTurnaround.push_back(text.find('+') != std::string_view::npos);
        } else if (name == "--turnaround") {
            turnaround = Turnaround(next());
        } else if (name == "--fault") {
            options.fFaults.push_back(ParseFaultOption(next()));
        } else if (name == "--device") {
            options.fLine.fDevicePath = std::string(next());
        } else if (name == "--baud") {
            options.fLine.fDeviceBaudRate = Number(next(), kMaxBaudRate, "bad speed");
        } else if (name == "--link") {
            options.fLine.fLinkPath = std::string(next());
        } else if (name == "--control") {
            options.fControl = true;
        } else if (name == "--verbose" || name == "-v") {
            options.fVerbose = true;
        } else if (name == "--help" || name == "-h") {
            options.fHelp = true;
        } else if (name == "--version") {
            options.fVersion = true;
        } else {
            Fail("unknown option", aArgs[i]);
        }
    }
    if (options.fLine.fDeviceBaudRate && options.fLine.fDevicePath.empty()) {
        Fail("--baud applies to --device only", "--baud");
    }
    if (options.fSensors.empty() && !options.fHelp && !options.fVersion) Fail("no sensor given", "--sensor");
    for (std::size_t i = 0; turnaround && i < options.fSensors.size(); ++i) {
        if (!ownTurnaround[i]) options.fSensors[i].fTurnaround = *turnaround;
    }
    return options;
}

TSensorValueSetting ParseValueSetting(std::string_view aText) {
    constexpr std::string_view kForm = "expected FAMILY:ADDRESS FIELD=VALUE... (angle-x, angle-y, temp1, temp2)";
    std::vector<std::string_view> words;
    for (std::string_view word : Split(aText, ' ')) {
        if (!word.empty()) words.push_back(word);
    }
    if (words.size() < 2) Fail(kForm, aText);
    const std::vector<std::string_view> sensor = Split(words[0], ':');
    if (sensor.size() != 2) Fail(kForm, aText);
    TSensorValueSetting result;
    result.fFamily = Family(sensor[0]);
    result.fAddress = Address(sensor[1]);
    TValueChange& change = result.fChange;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::vector<std::string_view> field = Split(words[i], '=');
        if (field.size() != 2) Fail("expected FIELD=VALUE", words[i]);
        std::optional<double>* target = nullptr;
        bool angle = true;
        if (field[0] == "angle-x") {
            target = &change.fAngleX;
        } else if (field[0] == "angle-y") {
            target = &change.fAngleY;
        } else if (field[0] == "temp1") {
            target = &change.fTempX;
            angle = false;
        } else if (field[0] == "temp2") {
            target = &change.fTempY;
            angle = false;
        } else {
            Fail("unknown field (angle-x, angle-y, temp1, temp2)", field[0]);
        }
        if (target->has_value()) Fail("field given twice", field[0]);
        *target = angle ? Decimal(field[1], -90.0, 90.0, "angle must be -90 to 90 degrees")
                        : Decimal(field[1], -40.0, 125.0, "temperature must be -40 to 125 degrees Celsius");
    }
    return result;
}

void SetSensorValues(TLineSim& aLine, const TSensorValueSetting& aSetting) {
    bool found = false;
    for (std::size_t i = 0; i < aLine.SensorCount(); ++i) {
        const TSensorState sensor = aLine.Sensor(i);
        if (sensor.fFamily == aSetting.fFamily && sensor.fWorking.fAddress == aSetting.fAddress) {
            aLine.SetValues(i, aSetting.fChange);
            found = true;
        }
    }
    if (!found) {
        throw std::invalid_argument("no sensor at " + std::string(FamilyName(aSetting.fFamily)) + ":" +
                                    std::to_string(aSetting.fAddress));
    }
}

void AddSensorFault(TLineSim& aLine, const TSensorFault& aFault) {
    bool found = false;
    for (std::size_t i = 0; i < aLine.SensorCount(); ++i) {
        const TSensorState sensor = aLine.Sensor(i);
        if (sensor.fFamily == aFault.fFamily && sensor.fWorking.fAddress == aFault.fAddress) {
            aLine.AddFault(i, aFault.fFault);
            found = true;
        }
    }
    if (!found) {
        throw std::invalid_argument("the fault names no sensor: " + std::string(FamilyName(aFault.fFamily)) + ":" +
                                    std::to_string(aFault.fAddress));
    }
}

std::string ApplyControl(TLineSim& aLine, std::string_view aCommand) {
    while (!aCommand.empty() && (aCommand.back() == '\r' || aCommand.back() == ' ')) aCommand.remove_suffix(1);
    try {
        if (aCommand == "clear") {
            aLine.ClearFaults();
            return "ok";
        }
        if (aCommand.starts_with("fault ")) {
            AddSensorFault(aLine, ParseFaultOption(aCommand.substr(6)));
            return "ok";
        }
        if (aCommand.starts_with("set ")) {
            SetSensorValues(aLine, ParseValueSetting(aCommand.substr(4)));
            return "ok";
        }
        Fail("unknown command (fault FAMILY:ADDRESS:KIND..., clear, set FAMILY:ADDRESS FIELD=VALUE...)", aCommand);
    } catch (const std::invalid_argument& e) {
        return std::string("error: ") + e.what();
    }
}

std::string_view Usage() {
    return R"(Usage: tarvel-linesim --sensor FAMILY:ADDRESS[@SPEED] ... [options]

A simulated RS-485 line of inclinometers. Prints the path a client opens
(a new pseudo-terminal), then serves requests until SIGINT or SIGTERM.

  --sensor FAMILY:ADDRESS[@SPEED][+TURNAROUNDms]
        a sensor on the line: FAMILY rt40 or zlt, ADDRESS 0..255 (decimal or
        0x..), SPEED its line speed in bit/s (default 9600), TURNAROUND the
        ms from the end of a request to the start of its answer (default 3;
        up to three decimals, e.g. +0.5ms); repeatable
  --turnaround MS  the turnaround of every sensor that gives none
  --fault FAMILY:ADDRESS:KIND[=COMMAND][:VALUE[:VALUE2]]
        damage the answers of the sensor(s) at that address, for COMMAND only
        or for every command; repeatable. KIND and VALUE:
          silent              the request never reaches the sensor
          delay[:MS]          the answer starts MS late (100)
          late[:MS]           the same, past a reader's timeout (2000)
          bad-checksum        the checksum byte is one too high
          cut[:N]             only the first N bytes are sent (half)
          split[:MS[:N]]      a gap of MS (80) after every N bytes (half)
          stray[:N]           N stray bytes before the answer (3)
        COMMAND: address, set-address, set-speed, angle-x, angle-y,
          set-zero-mode, zero-mode, set-filter, temperature, save, factory
  --control        read commands from standard input while the line runs,
        one a line, each answered on standard output by "ok" or "error: ...":
          fault FAMILY:ADDRESS:KIND[=COMMAND][:VALUE[:VALUE2]]   as --fault
          clear                                                  every fault off
          set FAMILY:ADDRESS FIELD=VALUE...
                tilt or warm the sensor(s) at that address: FIELD angle-x or
                angle-y (degrees, -90 to 90), temp1 or temp2 (degrees Celsius,
                -40 to 125; the second family reports temp1 only), e.g.
                "set zlt:17 angle-x=12.5 temp1=40". The sensor drifts on
                around the new values; fields not given stay as they were
  --link PATH      also make PATH a symbolic link to the client's path
  --device PATH    serve this serial device instead of a pseudo-terminal
  --baud SPEED     with --device: set the device to SPEED bit/s
  -v, --verbose    trace requests and answers on standard error
  -h, --help       this text

Example:
  tarvel-linesim --sensor rt40:1 --sensor zlt:17@19200+0.5ms --fault zlt:17:silent=angle-y
)";
}

}  // namespace linesim
