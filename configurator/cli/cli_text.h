// Texts of tarvel-cli that do not depend on a running line: the log lines
// filled in as the window fills them, numbers and times as the data formats
// write them, the reason a port did not open, and names compared without
// regard to case. Plain C++, no locale: a dot is the decimal separator
// whatever the user's settings say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "com_port_transport.h"
#include "command_result.h"
#include "data_text.h"
#include "port_open_cause.h"

// One argument of a log line: an integer (%d), a text (%s) or a number (%f).
class TLineArg {
public:
    TLineArg(int aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(unsigned aValue) : fValue(static_cast<long long>(aValue)) {}
    TLineArg(long long aValue) : fValue(aValue) {}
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
// decimal, %s a text as it is, %f a number with two decimals (TwoDecimals),
// %% a percent sign.
std::string FormatLine(std::string_view aFormat, std::initializer_list<TLineArg> aArgs);

// A number with exactly two decimals, rounded as the window's log rounds:
// from its exact binary value, a half away from zero (21.125 -> "21.13",
// -0.126 -> "-0.13"). "NAN", "INF", "-INF" for what is no number.
std::string TwoDecimals(double aValue);

// "2026-12-16T05:33:12.345+03:00": aLocal with its milliseconds and its
// offset from UTC in minutes (east positive).
std::string IsoTimeText(const std::tm& aLocal, int aMillis, int aOffsetMinutes);
// The offset of a local time from the UTC time of the same instant, in
// minutes (east positive).
int UtcOffsetMinutes(const std::tm& aLocal, const std::tm& aUtc);

// The message of a result; a byte that is none of the defined results is
// an internal error, as the window shows it.
const char* ResultText(TCommandResult aResult);

// Why a port did not open, in one line, with what fixes it where we know:
// the holders of a busy port, and for a refused user what the device's group
// would do (as the log's line says it).
std::string PortOpenFailureText(const std::string& aPortName, std::uint32_t aBaudRate,
                                const TPortOpenError& aError, const TPortOpenFacts& aFacts = {});

// The scan's progress on a terminal: "Поиск датчиков [#####.....] 37/255",
// the bar aWidth characters wide and filled in proportion.
std::string ProgressBarText(std::size_t aDone, std::size_t aTotal, std::size_t aWidth);

// aText with Latin and Cyrillic capitals made small (UTF-8); every other
// byte as it is.
std::string FoldCase(std::string_view aText);
