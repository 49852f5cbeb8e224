// Sensors found on the line: an address plus the device object that answered there.
#pragma once

#include <cstdint>

#include "device.h"
#include "inclinometer_drivers.h"
#include "items.h"

class TInclinometerItem : public TTypedItem<TInclinometerItem> {
public:
    // Keeps the driver's device object, not the driver.
    TInclinometerItem(std::uint8_t aAddress, const TInclinometerDriver* aDriver)
        : fDriverObject(aDriver->DriverObject()), fAddress(aAddress) {}

    TCustomInclinometerDevice* DriverObject() const { return fDriverObject; }
    std::uint8_t Address() const { return fAddress; }
    void SetAddress(std::uint8_t aValue) { fAddress = aValue; }

private:
    TCustomInclinometerDevice* fDriverObject;
    std::uint8_t fAddress;
};

class TInclinometerItems : public TTypedItems<TInclinometerItem> {
public:
    TInclinometerItem* FindByAdr(std::uint8_t aAddress) const;
    TInclinometerItem* FindByAdrAndDriverObject(std::uint8_t aAddress,
                                                const TCustomInclinometerDevice* aDriverObject) const;
};
