#include "inclinometer_drivers.h"

#include <exception>
#include <memory>

#include "driver_library.h"

TInclinometerDriver::TInclinometerDriver(TLibHandle aLibHandle, TCustomInclinometerDevice* aDriverObject,
                                         TCustomDeviceTransport* aTransport, const std::string& aFileName)
    : fLibHandle(aLibHandle), fDriverObject(aDriverObject), fFileName(aFileName) {
    if (fDriverObject != nullptr) fDriverObject->SetTransport(aTransport);
}

TInclinometerDriver::~TInclinometerDriver() {
    // The device object belongs to the library: its unload handler destroys it.
    if (fLibHandle != kInvalidLibHandle) UnloadDynamicLibrary(fLibHandle);
    fDriverObject = nullptr;
}

TDriverLibraryError::TDriverLibraryError(const std::string& aFileName, const std::string& aMessage)
    : std::runtime_error("Ошибка в библиотеке драйвера \"" + aFileName + "\": " + aMessage) {}

namespace {

// Holds a library from its load until a driver takes it over, and unloads it
// on every other way out of TryAddDriver, exceptions included.
class TLoadedLibrary {
public:
    explicit TLoadedLibrary(TLibHandle aHandle) : fHandle(aHandle) {}
    ~TLoadedLibrary() { UnloadDynamicLibrary(fHandle); }
    TLoadedLibrary(const TLoadedLibrary&) = delete;
    TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

    TLibHandle Handle() const { return fHandle; }
    void Release() { fHandle = 0; }

    template <class TFunc>
    TFunc Export(const char* aName) const {
        return reinterpret_cast<TFunc>(FindLibraryExport(fHandle, aName));
    }

private:
    TLibHandle fHandle;
};

// Runs one function of the library. Whatever it throws is turned into our
// own error here, while the library (and the code of its exception types) is
// still loaded.
template <class TFunc>
auto CallLibrary(const std::string& aFileName, TFunc aFunc) -> decltype(aFunc()) {
    try {
        return aFunc();
    } catch (const std::exception& e) {
        throw TDriverLibraryError(aFileName, e.what());
    } catch (...) {
        throw TDriverLibraryError(aFileName, "unknown error");
    }
}

}  // namespace

TInclinometerDrivers::~TInclinometerDrivers() {
    // Cleared here rather than left to the base, so the drivers go through
    // this class's Delete while the object is still a TInclinometerDrivers.
    Clear();
}

TInclinometerDriver* TInclinometerDrivers::TryAddDriver(const std::string& aFileName,
                                                        TCustomDeviceTransport* aTransport) {
    const TLibHandle handle = LoadDynamicLibrary(aFileName);
    if (handle == 0) return nullptr;
    TLoadedLibrary library(handle);

    for (const TInclinometerDriver* driver = GetFirst(); driver != nullptr; driver = driver->GetNext())
        if (driver->LibHandle() == handle) return nullptr;  // drops only our extra reference

    // FreeDeviceObject is not needed: the library frees its object on unload.
    const auto getDeviceKind = library.Export<TGetDeviceKindFunc>(kGetDeviceKindExport);
    const auto getDeviceObject = library.Export<TGetDeviceObjectFunc>(kGetDeviceObjectExport);
    if (getDeviceKind == nullptr || getDeviceObject == nullptr) return nullptr;

    // Exactly 1 in all 32 bits: a library answering 0x101 serves something else.
    const std::int32_t kind = CallLibrary(aFileName, getDeviceKind);
    if (kind != std::int32_t{kInclinometerDeviceKind}) return nullptr;

    TCustomInclinometerDevice* object = CallLibrary(aFileName, getDeviceObject);
    if (object == nullptr) return nullptr;

    auto driver = std::make_unique<TInclinometerDriver>(library.Handle(), object, aTransport, aFileName);
    library.Release();  // the driver unloads it from now on
    Add(driver.get());
    return driver.release();
}
