// Loading a shared library, looking up an export, unloading (per-OS files:
// dynamic_library_posix.cpp, dynamic_library_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

using TLibHandle = std::uintptr_t;
// "No library": a driver made with it unloads nothing. (The handle is as wide
// as a pointer, so the all-ones value is never a real handle.)
inline constexpr TLibHandle kInvalidLibHandle = ~TLibHandle{0};

// Loads the library at this absolute path (UTF-8), resolving all its symbols
// now and keeping them to itself; 0 on failure. A relative path or a bare name
// is refused without loading anything: the loader would search for it (the
// current folder, PATH, LD_LIBRARY_PATH), and drivers come from one known
// folder only.
TLibHandle LoadDynamicLibrary(const std::string& aPath);
// The export's address, or nullptr.
void* FindLibraryExport(TLibHandle aHandle, const char* aName);
// Drops this handle's reference; the library's unload handler runs when the
// last one goes. 0 and kInvalidLibHandle are ignored.
void UnloadDynamicLibrary(TLibHandle aHandle);
