// Line speed of an open POSIX terminal. Kept apart from serial_posix.cpp
// because Linux's custom-speed interface (<asm/termbits.h>) cannot share a
// translation unit with <termios.h>.
#pragma once

#include <cstdint>

#include "serial_port.h"  // SerialSpeedMatches

// Sets input and output speed to aBaudRate, also a speed without a B
// constant (11400) where the system allows it, and reads the speed back.
// Returns 0, EINVAL when the port refuses the speed (it reports a speed more
// than kSerialSpeedTolerancePercent away, or 0 was asked, which would mean
// hang-up), or the errno of the failed call.
int SetPosixLineSpeed(int aFd, std::uint32_t aBaudRate);
