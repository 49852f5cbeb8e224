// Random and mutated answers to every command: whatever arrives, a command
// gives a defined result, reads nothing beyond the answer (the sanitizer build
// reports that) and accepts exactly the well-formed frames of its own code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "drivers/tiltzlt/commands.h"
#include "scripted_transport.h"

using namespace tiltzlt;
using namespace tiltzlt_test;

namespace {

constexpr int kCasesPerCommand = 1500;
// 300 goes past the longest frame a length byte can describe: 255 + 4 = 259 bytes. Sizes from 260
// up must therefore be refused whatever their bytes are.
constexpr std::size_t kMaxAnswerSize = 300;

struct TCommandUnderTest {
    const char* Name;
    std::uint16_t Code;
    std::size_t DataNeeded;  // data bytes the command decodes
    std::function<std::unique_ptr<TCustomInclCommand>()> Create;
};

// Independent statement of a well-formed answer to aCode with aDataNeeded data bytes.
bool WellFormed(const TBytes& aAnswer, std::uint16_t aCode, std::size_t aDataNeeded) {
    // Seven header bytes, the data and one checksum byte: an angle answer needs 8 + 5 = 13. This
    // test comes first because the fixed offsets read below exist only past it.
    if (aAnswer.size() < 8 + aDataNeeded) return false;
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i + 1 < aAnswer.size(); ++i) sum = static_cast<std::uint8_t>(sum + aAnswer[i]);
    // The length byte is compared with the full size, not with a truncated one, so 260 bytes with
    // a length byte of 0 do not match (260 - 4 = 256).
    return aAnswer[0] == 0xA1 && aAnswer[1] == 0xAF && aAnswer[2] == aAnswer.size() - 4 && aAnswer[4] == 0x01 &&
           aAnswer[5] == (aCode >> 8) && aAnswer[6] == (aCode & 0xFF) && aAnswer.back() == sum;
}

// Rewrites the length byte and the checksum so that a mutant reaches the decoder.
void Reframe(TBytes& aAnswer) {
    if (aAnswer.size() < 8) return;
    // The cast wraps for long answers: 300 - 4 = 296 is stored as 40, so an answer above 259 bytes
    // stays malformed even after reframing.
    aAnswer[2] = static_cast<std::uint8_t>(aAnswer.size() - 4);
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i + 1 < aAnswer.size(); ++i) sum = static_cast<std::uint8_t>(sum + aAnswer[i]);
    aAnswer.back() = sum;
}

class TAnswerGenerator {
public:
    // A fixed start value repeats the same sequence with the same standard library, so the case
    // number printed on a failure can be replayed.
    explicit TAnswerGenerator(std::uint32_t aStart) : fRandom(aStart) {}

    TBytes Next(const TCommandUnderTest& aCommand) {
        if (Pick(4) == 0) return RandomBytes(Pick(kMaxAnswerSize + 1));
        TBytes answer = ValidAnswer(aCommand);
        switch (Pick(5)) {
        case 0:  // bit flips
            // Flips may hit the same bit twice and cancel out, or land in a byte that is not
            // checked. The expected result is therefore worked out from the final bytes, never
            // from the mutation chosen.
            for (std::size_t n = 1 + Pick(3); n > 0; --n) answer[Pick(answer.size())] ^= 1u << Pick(8);
            break;
        case 1:  // truncation
            // Keeps 0 to size - 1 bytes, so at least one byte goes and the answer may become
            // empty.
            answer.resize(Pick(answer.size()));
            break;
        case 2: {  // extension
            // A valid answer has at most 8 + 5 + 3 = 16 bytes, so the bound stays positive and the
            // total never exceeds kMaxAnswerSize.
            const TBytes tail = RandomBytes(1 + Pick(kMaxAnswerSize - answer.size()));
            answer.insert(answer.end(), tail.begin(), tail.end());
            break;
        }
        case 3:  // length byte
            answer[2] = Pick(2) ? static_cast<std::uint8_t>(answer[2] + (Pick(2) ? 1 : -1))
                                : static_cast<std::uint8_t>(Pick(256));
            break;
        default:  // left valid
            break;
        }
        // Half of the mutants get a matching length and checksum again. An angle answer cut from
        // 13 to 12 bytes then passes as a frame and can be refused only for its missing data byte.
        // A mutant with nothing but a wrong length byte becomes valid again.
        if (Pick(2) == 0) Reframe(answer);
        return answer;
    }

private:
    // aBound must be at least 1: with 0 the upper limit would wrap to the largest size_t.
    std::size_t Pick(std::size_t aBound) { return std::uniform_int_distribution<std::size_t>(0, aBound - 1)(fRandom); }

