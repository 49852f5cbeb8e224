// How the window names a serial port and keeps the chosen one.
#pragma once

#include <QtGlobal>

// Windows numbers its serial ports ("COMn"): the port box lists them, the
// window opens port n, and the settings keep n as "ComPortNum". Elsewhere a
// port is a device path, which the operator may also type (a pseudo-terminal,
// /dev/serial/by-id/...), and the settings keep the path as "ComPortName".
#ifdef Q_OS_WIN
inline constexpr bool kPortsByNumber = true;
#else
inline constexpr bool kPortsByNumber = false;
#endif

// Length of "COM" in front of a port number.
inline constexpr int kComPrefixLength = 3;
