/*
 * Reads the tilt-alarm options of the read command one at a time, then checks them as a set.
 * TakeAlarmOption turns a value into a number and stores it in TAlarmOptions, refusing what is no
 * number or, for a run, too large. CheckAlarmOptions has to come after the last option, because
 * the hysteresis is judged against limits that may follow it on the command line. It passes
 * Setting() to CheckAlarmSetting and turns the fault it gets back into a message naming the
 * option. Each refusal is a TUsageError.
 */
#include "alarm_options.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "cli_options.h"

namespace {

// A name added here also needs a branch in TakeAlarmOption, which stores nothing for a name it
// does not know. The order decides which option is named when several are given without a limit.
constexpr std::string_view kAlarmOptions[] = {"--limit-x",   "--limit-y", "--hysteresis",
                                              "--reference", "--dwell",   "--no-answer"};

[[noreturn]] void Refuse(const std::string& aReason) { throw TUsageError(aReason, ccRead); }

std::string Quoted(std::string_view aText) { return std::string("'").append(aText).append("'"); }

// The shortest text that reads back as aValue: what the user wrote, less
// any zeros that changed nothing.
std::string DegreesText(double aValue) {
    char text[32];
    // to_chars writes no closing null, so the string's length comes from end. The shortest form of
    // a double takes at most 24 characters, which fits.
    const auto [end, error] = std::to_chars(text, text + sizeof text, aValue);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

// A decimal number with a point: an optional minus, digits, and optionally
// a point and digits ("-1.5", "0", "12.25"); none for anything else.
std::optional<double> Decimal(std::string_view aText) {
    // The minus is set aside for the check of the digits alone; from_chars below reads aText with
    // it.
    std::string_view rest = aText.starts_with('-') ? aText.substr(1) : aText;
    const std::size_t point = rest.find('.');
    const std::string_view whole = rest.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    const auto digits = [](std::string_view aPart) {
        return !aPart.empty() && aPart.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Checked before from_chars, which would also take "1e5", "inf" or "5.". In "1.2.3" the
    // fraction is "2.3", and its second point gets it refused.
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(aText.data(), aText.data() + aText.size(), value);
    // Digits alone can still make a number too large for a double; from_chars then reports an
    // error, so a value returned from here is finite.
    if (error != std::errc() || end != aText.data() + aText.size()) return std::nullopt;
    return value;
}

double Degrees(std::string_view aOption, std::string_view aText) {
    const std::optional<double> value = Decimal(aText);
    if (!value) Refuse(std::string(aOption) + ": " + Quoted(aText) + " is not a number of degrees (like 1.5)");
    return *value;
}

// "--dwell: 0 is out of range 1 ... 1000000", in the alarm's own bounds.
[[noreturn]] void RefuseRun(std::string_view aOption, std::string_view aValue) {
    Refuse(std::string(aOption) + ": " + std::string(aValue) + " is out of range " + std::to_string(kMinAlarmRun) +
           " ... " + std::to_string(kMaxAlarmRun));
}

// A run's whole number as written. The range is CheckAlarmSetting's, checked
// with the other options; a number past it is refused here already, before
// it could overflow an int.
int Run(std::string_view aOption, std::string_view aText) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(aText.data(), aText.data() + aText.size(), value);
    const bool digits = !aText.empty() && aText.find_first_not_of("0123456789") == std::string_view::npos;
    // Tested before the error, so that a number too long for 64 bits is told as out of range and
    // not as no number. It also refuses "-5", which from_chars takes. 0 passes here and is left to
    // CheckAlarmOptions.
    if (!digits) Refuse(std::string(aOption) + ": " + Quoted(aText) + " is not a whole number");
    if (error != std::errc() || end != aText.data() + aText.size() || value > kMaxAlarmRun) RefuseRun(aOption, aText);
    return static_cast<int>(value);
}

}  // namespace

TTiltAlarmSetting TAlarmOptions::Setting() const {
    TTiltAlarmSetting setting;
    setting.fX = {.fLimit = fLimitX, .fReference = fReferenceX, .fHysteresis = fHysteresis};
    setting.fY = {.fLimit = fLimitY, .fReference = fReferenceY, .fHysteresis = fHysteresis};
    setting.fDwell = fDwell;
    setting.fNoAnswerCycles = fNoAnswerCycles;
    return setting;
}

bool IsAlarmOption(std::string_view aName) {
    for (const std::string_view name : kAlarmOptions)
        if (name == aName) return true;
    return false;
}

void TakeAlarmOption(TAlarmOptions& aOptions, std::string_view aName, std::string_view aValue) {
    if (aName == "--limit-x") {
        aOptions.fLimitX = Degrees(aName, aValue);
    } else if (aName == "--limit-y") {
        aOptions.fLimitY = Degrees(aName, aValue);
    } else if (aName == "--hysteresis") {
        aOptions.fHysteresis = Degrees(aName, aValue);
    } else if (aName == "--reference") {
        const std::size_t comma = aValue.find(',');
        // Without a comma substr takes the whole text as X and Y stays empty, so "0.5" is refused;
        // so is "1,2,3", whose Y would be "2,3". Neither axis is stored until both have been read.
        const std::optional<double> x = Decimal(aValue.substr(0, comma));
        const std::optional<double> y =
            comma == std::string_view::npos ? std::nullopt : Decimal(aValue.substr(comma + 1));
        if (!x || !y) Refuse("--reference: " + Quoted(aValue) + " is not X,Y in degrees (like 0.5,-1.25)");
        aOptions.fReferenceX = *x;
        aOptions.fReferenceY = *y;
    } else if (aName == "--dwell") {
        aOptions.fDwell = Run(aName, aValue);
    } else if (aName == "--no-answer") {
        aOptions.fNoAnswerCycles = Run(aName, aValue);
    }
}

void CheckAlarmOptions(const TAlarmOptions& aOptions, const std::function<bool(std::string_view)>& aGiven) {
    if (!aOptions.Enabled()) {
        // Without a limit nothing is watched: the others would be ignored.
        for (const std::string_view name : kAlarmOptions)
            if (aGiven(name)) Refuse(std::string(name) + " needs --limit-x or --limit-y");
        return;
    }
    const auto below = [](std::string_view aOption, double aValue) {
        Refuse(std::string(aOption) + ": " + DegreesText(aValue) + " is below 0");
    };
    // One fault stands for two causes, told apart by the sign: -1 gives "-1 is below 0", while 2
    // with --limit-x 1.5 gives "2 is not below --limit-x 1.5".
    const auto hysteresis = [&](std::string_view aLimitOption, const std::optional<double>& aLimit) {
        const double value = aOptions.fHysteresis.value_or(0.0);
        if (value < 0.0) below("--hysteresis", value);
        Refuse("--hysteresis: " + DegreesText(value) + " is not below " + std::string(aLimitOption) + " " +
               DegreesText(aLimit.value_or(0.0)));
    };
    const auto range = [](std::string_view aOption, int aValue) { RefuseRun(aOption, std::to_string(aValue)); };
    // Each case but asfNone ends in a throw. The refusal after the switch is for a code that no
    // case names.
    switch (CheckAlarmSetting(aOptions.Setting())) {
    case asfNone: return;
    case asfXLimit: below("--limit-x", aOptions.fLimitX.value_or(0.0)); break;
    case asfYLimit: below("--limit-y", aOptions.fLimitY.value_or(0.0)); break;
    case asfXHysteresis: hysteresis("--limit-x", aOptions.fLimitX); break;
    case asfYHysteresis: hysteresis("--limit-y", aOptions.fLimitY); break;
    case asfDwell: range("--dwell", aOptions.fDwell); break;
    case asfNoAnswerCycles: range("--no-answer", aOptions.fNoAnswerCycles); break;
    // Decimal() takes finite numbers alone.
    case asfXReference:
    case asfYReference: Refuse("--reference: not a finite angle"); break;
    }
    Refuse("the alarm's setting cannot be used");
}
