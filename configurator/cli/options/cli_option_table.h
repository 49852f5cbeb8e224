// tarvel-cli's options and commands as tables: how each option is written,
// what it takes, which commands know it and what its help says; each
// command's synopsis, what it does and what it writes. The parser and the
// help (cli_options.cpp) both read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "line_constants.h"

// Sets of commands, a bit each.
constexpr unsigned Bit(TCliCommand aCommand) { return 1u << aCommand; }
inline constexpr unsigned kSettingCommands =
    Bit(ccZeroMode) | Bit(ccSetSpeed) | Bit(ccSetFilter) | Bit(ccSave) | Bit(ccFactoryReset);
inline constexpr unsigned kLineCommands =
    Bit(ccScan) | Bit(ccFind) | Bit(ccSetAddress) | Bit(ccRead) | kSettingCommands;
// The commands for one sensor at --address.
inline constexpr unsigned kSensorCommands = Bit(ccSetAddress) | Bit(ccRead) | kSettingCommands;
inline constexpr unsigned kEveryCommand = Bit(ccPorts) | kLineCommands | Bit(ccStats);

inline constexpr std::int64_t kMaxCount = 2147483647;
inline constexpr std::int64_t kMaxAddress = kMaxSensorAddress;
// set-filter takes any byte; the sensor's family judges it.
inline constexpr std::int64_t kMaxFilter = 255;

// One option: how it is written, what it takes, which commands know it and
// what its help says. Parsing and help both read this table.
struct TOptionInfo {
    std::string_view fName;
    std::string_view fValueName;  // empty: a switch without a value
    unsigned fCommands;
    std::string fHelp;
};

// One command: its name, its synopsis and what its help says.
struct TCommandInfo {
    TCliCommand fCommand;
    std::string_view fName;
    std::string_view fSynopsis;  // after "tarvel-cli "
    std::string_view fAbout;     // what it does, ending with a line break
    std::string_view fOutput;    // its columns and exit status, ending with a line break
};

// The options, their numbers from the line's constants. Built once.
const std::vector<TOptionInfo>& Options();
// The command of that name; none for any other word.
const TCommandInfo* FindCommand(std::string_view aName);
// aCommand's description (not ccNone).
const TCommandInfo& InfoOf(TCliCommand aCommand);
// The option of that name for aCommand; else the first of that name (which
// does not apply to aCommand); else none.
const TOptionInfo* FindOption(std::string_view aName, TCliCommand aCommand);
// The speeds offered, joined by ", " and aLastJoin before the last; after
// the aBreakAfter-th a line break instead of the space.
std::string SpeedsText(std::string_view aLastJoin, std::size_t aBreakAfter = 0);
