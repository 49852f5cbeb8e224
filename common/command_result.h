// Outcome of every exchange with a sensor and of every device operation.
#pragma once

#include <cstdint>

// The ordinals cross the driver-library boundary and index CommandResultText:
// never renumber.
enum TCommandResult : std::uint8_t {
    crOK = 0,
    crNotImplemented = 1,
    crInternalError = 2,
    crWrongParameter = 3,
    crNoAnswer = 4,
    crSerialError = 5,
    crIncorrectAnswer = 6,
    crCommandFailed = 7,
};

inline constexpr int kCommandResultCount = 8;

// Russian message of each result, indexed by its ordinal (UTF-8).
extern const char* const CommandResultText[kCommandResultCount];

// True for the eight defined values; a driver may hand back anything in a byte.
inline constexpr bool IsKnownCommandResult(unsigned aValue) {
    return aValue < static_cast<unsigned>(kCommandResultCount);
}
