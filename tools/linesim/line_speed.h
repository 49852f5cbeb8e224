// The line speed of a terminal, custom rates included (11400 bit/s is not a
// standard Bxxx rate).
#pragma once

#include <cstdint>
#include <optional>

namespace linesim {

// The output speed a terminal is set to, in bit/s. On the master of a
// pseudo-terminal this is the speed the client set on the slave: both sides
// share one set of terminal settings.
std::optional<std::uint32_t> ReadLineSpeed(int aFd);

// Sets a terminal's input and output speed to aBaudRate bit/s, any rate.
bool SetLineSpeed(int aFd, std::uint32_t aBaudRate);

}  // namespace linesim
