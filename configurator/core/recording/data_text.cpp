#include "data_text.h"

#include <charconv>
#include <cmath>

namespace {

// Shown readings carry at most this many significant digits.
constexpr int kShownDigits = 15;
// Below 10^-5 a reading is written in scientific notation.
constexpr int kMinFixedExponent = -5;

std::string NonFiniteText(double aValue) {
    if (std::isnan(aValue)) return "NAN";
    return aValue < 0 ? "-INF" : "INF";
}

}  // namespace

std::string NumberText(double aValue) {
    if (!std::isfinite(aValue)) return NonFiniteText(aValue);

    // "d.dddddddddddddde+x": the value rounded to 15 significant digits.
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, aValue, std::chars_format::scientific, kShownDigits - 1);
    std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const bool negative = scientific.front() == '-';
    if (negative) scientific.remove_prefix(1);
    const std::size_t exponentAt = scientific.find('e');
    std::string digits(1, scientific[0]);
    digits.append(scientific.substr(2, exponentAt - 2));
    std::string_view exponentText = scientific.substr(exponentAt + 1);
    const bool negativeExponent = exponentText.front() == '-';
    exponentText.remove_prefix(1);  // to_chars always writes the exponent's sign
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent) exponent = -exponent;

    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") return "0";  // -0 too

    std::string text;
    if (exponent < kMinFixedExponent || exponent >= kShownDigits) {
        text = digits.substr(0, 1);
        if (digits.size() > 1) text.append(".").append(digits, 1);
        text.append("E").append(std::to_string(exponent));
    } else if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        text = digits.substr(0, whole);
        text.resize(whole, '0');
        if (digits.size() > whole) text.append(".").append(digits, whole);
    } else {
        text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return negative ? "-" + text : text;
}

double RoundToHundredths(double aValue) {
    const double scaled = aValue * 100.0;
    double whole = std::round(scaled);  // halves away from zero...
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5)
        whole = 2.0 * std::round(scaled / 2.0);  // ...but to the even one
    return whole * 0.01;
}

std::size_t TextWidth(std::string_view aText) {
    std::size_t width = 0;
    for (const char c : aText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}
