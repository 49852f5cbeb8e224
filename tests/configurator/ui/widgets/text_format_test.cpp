/*
 * Pins down how numbers are read from text and written to it: strict 32-bit integers, log lines
 * with printf-like directives, the shortest form of a double, and rounding to hundredths. Most
 * tests walk a table of inputs and expected results and print the input on a mismatch. The locale
 * is passed in by the caller and decides the decimal separator, while digits are not grouped under
 * any locale tried here. The rounding test shows its results through FloatToText, so it relies on
 * that function as well.
 */
#include <QLocale>

#include <limits>

#include <gtest/gtest.h>

#include "text_format.h"

TEST(ParseInt32Test, AcceptsExactlyTheDecimal32BitIntegers) {
    struct Case {
        const char16_t* Text;
        // Empty when the text must be refused.
        std::optional<std::int32_t> Value;
    };
    // Both limits are tried from each side: 2147483647 is taken and 2147483648 refused. The lowest
    // value is written as a difference because 2147483648 does not fit an int literal. Blanks are
    // allowed only at the front: not after the sign, between digits or at the end.
    const Case cases[] = {
        {u"0", 0},
        {u"150", 150},
        {u"007", 7},
        {u"+5", 5},
        {u"-12", -12},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"+", std::nullopt},
        {u" 5", 5},  // leading blanks, as the platform's converters take them
        {u"\t 5", 5},
        {u"  -12", -12},
        {u" ", std::nullopt},
        {u"- 5", std::nullopt},
        {u"5 ", std::nullopt},
        {u"1a", std::nullopt},
        {u"0x10", std::nullopt},
        {u"1 000", std::nullopt},
        {u"\u0663", std::nullopt},  // an Arabic-Indic digit is no decimal digit here
    };
    for (const Case& c : cases) {
        // Reads up to the terminating zero, so the empty literal gives an empty string.
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(ParseInt32(text), c.Value) << text.toStdString();
    }
}

TEST(FormatLogTextTest, FillsTheDirectivesInOrder) {
    const QLocale c = QLocale::c();
    EXPECT_EQ(FormatLogText(QStringLiteral("Порт COM%d успешно закрыт."), {3}, c),
              QStringLiteral("Порт COM3 успешно закрыт."));
    // The uint8_t must come out as the number 7, not as the character with code 7.
    EXPECT_EQ(FormatLogText(QStringLiteral("Датчик %s #%d. Углы (X/Y): %f / %f"),
                            {std::string("РТ40"), std::uint8_t{7}, 0.5, -1.0}, c),
              QStringLiteral("Датчик РТ40 #7. Углы (X/Y): 0.50 / -1.00"));
    // %% prints one percent sign and takes no argument, so a single argument is enough here.
    EXPECT_EQ(FormatLogText(QStringLiteral("%d%%"), {-40}, c), QStringLiteral("-40%"));
    EXPECT_EQ(FormatLogText(QStringLiteral("без чисел"), {}, c), QStringLiteral("без чисел"));
}

TEST(FormatLogTextTest, FloatsHaveTwoDecimalsTheLocalesSeparatorAndNoGrouping) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(FormatLogText(QStringLiteral("%f"), {1.5}, russian), QStringLiteral("1,50"));
    EXPECT_EQ(FormatLogText(QStringLiteral("%f"), {1800.0}, russian), QStringLiteral("1800,00"));
    // Rounded, not cut: -0.126 gives -0.13.
    EXPECT_EQ(FormatLogText(QStringLiteral("%f"), {-0.126}, QLocale::c()), QStringLiteral("-0.13"));
    // What is no number reads as the fields show it.
    EXPECT_EQ(FormatLogText(QStringLiteral("%f / %f / %f"),
                            {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()},
                            russian),
              QStringLiteral("NAN / INF / -INF"));
    // English would normally group this as 1,234,567.89; the log text must leave the commas out.
    EXPECT_EQ(FormatLogText(QStringLiteral("%f"), {1234567.891}, QLocale(QLocale::English)),
              QStringLiteral("1234567.89"));
    // A float argument is accepted for %f just as a double is.
    EXPECT_EQ(FormatLogText(QStringLiteral("%f"), {2.5f}, QLocale(QLocale::German)), QStringLiteral("2,50"));
}

