// How the window names a serial port and keeps the chosen one.
#pragma once

// Windows numbers its serial ports ("COMn"): the port box lists them, the
// window opens port n, and the settings keep n as "ComPortNum". Elsewhere a
// port is a device path, which the operator may also type (a pseudo-terminal,
// /dev/serial/by-id/...), and the settings keep the path as "ComPortName".
// The rule lives beside the log's words, which name the port by it.
#include "port_log_name.h"
