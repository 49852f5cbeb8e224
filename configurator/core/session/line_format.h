// The one filler of the log's formats (line_messages.h), for the window and
// tarvel-cli alike: %d an integer, %s a text, %f a number with two decimals.
// Plain C++; the decimal separator is the caller's (the window takes the
// user's, tarvel-cli a dot).
#pragma once

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "command_result.h"
#include "ui_language.h"

// One argument of a log line: an integer (%d), a text (%s) or a number (%f).
class TLineArg {
public:
    TLineArg(int aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(unsigned aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(long aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(unsigned long aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(long long aValue) : fValue(aValue) {}
    TLineArg(unsigned char aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(double aValue) : fValue(aValue) {}
    TLineArg(const char* aUtf8) : fValue(std::string(aUtf8)) {}
    TLineArg(std::string aUtf8) : fValue(std::move(aUtf8)) {}

    const std::variant<long long, double, std::string>& Value() const { return fValue; }

private:
    std::variant<long long, double, std::string> fValue;
};

// A format whose directives do not match its arguments: a fault of the caller.
class TLineFormatError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Fills aArgs, in order, into a format of line_messages.h: %d an integer in
// decimal, %s a text as it is, %f a number with two decimals (TwoDecimals)
// and aDecimalPoint for its point, %% a percent sign.
std::string FormatLine(std::string_view aFormat, std::span<const TLineArg> aArgs, std::string_view aDecimalPoint = ".");
inline std::string FormatLine(std::string_view aFormat, std::initializer_list<TLineArg> aArgs,
                              std::string_view aDecimalPoint = ".") {
    return FormatLine(aFormat, std::span<const TLineArg>(aArgs.begin(), aArgs.size()), aDecimalPoint);
}

// A number with exactly two decimals, rounded as the window's log rounds:
// from its exact binary value, a half away from zero (21.125 -> "21.13",
// -0.126 -> "-0.13"). "NAN", "INF", "-INF" for what is no number.
std::string TwoDecimals(double aValue);

// The message of a result; a byte that is none of the defined results is
// an internal error, as the window shows it.
const char* ResultText(TCommandResult aResult);
// The same in aLanguage.
const char* ResultText(TCommandResult aResult, TUiLanguage aLanguage);

// A text of line_messages.h in aLanguage: aRussian itself, or its English.
// A text with no English stays Russian.
const char* LineText(const char* aRussian, TUiLanguage aLanguage);
