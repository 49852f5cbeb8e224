// Loaded driver libraries.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "device.h"
#include "dynamic_library.h"
#include "items.h"

// One driver library kept loaded, with the device object it handed out.
class TInclinometerDriver : public TTypedItem<TInclinometerDriver> {
public:
    // Stores the handle and the object, then hands the object the transport.
    // aFileName: the library it came from (UTF-8), empty when none holds it.
    TInclinometerDriver(TLibHandle aLibHandle, TCustomInclinometerDevice* aDriverObject,
                        TCustomDeviceTransport* aTransport, const std::string& aFileName = {});
    // Unloads the library (whose unload handler destroys the device object)
    // unless the handle is kInvalidLibHandle; never calls FreeDeviceObject.
    // Then the base takes the driver out of its list.
    ~TInclinometerDriver() override;

    // Owned by the library, valid while the driver lives.
    TCustomInclinometerDevice* DriverObject() const { return fDriverObject; }
    TLibHandle LibHandle() const { return fLibHandle; }
    // The library's path as it was loaded; empty for a driver linked into the program.
    const std::string& FileName() const { return fFileName; }

private:
    TLibHandle fLibHandle;
    TCustomInclinometerDevice* fDriverObject;
    std::string fFileName;
};

// An error raised inside a driver library while it was being tried. It
// carries the library's message in our own memory: the library is unloaded
// before the error reaches anyone, and an exception object made there could
// not even be destroyed afterwards.
class TDriverLibraryError : public std::runtime_error {
public:
    TDriverLibraryError(const std::string& aFileName, const std::string& aMessage);
};

// The list order is the order in which drivers were added.
class TInclinometerDrivers : public TTypedItems<TInclinometerDriver> {
public:
    TInclinometerDrivers() = default;
    // Destroys every driver, so every library is unloaded once.
    ~TInclinometerDrivers() override;

    // Loads one library by its absolute path and keeps it when it exports
    // GetDeviceKind and GetDeviceObject, reports kind exactly 1 and hands out
    // a device object, which then gets aTransport. Returns the new driver,
    // appended at the end, or nullptr for a refusal (the library is unloaded
    // again; a file that cannot be loaded at all is simply passed over).
    //
    // A library that a driver of this list already holds (the same file
    // again, or a hard link to it) is refused too: the loader hands out the
    // loaded library once more, and a second GetDeviceObject would orphan the
    // first object, which the unload handler then no longer knows.
    //
    // An error raised while the library is tried unloads it once and leaves
    // as TDriverLibraryError (or std::bad_alloc); nothing is added then.
    TInclinometerDriver* TryAddDriver(const std::string& aFileName, TCustomDeviceTransport* aTransport);
};
