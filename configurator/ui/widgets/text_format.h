// Numbers in the window's texts: parsing what the operator typed, and filling
// the log's format texts.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "data_text.h"  // RoundToHundredths
#include "line_format.h"

// A decimal 32-bit signed integer: leading blanks (spaces, tabs), an optional
// sign and digits, nothing else (no trailing blanks, no grouping); nullopt for
// anything else or out of range.
std::optional<std::int32_t> ParseInt32(QStringView aText);

// A text that should have been a number: raised by StrToInt inside a command
// and shown by the error report, after which the window goes on.
class TConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// aText as a 32-bit integer, or TConvertError naming the text.
std::int32_t StrToInt(const QString& aText);

// One argument of a formatted log line: an integer (%d), a text (%s) or a
// floating-point value (%f).
class TLogArg {
public:
    template <std::integral T>
    TLogArg(T aValue) : fValue(static_cast<qint64>(aValue)) {}
    template <std::floating_point T>
    TLogArg(T aValue) : fValue(static_cast<double>(aValue)) {}
    TLogArg(const QString& aValue) : fValue(aValue) {}
    TLogArg(const char* aUtf8) : fValue(QString::fromUtf8(aUtf8)) {}
    TLogArg(const std::string& aUtf8) : fValue(QString::fromStdString(aUtf8)) {}

    const std::variant<qint64, double, QString>& Value() const { return fValue; }

private:
    std::variant<qint64, double, QString> fValue;
};

// A format whose directives do not match its arguments: a fault of the
// caller, reported like any other error raised inside a command.
class TFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a shown reading: its shortest decimal form with at most 15
// significant digits. Fixed notation, unless the magnitude is below 0.00001 or
// more than 15 digits stand before the separator: then d.dddE[-]x. Trailing
// zeros are dropped (a whole number has no separator); the separator is
// aLocale's; no grouping. "NAN", "INF" and "-INF" for what is no number.
QString FloatToText(double aValue, const QLocale& aLocale = QLocale());

// Fills aArgs, in order, into aFormat: %d an integer in decimal, %s a text as
// it is, %f a value in fixed notation with exactly two decimals and the
// decimal separator of aLocale (no grouping), %% a percent sign. The log's
// one filler (FormatLine) does it; a format that does not fit its arguments,
// surplus ones included, throws TFormatError.
QString FormatLogText(const QString& aFormat, std::initializer_list<TLogArg> aArgs, const QLocale& aLocale = QLocale());