    TBytes RandomBytes(std::size_t aCount) {
        TBytes bytes(aCount);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(Pick(256));
        return bytes;
    }

    // A well-formed answer with the command's data and sometimes a few extra data bytes.
    TBytes ValidAnswer(const TCommandUnderTest& aCommand) {
        TBytes answer = {0xA1,
                         0xAF,
                         0x00,
                         static_cast<std::uint8_t>(Pick(256)),
                         0x01,
                         static_cast<std::uint8_t>(aCommand.Code >> 8),
                         static_cast<std::uint8_t>(aCommand.Code & 0xFF)};
        const TBytes data = RandomBytes(aCommand.DataNeeded + (Pick(4) == 0 ? Pick(4) : 0));
        answer.insert(answer.end(), data.begin(), data.end());
        // Room for the checksum. Reframe overwrites the last byte, which would otherwise be a data
        // or code byte.
        answer.push_back(0);
        Reframe(answer);
        return answer;
    }

    std::mt19937 fRandom;
};

}  // namespace

TEST(TiltZLTFuzz, RandomAndMutatedAnswers) {
    const TCommandUnderTest commands[] = {
        {"set address", 0x0001, 0, [] { return std::make_unique<TSetSensorAddressCommand>(0x01, 0x05); }},
        {"get address", 0x0002, 0, [] { return std::make_unique<TGetSensorAddressCommand>(0x01); }},
        {"line speed", 0x0003, 0, [] { return std::make_unique<TSetSensorBaudRateCommand>(0x06); }},
        {"angle X", 0x0004, 5, [] { return std::make_unique<TGetSensorAngleCommand>(0x01, wire::kGetAngleX); }},
        {"angle Y", 0x0005, 5, [] { return std::make_unique<TGetSensorAngleCommand>(0x01, wire::kGetAngleY); }},
        {"filter", 0x000A, 0, [] { return std::make_unique<TSetSensorFilterConstantCommand>(0x01, 10); }},
        {"temperature", 0x000B, 1, [] { return std::make_unique<TGetSensorTemperatureCommand>(0x01); }},
    };
    TAnswerGenerator generator(20240611);
    for (const TCommandUnderTest& c : commands) {
        SCOPED_TRACE(c.Name);
        // Unmutated answers alone should give about 1500 * 3/4 * 1/5 = 225 acceptances per
        // command, well above the 150 demanded after the loop.
        int accepted = 0;
        for (int i = 0; i < kCasesPerCommand; ++i) {
            const TBytes answer = generator.Next(c);
            // The transport itself reports crOK, so a refusal can come only from the command's own
            // check of the answer.
            TScriptedTransport transport(crOK, answer);
            const std::unique_ptr<TCustomInclCommand> command = c.Create();
            const TCommandResult result = command->Send(&transport);
            ASSERT_TRUE(IsKnownCommandResult(result));
            const bool wellFormed = WellFormed(answer, c.Code, c.DataNeeded);
            ASSERT_EQ(wellFormed ? crOK : crIncorrectAnswer, result)
                << "case " << i << ", " << answer.size() << " bytes";
            if (result != crOK) continue;
            ++accepted;
            if (auto* angle = dynamic_cast<TGetSensorAngleCommand*>(command.get())) {
                ASSERT_TRUE(std::isfinite(angle->Angle()));
            }
            if (auto* temperature = dynamic_cast<TGetSensorTemperatureCommand*>(command.get())) {
                // The temperature is the first data byte less 50: a byte of 70 reads as 20
                // degrees.
                ASSERT_EQ(answer[7] - 50, temperature->Temperature());
            }
            if (auto* query = dynamic_cast<TGetSensorAddressCommand*>(command.get())) {
                // The address is taken from the answer's source byte, which the generator picks at
                // random, and not from the 0x01 the query was sent to.
                ASSERT_EQ(answer[3], query->Address());
            }
        }
        // The generator reaches the decoders, not only the frame check.
        EXPECT_GT(accepted, kCasesPerCommand / 10);
    }
}
