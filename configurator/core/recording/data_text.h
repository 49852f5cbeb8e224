// Numbers and texts as the data formats (tarvel-cli's output and the
// window's recordings) write them. Plain C++, no locale: a dot is the decimal
// separator whatever the user's settings say.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A reading in the data formats: its shortest form with at most 15
// significant digits (what the window's fields show), trailing zeros
// dropped, a whole number without a point. Fixed notation, unless the
// magnitude is below 0.00001 or has more than 15 digits before the point:
// then d.dddE[-]x. "NAN", "INF", "-INF" for what is no number.
std::string NumberText(double aValue);

// aValue to two decimals, as the window shows a temperature: aValue * 100
// to the nearest whole number, a half to the even one, then times 0.01
// (21.125 gives 21.12, 21.135 gives 21.14).
double RoundToHundredths(double aValue);

// Characters (code points) of a UTF-8 text: its width on a terminal, for the
// names this program shows.
std::size_t TextWidth(std::string_view aText);
