// The command line of tarvel-cli: a command, then options as "--name value"
// or "--name=value". Every value is checked here (numbers in their range, no
// trailing junk), so that a command starts only with a usable set; only
// --driver waits for the drivers to be loaded (ChooseDriver).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "alarm_options.h"
#include "line_constants.h"
#include "mqtt_options.h"
#include "record_reader.h"
#include "record_writer.h"
#include "ui_language.h"

enum TCliCommand : std::uint8_t {
    ccNone,  // no command: the tool's own --help or --version
    ccPorts,
    ccScan,
    ccFind,
    ccSetAddress,
    ccRead,
    ccZeroMode,
    ccSetSpeed,
    ccSetFilter,
    ccSave,
    ccFactoryReset,
    ccStats,  // a recording's statistics; no line
};

// zero-mode: read it, or set one and read it back.
enum TZeroModeChoice : std::uint8_t {
    zmcRead,
    zmcAbsolute,
    zmcRelative,
};

enum TAngleUnits : std::uint8_t {
    auDegrees,
    auArcSeconds,
};

struct TCliOptions {
    TCliCommand fCommand = ccNone;
    bool fHelp = false;     // the command's help (the tool's with no command)
    bool fVersion = false;  // ccNone only
    TOutputFormat fFormat = ofText;
    std::string fPort;
    std::uint32_t fBaudRate = kDefaultBaudRate;
    // scan, find: --baud all, every line speed in turn (the port opens at
    // the first, fBaudRate).
    bool fAllSpeeds = false;
    std::int32_t fDelayMs = kDefaultDelayBeforeReadMs;
    bool fFast = false;  // the transport's fast exchange
    std::int32_t fTimeoutMs = kDefaultReadTimeoutMs;
    std::uint8_t fFrom = 1;
    std::uint8_t fTo = kMaxSensorAddress;
    std::string fDriver = "auto";
    std::uint8_t fAddress = 0;
    std::uint8_t fNewAddress = 0;
    bool fYes = false;
    std::uint32_t fCount = 1;  // 0: until stopped
    std::uint32_t fIntervalMs = kDefaultPollIntervalMs;
    TAngleUnits fUnits = auDegrees;
    std::string fOutput;      // read: the CSV file the rows also go to; empty for none
    bool fAll = false;        // read: every sensor a scan of --from ... --to finds
    bool fReconnect = false;  // read: reopen a lost port once its device is back
    TMqttOptions fMqtt;       // read --mqtt: the broker the readings are also published to
    TAlarmOptions fAlarms;    // read --limit-x, ...: the tilt alarm of every sensor read
    TZeroModeChoice fZeroMode = zmcRead;
    std::uint32_t fNewBaudRate = 0;  // set-speed --to
    std::uint32_t fFilter = 0;       // set-filter --value
    // stats: the recording, the span [fSince, fUntil] (none: from its first
    // row, to its last) and the one sensor --address names.
    std::string fStatsFile;
    std::optional<TRecordTime> fSince;
    std::optional<TRecordTime> fUntil;
    bool fOneAddress = false;
    // --lang: the language of the log on standard error; none: the
    // environment's (--lang system, LogLanguage). Standard output is the same
    // in both.
    std::optional<TUiLanguage> fLanguage;
};

// Wrong usage: what() is the one-line reason; Command() the command whose
// usage to show (ccNone: the tool's).
class TUsageError : public std::runtime_error {
public:
    TUsageError(const std::string& aReason, TCliCommand aCommand) : std::runtime_error(aReason), fCommand(aCommand) {}
    // A refusal in the window's words: aRussian is a text of line_messages.h
    // (no directives), which has its English there.
    static TUsageError OfLineText(const char* aRussian, TCliCommand aCommand);
    TCliCommand Command() const { return fCommand; }
    // The reason in aLanguage: a text of the window's in that language; the
    // tool's own reasons are English in both.
    std::string Reason(TUiLanguage aLanguage) const;

private:
    TCliCommand fCommand;
    const char* fLineText = nullptr;  // the window's text what() holds, if it is one
};

// The arguments after the program's name. "--help" (or "-h") anywhere asks
// for the help of the command before it, whatever else is wrong; first, it
// asks for the tool's help, or for the help of the command after it. Throws
// TUsageError.
TCliOptions ParseCliArguments(std::span<const std::string_view> aArgs);

// The language --lang names among aArgs (the arguments after the program's
// name), looked for apart from any other option: a refusal met while the
// options are read speaks it even when --lang comes later. None for
// "system", a word --lang does not take, or no --lang.
std::optional<TUiLanguage> LanguageOfArguments(std::span<const std::string_view> aArgs);

// "ports", "scan", "find", "set-address", "read", "zero-mode", ...; "" for ccNone.
std::string_view CommandName(TCliCommand aCommand);

// The whole help of a command (ccNone: of the tool), for standard output.
std::string HelpText(TCliCommand aCommand);
// "tarvel-cli <version>" and a line break.
std::string VersionText();
// What standard error shows for wrong usage: the reason (in aLanguage), the
// command's synopsis and where to read more.
std::string UsageErrorText(const TUsageError& aError, TUiLanguage aLanguage = TUiLanguage::ru);
