// One run of a tarvel-cli command: the drivers of the program's folder
// loaded into a line engine, the port opened, the command's exchanges posted
// through a line session (TLineSession), its events written out, the port
// closed.
//
// The engine reports on its own thread; the listener hands each report to
// the line session and writes the log lines (standard error) and the rows
// (standard output) there, under one lock, in the order things happened.
// This thread only posts commands and waits until the session has every
// command posted ended, watching for a stop request meanwhile. A stop cancels
// what is queued and ends the command under way after its exchange (a search
// probes no further address, a poll cycle is not finished, an address change
// runs to its end with its save); what was read until then is written, the
// port is closed and the run ends with kExitStopped.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "cli_options.h"
#include "serial_port.h"

// Exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitSensorFailed = 1;  // no sensor answered, or one refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPortFailed = 3;
inline constexpr int kExitOutputFailed = 4;  // read --output: the file could not be written
// stats: the recording could not be read, or it is none of ours.
inline constexpr int kExitFileFailed = kExitOutputFailed;
// read --mqtt: the broker refused the connection, or the credentials or CA
// file cannot be used.
inline constexpr int kExitMqttFailed = 5;
// read --mqtt: readings never reached the broker (dropped past the queue's
// bound, or still queued at the end).
inline constexpr int kExitMqttUndelivered = 6;
// read --limit-x, --limit-y: an alarm was raised during the run.
inline constexpr int kExitAlarm = 7;
inline constexpr int kExitStopped = 130;

struct TCliEnvironment {
    std::string fDriverFolder;  // where the driver libraries are (DriverFolder())
    std::FILE* fOut = stdout;   // data
    std::FILE* fErr = stderr;   // the log
    bool fProgressBar = false;  // a scan draws its progress on fErr (a terminal)
    std::function<bool()> fStopRequested;
    // Where --fast reads a USB adapter's latency timer (Linux sysfs; empty:
    // /sys/class/tty).
    std::string fSysClassTtyDir;
    // Where ports looks for the ports and what identifies them (empty: the
    // system's folders).
    TSerialPortDirs fPortDirs;
    // The log's language where --lang does not name one (main: the
    // system's, SystemUiLanguage).
    TUiLanguage fLanguage = TUiLanguage::ru;
};

// The log's language of a run: --lang, else the environment's.
inline TUiLanguage LogLanguage(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment) {
    return aOptions.fLanguage.value_or(aEnvironment.fLanguage);
}

// Runs aOptions' command (not its help) and returns the exit code. Throws
// TUsageError when --driver names no loaded driver, before anything is
// written or opened.
int RunCliCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment);
