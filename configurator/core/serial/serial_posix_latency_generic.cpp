// POSIX systems without Linux's serial flags: nothing to ask for.
#include "serial_posix_latency.h"

bool ChangePosixLowLatency(int, bool) { return false; }
