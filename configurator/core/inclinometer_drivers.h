// Loaded driver libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device.h"
#include "dynamic_library.h"
#include "items.h"

class TInclinometerDriver : public TTypedItem<TInclinometerDriver> {
public:
    // Stores the handle and the object, then hands the object the transport.
    TInclinometerDriver(TLibHandle aLibHandle, TCustomInclinometerDevice* aDriverObject,
                        TCustomDeviceTransport* aTransport);
    // Unloads the library (whose unload handler destroys the device object)
    // unless the handle is kInvalidLibHandle; never calls FreeDeviceObject.
    ~TInclinometerDriver() override;

    TCustomInclinometerDevice* DriverObject() const { return fDriverObject; }

private:
    TLibHandle fLibHandle;
    TCustomInclinometerDevice* fDriverObject;
};

class TInclinometerDrivers : public TTypedItems<TInclinometerDriver> {
public:
    ~TInclinometerDrivers() override;

    // Loads one library by its full path, keeps it when it reports kind 1 and
    // hands out a device object, which gets aTransport. Returns the new
    // driver, appended at the end, or nullptr (the library is unloaded again).
    TInclinometerDriver* TryAddDriver(const std::string& aFileName, TCustomDeviceTransport* aTransport);
};
