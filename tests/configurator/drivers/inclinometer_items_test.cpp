#include <gtest/gtest.h>

#include "inclinometer_items.h"

namespace {

// Drivers made with the all-ones handle around device objects of the test's own.
class FoundSensors : public ::testing::Test {
protected:
    TCustomDeviceTransport fTransport;
    TCustomInclinometerDevice fDeviceA, fDeviceB, fDeviceC;
    TInclinometerDriver fDriverA{kInvalidLibHandle, &fDeviceA, &fTransport};
    TInclinometerDriver fDriverB{kInvalidLibHandle, &fDeviceB, &fTransport};
    TInclinometerItems fItems;  // destroyed first, as in the window
};

TEST_F(FoundSensors, AnItemHoldsItsAddressAndTheDriversDeviceObject) {
    const TInclinometerItem item(5, &fDriverB);
    EXPECT_EQ(5, item.Address());
    EXPECT_EQ(&fDeviceB, item.DriverObject());
    EXPECT_EQ(nullptr, item.Owner());
}

TEST_F(FoundSensors, AnEmptyListFindsNothing) {
    EXPECT_EQ(nullptr, fItems.FindByAdr(0));
    EXPECT_EQ(nullptr, fItems.FindByAdr(5));
    EXPECT_EQ(nullptr, fItems.FindByAdrAndDriverObject(5, &fDeviceA));
}

TEST_F(FoundSensors, TheFirstMatchIsFoundByAddressOrByAddressAndDeviceObject) {
    auto* first = new TInclinometerItem(5, &fDriverA);
    auto* second = new TInclinometerItem(5, &fDriverB);
    auto* other = new TInclinometerItem(6, &fDriverA);
    fItems.Add(first);
    fItems.Add(second);
    fItems.Add(other);

    EXPECT_EQ(first, fItems.FindByAdr(5));
    EXPECT_EQ(other, fItems.FindByAdr(6));
    EXPECT_EQ(nullptr, fItems.FindByAdr(7));
    EXPECT_EQ(first, fItems.FindByAdrAndDriverObject(5, &fDeviceA));
    EXPECT_EQ(second, fItems.FindByAdrAndDriverObject(5, &fDeviceB));
    EXPECT_EQ(other, fItems.FindByAdrAndDriverObject(6, &fDeviceA));
    EXPECT_EQ(nullptr, fItems.FindByAdrAndDriverObject(6, &fDeviceB));
    EXPECT_EQ(nullptr, fItems.FindByAdrAndDriverObject(5, &fDeviceC));
}

TEST_F(FoundSensors, WritingTheAddressChangesWhatIsFoundAndKeepsThePlace) {
    auto* first = new TInclinometerItem(5, &fDriverA);
    auto* second = new TInclinometerItem(5, &fDriverB);
    fItems.Add(first);
    fItems.Add(second);

    first->SetAddress(9);
    EXPECT_EQ(9, first->Address());
    EXPECT_EQ(second, fItems.FindByAdr(5));
    EXPECT_EQ(first, fItems.FindByAdr(9));
    EXPECT_EQ(nullptr, fItems.FindByAdrAndDriverObject(5, &fDeviceA));
    EXPECT_EQ(first, fItems.FindByAdrAndDriverObject(9, &fDeviceA));
    EXPECT_EQ(first, fItems.GetFirst());
    EXPECT_EQ(second, first->GetNext());
    EXPECT_EQ(2, fItems.Count());
}

}  // namespace
