// Sensors found on the line: an address plus the device object that answered there.
#pragma once

#include <cstdint>

#include "device.h"
#include "inclinometer_drivers.h"
#include "items.h"

class TInclinometerItem : public TTypedItem<TInclinometerItem> {
public:
    // Keeps the driver's device object, not the driver: the item stays valid
    // for as long as the driver (and so its library) does.
    TInclinometerItem(std::uint8_t aAddress, const TInclinometerDriver* aDriver)
        : fDriverObject(aDriver->DriverObject()), fAddress(aAddress) {}

    TCustomInclinometerDevice* DriverObject() const { return fDriverObject; }
    std::uint8_t Address() const { return fAddress; }
    // Only stores the value (after the sensor took a new address).
    void SetAddress(std::uint8_t aValue) { fAddress = aValue; }

private:
    TCustomInclinometerDevice* fDriverObject;
    std::uint8_t fAddress;
};

// In the order of adding; two items may share an address (found by different
// drivers).
class TInclinometerItems : public TTypedItems<TInclinometerItem> {
public:
    // The first item at this address, or nullptr.
    TInclinometerItem* FindByAdr(std::uint8_t aAddress) const;
    // The first item at this address found by this very device object, or nullptr.
    TInclinometerItem* FindByAdrAndDriverObject(std::uint8_t aAddress,
                                                const TCustomInclinometerDevice* aDriverObject) const;
};
