/*
 * Asks the kernel for the terminal's settings in one call and copies out both speeds, leaving
 * aSpeed untouched on failure.
 */
#include "pty_line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool ReadMasterLineSpeed(int aMasterFd, TMasterLineSpeed& aSpeed) {
    termios2 tio{};
    if (::ioctl(aMasterFd, TCGETS2, &tio) < 0) return false;
    aSpeed.fOutput = tio.c_ospeed;
    aSpeed.fInput = tio.c_ispeed;
    aSpeed.fCustom = (tio.c_cflag & CBAUD) == BOTHER;
    return true;
}
