// POSIX systems without Linux's termios2. Where speed_t is the number itself
// (the BSDs, macOS) any speed is passed through; elsewhere only the speeds
// that have a B constant can be set.
#include "serial_posix_speed.h"

#include <termios.h>

#include <cerrno>

#include "serial_posix_termios.h"

namespace {

struct TStandardSpeed {
    std::uint32_t fBaudRate;
    speed_t fCode;
};

constexpr TStandardSpeed kStandardSpeeds[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

bool SpeedCode(std::uint32_t aBaudRate, speed_t& aCode) {
    for (const TStandardSpeed& speed : kStandardSpeeds)
        if (speed.fBaudRate == aBaudRate) {
            aCode = speed.fCode;
            return true;
        }
    if constexpr (B9600 == 9600) {
        aCode = static_cast<speed_t>(aBaudRate);
        return true;
    }
    return false;
}

std::uint32_t SpeedFromCode(speed_t aCode) {
    for (const TStandardSpeed& speed : kStandardSpeeds)
        if (speed.fCode == aCode) return speed.fBaudRate;
    if constexpr (B9600 == 9600) return static_cast<std::uint32_t>(aCode);
    return 0;
}

}  // namespace

int SetPosixLineSpeed(int aFd, std::uint32_t aBaudRate) {
    speed_t code{};
    if (aBaudRate == 0 || !SpeedCode(aBaudRate, code)) return EINVAL;
    termios tio{};
    if (::tcgetattr(aFd, &tio) < 0) return errno;
    if (::cfsetispeed(&tio, code) < 0 || ::cfsetospeed(&tio, code) < 0) return EINVAL;
    termios actual{};
    if (int error = ApplyTermios(aFd, tio, actual)) return error;
    if (!SerialSpeedMatches(aBaudRate, SpeedFromCode(::cfgetospeed(&actual))) ||
        !SerialSpeedMatches(aBaudRate, SpeedFromCode(::cfgetispeed(&actual))))
        return EINVAL;
    return 0;
}
