#include "line_format.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "line_messages.h"

namespace {

// Decimals of the exact expansion of any double (the smallest subnormal
// needs them all).
constexpr int kExactDecimals = 1074;

std::string NonFiniteText(double aValue) {
    if (std::isnan(aValue)) return "NAN";
    return aValue < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FormatLine(std::string_view aFormat, std::span<const TLineArg> aArgs, std::string_view aDecimalPoint) {
    const auto bad = [aFormat]() {
        return TLineFormatError("the format \"" + std::string(aFormat) + "\" does not fit its arguments");
    };
    std::string result;
    auto arg = aArgs.begin();
    for (std::size_t i = 0; i < aFormat.size(); ++i) {
        const char c = aFormat[i];
        if (c != '%') {
            result += c;
            continue;
        }
        if (++i == aFormat.size()) throw bad();
        const char directive = aFormat[i];
        if (directive == '%') {
            result += '%';
            continue;
        }
        if (arg == aArgs.end()) throw bad();
        const auto& value = (arg++)->Value();
        if (directive == 'd' && std::holds_alternative<long long>(value)) {
            result += std::to_string(std::get<long long>(value));
        } else if (directive == 's' && std::holds_alternative<std::string>(value)) {
            result += std::get<std::string>(value);
        } else if (directive == 'f' && std::holds_alternative<double>(value)) {
            std::string number = TwoDecimals(std::get<double>(value));
            if (const std::size_t point = number.find('.'); point != std::string::npos)
                number.replace(point, 1, aDecimalPoint);
            result += number;
        } else {
            throw bad();
        }
    }
    if (arg != aArgs.end()) throw bad();
    return result;
}

std::string TwoDecimals(double aValue) {
    if (!std::isfinite(aValue)) return NonFiniteText(aValue);
    // The exact decimal expansion: the third decimal alone then decides, since
    // a half away from zero rounds up at 5 whatever follows it.
    std::string buffer(kExactDecimals + 400, '\0');  // 309 digits at most before the point
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(aValue),
                                       std::chars_format::fixed, kExactDecimals);
    const std::string_view exact(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t point = exact.find('.');
    std::string digits(exact.substr(0, point));
    digits.append(exact.substr(point + 1, 2));
    if (exact[point + 3] >= '5') {
        std::size_t at = digits.size();
        while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
        if (at == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[at - 1];
    }
    digits.insert(digits.size() - 2, 1, '.');
    return std::signbit(aValue) ? "-" + digits : digits;
}

const char* ResultText(TCommandResult aResult) {
    return CommandResultText[IsKnownCommandResult(aResult) ? aResult : crInternalError];
}

const char* ResultText(TCommandResult aResult, TUiLanguage aLanguage) {
    // By ordinal, as CommandResultText.
    static constexpr const char* kEnglish[kCommandResultCount] = {
        "OK.",
        "The command is not implemented.",
        "Internal error.",
        "Wrong parameter value.",
        "No answer from the device.",
        "Serial port error.",
        "Wrong answer from the device.",
        "The device did not carry out the command.",
    };
    if (aLanguage == TUiLanguage::ru) return ResultText(aResult);
    return kEnglish[IsKnownCommandResult(aResult) ? aResult : crInternalError];
}

const char* LineText(const char* aRussian, TUiLanguage aLanguage) {
    if (aLanguage == TUiLanguage::ru) return aRussian;
    static const auto* const english = [] {
        auto* texts = new std::unordered_map<std::string_view, const char*>;
        for (const auto table : line_messages::kEnglishTables)
            for (const auto& text : table) texts->emplace(text.fRu, text.fEn);
        return texts;
    }();
    const auto found = english->find(aRussian);
    return found == english->end() ? aRussian : found->second;
}
