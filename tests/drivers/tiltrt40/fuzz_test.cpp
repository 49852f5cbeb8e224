// Random and mutated answers fed to every command. Run under the sanitizers
// this catches reads outside the answer (the scripted transport sizes the
// buffer to the answer exactly); everywhere it checks that results stay in
// range and that crOK is only ever given for a sound, long enough frame.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>

#include "drivers/tiltrt40/commands.h"
#include "scripted_transport.h"

using namespace tiltrt40;
using namespace tiltrt40_test;

namespace {

struct TCommandKind {
    const char* Name;
    std::function<std::unique_ptr<TCustomInclCommand>()> Make;
    std::uint8_t Start;
    std::size_t MinAnswerForOK;  // header, the data the command reads, checksum
    TBytes Base;                 // a valid answer to mutate
    bool HasStatus;
};

const TCommandKind kCommands[] = {
    {"angle X", [] { return std::make_unique<TGetSensorAngleCommand>(0x01, 0x01); }, 0x77, 9,
     Frame77(0x01, 0x01, {0x10, 0x12, 0x34, 0x56}), false},
    {"angle Y", [] { return std::make_unique<TGetSensorAngleCommand>(0x01, 0x02); }, 0x77, 9,
     Frame77(0x01, 0x02, {0x00, 0x05, 0x00, 0x25}), false},
    {"set zero mode", [] { return std::make_unique<TSetSensorZeroModeCommand>(0x01, szmRelative); }, 0x77, 6,
     Frame77(0x01, 0x05, {0x00}), true},
    {"store settings", [] { return std::make_unique<TSaveSensorSettingsCommand>(0x01); }, 0x77, 6,
     Frame77(0x01, 0x0A, {0x00}), true},
    {"baud rate", [] { return std::make_unique<TSetSensorBaudRateCommand>(0x01, 0x02); }, 0x77, 6,
     Frame77(0x01, 0x0B, {0x00}), true},
    {"get zero mode", [] { return std::make_unique<TGetSensorZeroModeCommand>(0x01); }, 0x77, 6,
     Frame77(0x01, 0x0D, {0xFF}), false},
    {"factory settings", [] { return std::make_unique<TRestoreSensorFactorySettingsCommand>(0x01); }, 0x77, 6,
     Frame77(0x01, 0x0E, {0x00}), true},
    {"set address", [] { return std::make_unique<TSetSensorAddressCommand>(0x01, 0x02); }, 0x77, 5,
     Frame77(0x01, 0x0F, {0x00}), false},
    {"get address", [] { return std::make_unique<TGetSensorAddressCommand>(0x00); }, 0x77, 5, Frame77(0x07, 0x1F),
     false},
    {"temperatures", [] { return std::make_unique<TGetSensorTemperatureCommand>(0x01); }, 0x68, 13,
     Frame(0x68, 0x01, 0x23, {0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00}), false},
};

constexpr std::size_t kMaxAnswer = 300;
constexpr int kRoundsPerCommand = 2000;

class TAnswerMaker {
public:
    explicit TAnswerMaker(std::uint32_t aStart) : fRandom(aStart) {}

    TBytes Make(const TBytes& aBase) {
        switch (Below(6)) {
        case 0: return RandomBytes(Below(kMaxAnswer + 1));
        case 1:
        case 2: return Resealed(Mutated(aBase));
        default: return Mutated(aBase);
        }
    }

private:
    std::size_t Below(std::size_t aLimit) { return fRandom() % aLimit; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(fRandom()); }

    TBytes RandomBytes(std::size_t aCount) {
        TBytes bytes(aCount);
        for (auto& b : bytes) b = Byte();
        return bytes;
    }

    TBytes Mutated(TBytes aBytes) {
        const std::size_t steps = 1 + Below(3);
        for (std::size_t i = 0; i < steps; ++i) {
            switch (Below(5)) {
            case 0:  // bit flip
                if (!aBytes.empty()) aBytes[Below(aBytes.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
                break;
            case 1:  // truncation
                aBytes.resize(Below(aBytes.size() + 1));
                break;
            case 2: {  // extension
                const TBytes tail = RandomBytes(1 + Below(kMaxAnswer));
                aBytes.insert(aBytes.end(), tail.begin(), tail.end());
                break;
            }
            case 3:  // length byte off by one, or anything
                if (aBytes.size() > 1)
                    aBytes[1] = static_cast<std::uint8_t>(Below(2) ? aBytes[1] + (Below(2) ? 1 : -1) : Byte());
                break;
            default:  // data byte replaced
                if (aBytes.size() > 4) aBytes[4 + Below(aBytes.size() - 4)] = Byte();
                break;
            }
        }
        if (aBytes.size() > kMaxAnswer) aBytes.resize(kMaxAnswer);
        return aBytes;
    }

    // Length byte and checksum made consistent again, so the decoders behind
    // the frame check see the mutated data.
    static TBytes Resealed(TBytes aBytes) { return aBytes.size() < 2 ? aBytes : Sealed(std::move(aBytes)); }

    std::mt19937 fRandom;
};

// The frame check, written out independently of the driver.
bool SoundFrame(const TBytes& aAnswer, std::uint8_t aStart) {
    if (aAnswer.size() < 5 || aAnswer.size() > 256 || aAnswer[0] != aStart) return false;
    return aAnswer[1] == aAnswer.size() - 1 && FrameSum(aAnswer) == aAnswer.back();
}

}  // namespace

TEST(TiltRT40Fuzz, EveryCommandSurvivesBadAnswers) {
    TAnswerMaker maker(20240611u);
    for (const TCommandKind& kind : kCommands) {
        SCOPED_TRACE(kind.Name);
        std::array<int, kCommandResultCount> seen{};
        for (int round = 0; round < kRoundsPerCommand; ++round) {
            TScriptedTransport transport(maker.Make(kind.Base));
            const auto command = kind.Make();
            const TCommandResult result = command->Send(&transport);
            ASSERT_TRUE(IsKnownCommandResult(result)) << int(result);
            ++seen[result];
            if (result == crOK || result == crCommandFailed) {
                ASSERT_TRUE(SoundFrame(transport.Answer, kind.Start)) << "round " << round;
                ASSERT_GE(transport.Answer.size(), kind.MinAnswerForOK) << "round " << round;
            }
            if (result == crCommandFailed) {
                ASSERT_TRUE(kind.HasStatus);
            }
        }
        // The mix reached both sides of every check.
        EXPECT_GT(seen[crOK], 0);
        EXPECT_GT(seen[crIncorrectAnswer], 0);
        if (kind.HasStatus) {
            EXPECT_GT(seen[crCommandFailed], 0);
        }
        for (int r : {crNotImplemented, crInternalError, crWrongParameter, crNoAnswer, crSerialError})
            EXPECT_EQ(0, seen[r]);
    }
}
