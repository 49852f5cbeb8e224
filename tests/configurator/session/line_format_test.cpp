// The log's one filler (the window's and tarvel-cli's): the directives, the
// arguments that do not fit, and the two decimals of %f.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "line_format.h"
#include "line_messages.h"

namespace {

namespace lm = line_messages;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LineFormat, FillsTheDirectivesInOrderAndRefusesWhatDoesNotFit) {
    // The log's own lines: line_words_test.cpp.
    EXPECT_EQ(FormatLine(lm::kAngles, {"РТ40", 3, 1800.0, -4444.2}), "Датчик РТ40 #3. Углы (X/Y): 1800.00 / -4444.20");
    EXPECT_EQ(FormatLine(lm::kAngles, {"РТ40", 3, 1800.0, -4444.2}, ","),
              "Датчик РТ40 #3. Углы (X/Y): 1800,00 / -4444,20");
    EXPECT_EQ(FormatLine(lm::kSettingsSaved, {}), lm::kSettingsSaved);
    EXPECT_EQ(FormatLine("%d%%", {-40}), "-40%");

    // Directives and arguments that do not match.
    EXPECT_THROW(FormatLine("%d", {}), TLineFormatError);
    EXPECT_THROW(FormatLine("%f", {3}), TLineFormatError);
    EXPECT_THROW(FormatLine("%s", {3}), TLineFormatError);
    EXPECT_THROW(FormatLine("%d", {1.5}), TLineFormatError);
    EXPECT_THROW(FormatLine("%x", {1}), TLineFormatError);
    EXPECT_THROW(FormatLine("50%", {}), TLineFormatError);
    EXPECT_THROW(FormatLine("%d", {1, 2}), TLineFormatError);
}

TEST(LineFormat, TwoDecimalsRoundTheExactValueAHalfAwayFromZero) {
    struct TCase {
        double fValue;
        const char* fText;
    };
    const TCase cases[] = {
        {0.0, "0.00"},
        {1.5, "1.50"},
        {21.125, "21.13"},  // exact in binary: a true half, away from zero
        {-21.125, "-21.13"},
        {0.125, "0.13"},
        {21.135, "21.14"},  // just above the half in binary
        {2.675, "2.67"},    // just below it
        {1.005, "1.00"},
        {0.005, "0.01"},
        {-0.126, "-0.13"},
        {99.995, "100.00"},  // the carry runs through every digit
        {-9.999, "-10.00"},
        {-0.001, "-0.00"},
        {1234567.891, "1234567.89"},  // no grouping
        {1e20, "100000000000000000000.00"},
        {5e-324, "0.00"},  // the smallest subnormal: the longest expansion
        {kNaN, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const TCase& c : cases) EXPECT_EQ(TwoDecimals(c.fValue), c.fText) << c.fText;
}

}  // namespace
