#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "drivers/tiltzlt/commands.h"
#include "scripted_transport.h"

using namespace tiltzlt;
using namespace tiltzlt_test;

namespace {

// V / 10^E correctly rounded, by the C library's decimal conversion.
double ReferenceAngle(std::int32_t aMantissa, int aScale) {
    const std::string text = std::to_string(aMantissa) + "e-" + std::to_string(aScale);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

TEST(TiltZLTAngle, DecodesMantissaOverPowerOfTen) {
    EXPECT_EQ(12.345, DecodeAngle(12345, 3));
    EXPECT_EQ(-12.345, DecodeAngle(-12345, 3));
    EXPECT_EQ(0.1, DecodeAngle(1, 1));
    EXPECT_EQ(-2147483648.0, DecodeAngle(std::numeric_limits<std::int32_t>::min(), 0));
    EXPECT_EQ(1e-22, DecodeAngle(1, 22));
    EXPECT_EQ(0.0, DecodeAngle(0, 255));
    EXPECT_NEAR(1e-255, DecodeAngle(1, 255), 1e-255 * 1e-14);
    EXPECT_NEAR(-2.147483648e-246, DecodeAngle(std::numeric_limits<std::int32_t>::min(), 255),
                2.147483648e-246 * 1e-14);
}

// Every scale byte gives a finite angle with the mantissa's sign: exact to the
// last bit while the power of ten is exact, within a few units in the last
// place beyond.
TEST(TiltZLTAngle, EveryScaleIsFiniteAndClose) {
    const std::int32_t mantissas[] = {1,
                                      -1,
                                      7,
                                      12345,
                                      -12345,
                                      999999999,
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t v : mantissas) {
        for (int e = 0; e <= 255; ++e) {
            SCOPED_TRACE("V = " + std::to_string(v) + ", E = " + std::to_string(e));
            const double angle = DecodeAngle(v, static_cast<std::uint8_t>(e));
            ASSERT_TRUE(std::isfinite(angle));
            ASSERT_NE(0.0, angle);
            ASSERT_EQ(v < 0, std::signbit(angle));
            const double reference = ReferenceAngle(v, e);
            if (e <= 22)
                ASSERT_EQ(reference, angle);
            else
                ASSERT_NEAR(reference, angle, std::fabs(reference) * 16 * std::numeric_limits<double>::epsilon());
        }
    }
}

TEST(TiltZLTCommands, AngleAnswerDecodesScaleAndSignedMantissa) {
    struct TCase {
        TBytes Answer;
        double Expected;
    };
    const TCase cases[] = {
        {{0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x04, 0x03, 0x00, 0x00, 0x30, 0x39, 0x72}, 12.345},
        {Framed({0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x04, 0x03, 0xFF, 0xFF, 0xCF, 0xC7}), -12.345},
        {Framed({0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x04, 0x00, 0x80, 0x00, 0x00, 0x00}), -2147483648.0},
        {Framed({0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}), 0.0},
        // A longer answer is still a frame; the angle comes from offsets 7 ... 11.
        {Framed({0xA1, 0xAF, 0x0A, 0x01, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00, 0xEE}), 25.6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        TScriptedTransport transport(crOK, c.Answer);
        TGetSensorAngleCommand command(0x01, wire::kGetAngleX);
        ASSERT_EQ(crOK, command.Send(&transport));
        EXPECT_EQ(c.Expected, command.Angle());
    }
}

// A query answer can pass the frame check and still lack the bytes its data
// needs; it is refused rather than read beyond its end.
TEST(TiltZLTCommands, QueryAnswerTooShortForItsDataIsIncorrect) {
    {
        TScriptedTransport transport(crOK, Framed({0xA1, 0xAF, 0x08, 0x01, 0x01, 0x00, 0x04, 0x03, 0x00, 0x30, 0x39}));
        TGetSensorAngleCommand command(0x01, wire::kGetAngleX);
        EXPECT_EQ(crIncorrectAnswer, command.Send(&transport));
    }
    {
        TScriptedTransport transport(crOK, Framed({0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x05}));
        TGetSensorAngleCommand command(0x01, wire::kGetAngleY);
        EXPECT_EQ(crIncorrectAnswer, command.Send(&transport));
    }
    {
        TScriptedTransport transport(crOK, Framed({0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x0B}));
        TGetSensorTemperatureCommand command(0x01);
        EXPECT_EQ(crIncorrectAnswer, command.Send(&transport));
    }
    {
        // The address is in the header, so an answer without data is enough.
        TScriptedTransport transport(crOK, Framed({0xA1, 0xAF, 0x04, 0x07, 0x01, 0x00, 0x02}));
        TGetSensorAddressCommand command(0x00);
        EXPECT_EQ(crOK, command.Send(&transport));
        EXPECT_EQ(0x07, command.Address());
    }
}
