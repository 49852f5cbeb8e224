// Linux: the serial flag ASYNC_LOW_LATENCY. Serial cores hand received
// bytes on at once with it; usb-serial's FTDI driver also sets its latency
// timer to 1 ms while it is on.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "serial_posix_latency.h"

bool ChangePosixLowLatency(int aFd, bool aOn) {
    serial_struct info{};
    int rc;
    do rc = ::ioctl(aFd, TIOCGSERIAL, &info);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return false;
    if (((info.flags & ASYNC_LOW_LATENCY) != 0) == aOn) return false;
    if (aOn)
        info.flags |= ASYNC_LOW_LATENCY;
    else
        info.flags &= ~ASYNC_LOW_LATENCY;
    do rc = ::ioctl(aFd, TIOCSSERIAL, &info);
    while (rc < 0 && errno == EINTR);
    return rc == 0;
}
