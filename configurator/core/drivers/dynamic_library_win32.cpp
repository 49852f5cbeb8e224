// Win32 dynamic loader.
#include <windows.h>

#include <exception>

#include "dynamic_library.h"
#include "utf8_path.h"

TLibHandle LoadDynamicLibrary(const std::string& aPath) {
    std::filesystem::path path;
    try {
        path = PathFromUtf8(aPath);
    } catch (const std::exception&) {
        return 0;  // not UTF-8: no such file
    }
    // Absolute means "C:\..." or "\\server\share\..."; "x.dll", "\x.dll" and
    // "C:x.dll" would all be resolved against some current folder.
    if (!path.is_absolute()) return 0;
    path.make_preferred();  // LoadLibraryExW wants backslashes

    // The driver's dependencies come from its own folder and System32 only,
    // never from the current folder or PATH.
    const DWORD flags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    // A file that is no loadable library is passed over silently, without a
    // system error box in front of the operator.
    DWORD oldMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode) != FALSE;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
    if (modeSet) SetThreadErrorMode(oldMode, nullptr);
    return reinterpret_cast<TLibHandle>(module);
}

void* FindLibraryExport(TLibHandle aHandle, const char* aName) {
    if (aHandle == 0 || aHandle == kInvalidLibHandle) return nullptr;
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(aHandle), aName);
    return reinterpret_cast<void*>(address);
}

void UnloadDynamicLibrary(TLibHandle aHandle) {
    if (aHandle == 0 || aHandle == kInvalidLibHandle) return;
    FreeLibrary(reinterpret_cast<HMODULE>(aHandle));
}
