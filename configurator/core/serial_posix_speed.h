// Line speed of an open POSIX terminal. Kept apart from serial_posix.cpp
// because Linux's custom-speed interface (<asm/termbits.h>) cannot share a
// translation unit with <termios.h>.
#pragma once

#include <cstdint>

// Sets input and output speed to aBaudRate, also a speed without a B
// constant (11400) where the system allows it, and reads the speed back.
// Returns 0, EINVAL when the port refuses the speed (it reports a speed more
// than kSerialSpeedTolerancePercent away, or 0 was asked, which would mean
// hang-up), or the errno of the failed call.
int SetPosixLineSpeed(int aFd, std::uint32_t aBaudRate);

// A UART receives reliably with both ends off by up to about 2 % in total, so
// a port that can only come this close still counts as running at the speed.
inline constexpr std::uint32_t kSerialSpeedTolerancePercent = 2;

// Whether the speed a port reports counts as the speed asked.
inline constexpr bool SerialSpeedMatches(std::uint32_t aAsked, std::uint32_t aReported) {
    if (aReported == 0) return false;
    const std::uint64_t diff = aAsked > aReported ? aAsked - aReported : aReported - aAsked;
    return diff * 100 <= static_cast<std::uint64_t>(aAsked) * kSerialSpeedTolerancePercent;
}
