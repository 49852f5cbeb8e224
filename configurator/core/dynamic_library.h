// Loading a shared library, looking up an export, unloading (per-OS files).
#pragma once

#include <cstdint>
#include <string>

using TLibHandle = std::uintptr_t;
// "No library": a driver made with it unloads nothing.
inline constexpr TLibHandle kInvalidLibHandle = ~TLibHandle{0};

// Loads the library at this exact path (never searched for); 0 on failure.
TLibHandle LoadDynamicLibrary(const std::string& aPath);
// The export's address, or nullptr.
void* FindLibraryExport(TLibHandle aHandle, const char* aName);
void UnloadDynamicLibrary(TLibHandle aHandle);
