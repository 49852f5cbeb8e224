// The per-OS half of driver discovery (driver_discovery_posix.cpp,
// driver_discovery_win32.cpp); ProgramFolder is defined there too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Names (not paths, UTF-8) of the entries of aFolder that are ordinary files
// matching the platform's library pattern, in listing order; directories,
// hidden and system entries and symbolic links are left out. A folder that
// cannot be read yields nothing.
std::vector<std::string> ListDriverFileNames(const std::filesystem::path& aFolder);
