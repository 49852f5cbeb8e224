// The line speed of a pseudo-terminal as its master sees it: Linux's TCGETS2
// on the master reports the slave's settings. Its own translation unit, as
// <asm/termbits.h> cannot meet <termios.h>.
#pragma once

#include <cstdint>

struct TMasterLineSpeed {
    std::uint32_t fOutput = 0;
    std::uint32_t fInput = 0;
    bool fCustom = false;  // set through BOTHER, not a B constant
};

bool ReadMasterLineSpeed(int aMasterFd, TMasterLineSpeed& aSpeed);
