// termios2 and BOTHER give arbitrary rates on Linux. <asm/termbits.h> clashes
// with <termios.h>, so this file includes nothing else of the terminal API.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "line_speed.h"

namespace linesim {

namespace {

struct TStandardSpeed {
    std::uint32_t fBaudRate;
    unsigned fCode;
};

constexpr TStandardSpeed kStandardSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

}  // namespace

std::optional<std::uint32_t> ReadLineSpeed(int aFd) {
    struct termios2 settings {};
    if (ioctl(aFd, TCGETS2, &settings) != 0) return std::nullopt;
    return settings.c_ospeed;
}

// A standard rate goes as its B constant, as a serial driver reports it:
// clients that know only those (Wine's serial code, for one) then read the
// speed a new line starts at.
bool SetLineSpeed(int aFd, std::uint32_t aBaudRate) {
    struct termios2 settings {};
    if (ioctl(aFd, TCGETS2, &settings) != 0) return false;
    unsigned code = BOTHER;
    for (const TStandardSpeed& speed : kStandardSpeeds)
        if (speed.fBaudRate == aBaudRate) code = speed.fCode;
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= code | (code << IBSHIFT);
    settings.c_ospeed = aBaudRate;
    settings.c_ispeed = aBaudRate;
    return ioctl(aFd, TCSETS2, &settings) == 0;
}

}  // namespace linesim
