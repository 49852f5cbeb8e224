// Which loaded driver --driver names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"

// The engine's driver index that aQuery names: -1 for "auto" (every driver
// in load order); else the one driver whose device name equals aQuery; or
// failing that, whose library file name (without its folder, with or without
// its extension) equals it; or failing that, whose file name is the only one
// to contain it; all without regard to case. aNames and aFiles are the
// engine's DriverNames and DriverFiles. Throws TUsageError for aCommand,
// naming the choices, when aQuery names none or more than one.
std::int32_t ChooseDriver(std::string_view aQuery, const std::vector<std::string>& aNames,
                          const std::vector<std::string>& aFiles, TCliCommand aCommand);

// "Lib_TiltRT40.so" of "/opt/tarvel/Lib_TiltRT40.so" (or "Lib_TiltRT40.dll"
// of "C:\Tarvel\Lib_TiltRT40.dll").
std::string LibraryFileName(std::string_view aFile);
// The same without its extension: "Lib_TiltRT40".
std::string LibraryStem(std::string_view aFile);
