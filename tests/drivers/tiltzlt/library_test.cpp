// Lib_TiltZLT as the configurator sees it: a module with three exports.
#include <gtest/gtest.h>

#include "loaded_driver.h"
#include "scripted_transport.h"

using namespace tiltzlt_test;

TEST(TiltZLTLibrary, ExportsAndDeviceObject) {
    TLoadedDriver driver("Lib_TiltZLT");
    ASSERT_TRUE(driver.Loaded()) << driver.Error;
    // The load handler ran Init: the kind is there before any object exists.
    EXPECT_EQ(1, driver.GetDeviceKind());

    TCustomInclinometerDevice* device = driver.GetDeviceObject();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ("Инклинометр цифровой ВЕКТ. ЗЛТ", device->DeviceName());

    TScriptedTransport transport(crOK, {0xA1, 0xAF, 0x04, 0x07, 0x01, 0x00, 0x02, 0x0A});
    device->SetTransport(&transport);
    std::uint8_t address = 0;
    EXPECT_EQ(crOK, device->GetSensorAddress(0x00, address));
    EXPECT_EQ(0x07, address);
    EXPECT_EQ((TBytes{0xA1, 0x00, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}), transport.Requests.at(0));
    EXPECT_EQ(crNotImplemented, device->SaveSensorSettings(0x07));
    EXPECT_EQ(1u, transport.Requests.size());

    EXPECT_EQ(0, driver.FreeDeviceObject());
    EXPECT_EQ(0, driver.FreeDeviceObject());
}

// Unloading with the object still alive frees it (the leak checker of the
// sanitizer build would report it otherwise).
TEST(TiltZLTLibrary, UnloadFreesTheDeviceObject) {
    TLoadedDriver driver("Lib_TiltZLT");
    ASSERT_TRUE(driver.Loaded()) << driver.Error;
    ASSERT_NE(nullptr, driver.GetDeviceObject());
}
