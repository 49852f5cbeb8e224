// termios2 and BOTHER give arbitrary rates on Linux. <asm/termbits.h> clashes
// with <termios.h>, so this file includes nothing else of the terminal API.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "line_speed.h"

namespace linesim {

std::optional<std::uint32_t> ReadLineSpeed(int aFd) {
    struct termios2 settings {};
    if (ioctl(aFd, TCGETS2, &settings) != 0) return std::nullopt;
    return settings.c_ospeed;
}

bool SetLineSpeed(int aFd, std::uint32_t aBaudRate) {
    struct termios2 settings {};
    if (ioctl(aFd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ospeed = aBaudRate;
    settings.c_ispeed = aBaudRate;
    return ioctl(aFd, TCSETS2, &settings) == 0;
}

}  // namespace linesim
