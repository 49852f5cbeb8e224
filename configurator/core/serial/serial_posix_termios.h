// termios helpers shared by the POSIX backend's translation units (not the
// termios2 one, which cannot include <termios.h>).
#pragma once

#include <termios.h>

#include <cerrno>

// Applies aWanted at once and reads back what the port took: tcsetattr
// succeeds when any one of the changes took. Returns 0 or an errno value.
inline int ApplyTermios(int aFd, const termios& aWanted, termios& aActual) {
    int rc;
    do rc = ::tcsetattr(aFd, TCSANOW, &aWanted);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return errno;
    return ::tcgetattr(aFd, &aActual) < 0 ? errno : 0;
}
