// The low-latency flag of a POSIX terminal's driver. Kept apart from
// serial_posix.cpp because the flag is Linux's (<linux/serial.h>).
#pragma once

// Switches the driver's low-latency flag to aOn (Linux: ASYNC_LOW_LATENCY
// through TIOCGSERIAL/TIOCSSERIAL). True only when the flag was otherwise
// and the driver took the change; false when it has no such flag (a
// pseudo-terminal, a system without it) or refused.
bool ChangePosixLowLatency(int aFd, bool aOn);
