// A driver module of the output folder loaded into the test process, with its
// three exports looked up by name, and unloaded again at the end.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "driver_library.h"

namespace tiltzlt_test {

class TLoadedDriver {
public:
    // aName without folder or extension, e.g. "Lib_TiltZLT".
    explicit TLoadedDriver(const std::string& aName) {
        const char* folder = std::getenv("TARVEL_BIN_DIR");
        if (folder == nullptr) {
            Error = "TARVEL_BIN_DIR is not set";
            return;
        }
        const std::string path = std::string(folder) + "/" + aName + ".so";
        // RTLD_LOCAL: two families export the same names; each lookup must
        // find its own module's.
        fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (fHandle == nullptr) {
            Error = dlerror();
            return;
        }
        GetDeviceKind = reinterpret_cast<TGetDeviceKindFunc>(dlsym(fHandle, kGetDeviceKindExport));
        GetDeviceObject = reinterpret_cast<TGetDeviceObjectFunc>(dlsym(fHandle, kGetDeviceObjectExport));
        FreeDeviceObject = reinterpret_cast<TFreeDeviceObjectFunc>(dlsym(fHandle, kFreeDeviceObjectExport));
        if (!GetDeviceKind || !GetDeviceObject || !FreeDeviceObject) Error = path + ": an export is missing";
    }
    ~TLoadedDriver() {
        if (fHandle != nullptr) dlclose(fHandle);
    }
    TLoadedDriver(const TLoadedDriver&) = delete;
    TLoadedDriver& operator=(const TLoadedDriver&) = delete;

    bool Loaded() const { return Error.empty(); }

    std::string Error;
    TGetDeviceKindFunc GetDeviceKind = nullptr;
    TGetDeviceObjectFunc GetDeviceObject = nullptr;
    TFreeDeviceObjectFunc FreeDeviceObject = nullptr;

private:
    void* fHandle = nullptr;
};

}  // namespace tiltzlt_test