TEST(FormatLogTextTest, RefusesDirectivesThatDoNotMatchTheirArguments) {
    // All are run without arguments: the first three lack the value they ask for, %x is no known
    // directive, and the last ends in a lone percent sign.
    const char16_t* formats[] = {u"%d", u"%s", u"%f", u"%x", u"50%"};
    for (const char16_t* format : formats) EXPECT_THROW(FormatLogText(QString::fromUtf16(format), {}), TFormatError);
    // Numbers are not converted to suit the directive: a double is refused for %d, an integer for
    // %f, and an integer for %s.
    EXPECT_THROW(FormatLogText(QStringLiteral("%d"), {1.5}), TFormatError);
    EXPECT_THROW(FormatLogText(QStringLiteral("%f"), {3}), TFormatError);
    EXPECT_THROW(FormatLogText(QStringLiteral("%s"), {3}), TFormatError);
}

TEST(FloatToTextTest, ShortestFormWithAtMostFifteenDigits) {
    const QLocale c = QLocale::c();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    struct Case {
        double Value;
        // A reference, so the locales must outlive the table; both are declared before it.
        const QLocale& Locale;
        const char* Text;
    };
    // Fixed notation holds from 0.00001 up to 15 digits before the separator; beyond either end
    // comes the E form, with no plus sign or padding in the exponent. The choice follows the
    // rounded value: 0.0000099999999999999999 becomes 0.00001 at 15 digits and so stays fixed.
    // Minus zero loses its sign.
    const Case cases[] = {
        {0.0, c, "0"},
        {-0.0, c, "0"},
        {1800.0, russian, "1800"},
        {0.5, russian, "0,5"},
        {-1.25, russian, "-1,25"},
        {1234567.5, russian, "1234567,5"},  // no grouping
        {0.1 + 0.2, c, "0.3"},              // 0.30000000000000004 to 15 digits
        {1.0 / 3.0, c, "0.333333333333333"},
        {2.0 / 3.0, c, "0.666666666666667"},
        {-4444.2, c, "-4444.2"},
        {999999999999999.0, c, "999999999999999"},  // 15 digits before the separator: fixed
        {1e15, c, "1E15"},                          // 16: scientific
        {1234567890123456.0, c, "1.23456789012346E15"},
        {1e20, russian, "1E20"},
        {0.00001, russian, "0,00001"},  // the smallest fixed magnitude
        {0.0000099, russian, "9,9E-6"},
        {-1.5e-7, c, "-1.5E-7"},
        {0.0000099999999999999999, c, "0.00001"},  // rounds up into fixed notation
    };
    for (const Case& t : cases) EXPECT_EQ(FloatToText(t.Value, t.Locale), QString::fromUtf8(t.Text)) << t.Text;
    EXPECT_EQ(FloatToText(std::numeric_limits<double>::quiet_NaN(), c), QStringLiteral("NAN"));
    EXPECT_EQ(FloatToText(-std::numeric_limits<double>::infinity(), c), QStringLiteral("-INF"));
}

TEST(RoundToHundredthsTest, HalvesGoToTheEvenNeighbour) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    struct Case {
        double Value;
        const char* Shown;
    };
    // The value is multiplied by 100, rounded with halves to even, and scaled back. 21.125 gives
    // 2112.5, then 2112; 0.015 gives 1.5, then 2; 0.005 gives 0.5, then 0.
    const Case cases[] = {
        {21.125, "21,12"},                                     // exact in binary: a true half, down to even
        {-21.125, "-21,12"}, {21.135, "21,14"},                // x100 lands on 2113.5: up to even
        {0.015, "0,02"},     {0.005, "0"},      {1.005, "1"},  // x100 is just below 100.5
        {23.456, "23,46"},   {23.5, "23,5"},
    };
    // FloatToText drops trailing zeros, so 23.5 reads 23,5 and not 23,50.
    for (const Case& t : cases)
        EXPECT_EQ(FloatToText(RoundToHundredths(t.Value), russian), QString::fromUtf8(t.Shown)) << t.Value;
}
