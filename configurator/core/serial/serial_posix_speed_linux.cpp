// Linux: speeds through termios2. Standard speeds keep their B constant (every
// driver knows those); any other speed goes as BOTHER with the number itself.
#include "serial_posix_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <iterator>

namespace {

struct TStandardSpeed {
    std::uint32_t fBaudRate;
    unsigned fCode;
};

constexpr TStandardSpeed kStandardSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

unsigned SpeedCode(std::uint32_t aBaudRate) {
    for (const TStandardSpeed& speed : kStandardSpeeds)
        if (speed.fBaudRate == aBaudRate) return speed.fCode;
    return BOTHER;
}

int Ioctl(int aFd, unsigned long aRequest, termios2* aTermios) {
    int rc;
    do rc = ::ioctl(aFd, aRequest, aTermios);
    while (rc < 0 && errno == EINTR);
    return rc < 0 ? errno : 0;
}

}  // namespace

int SetPosixLineSpeed(int aFd, std::uint32_t aBaudRate) {
    if (aBaudRate == 0) return EINVAL;
    termios2 tio{};
    if (int error = Ioctl(aFd, TCGETS2, &tio)) return error;
    const unsigned code = SpeedCode(aBaudRate);
    // The input speed field (CIBAUD) holds the same code: input = output.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ispeed = aBaudRate;
    tio.c_ospeed = aBaudRate;
    if (int error = Ioctl(aFd, TCSETS2, &tio)) return error;
    // Drivers answer an impossible speed by keeping the old one or taking the
    // nearest they can do; what they report is what the line runs at.
    termios2 actual{};
    if (int error = Ioctl(aFd, TCGETS2, &actual)) return error;
    if (!SerialSpeedMatches(aBaudRate, actual.c_ospeed) || !SerialSpeedMatches(aBaudRate, actual.c_ispeed))
        return EINVAL;
    return 0;
}
