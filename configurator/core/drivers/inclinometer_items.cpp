#include "inclinometer_items.h"

TInclinometerItem* TInclinometerItems::FindByAdr(std::uint8_t aAddress) const {
    for (TInclinometerItem* item = GetFirst(); item != nullptr; item = item->GetNext())
        if (item->Address() == aAddress) return item;
    return nullptr;
}

TInclinometerItem* TInclinometerItems::FindByAdrAndDriverObject(std::uint8_t aAddress,
                                                                const TCustomInclinometerDevice* aDriverObject) const {
    for (TInclinometerItem* item = GetFirst(); item != nullptr; item = item->GetNext())
        if (item->Address() == aAddress && item->DriverObject() == aDriverObject) return item;
    return nullptr;
}
