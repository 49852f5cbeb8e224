// POSIX dynamic loader.
#include <dlfcn.h>

#include "dynamic_library.h"

TLibHandle LoadDynamicLibrary(const std::string& aPath) {
    // With a slash in the name dlopen opens exactly that file and searches
    // nothing; an absolute path also keeps the current folder out of it.
    if (aPath.empty() || aPath.front() != '/') return 0;
    // RTLD_NOW: a driver with unresolved symbols fails here, not in the middle
    // of a sensor operation. RTLD_LOCAL: its symbols never satisfy anyone else.
    void* handle = dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    return reinterpret_cast<TLibHandle>(handle);
}

void* FindLibraryExport(TLibHandle aHandle, const char* aName) {
    if (aHandle == 0 || aHandle == kInvalidLibHandle) return nullptr;
    return dlsym(reinterpret_cast<void*>(aHandle), aName);
}

void UnloadDynamicLibrary(TLibHandle aHandle) {
    if (aHandle == 0 || aHandle == kInvalidLibHandle) return;
    dlclose(reinterpret_cast<void*>(aHandle));
}
