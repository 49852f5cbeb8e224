// Both families' libraries loaded into one process, as the configurator loads
// every driver of its folder: each keeps its own kind, object and transport.
#include <gtest/gtest.h>

#include "loaded_driver.h"
#include "scripted_transport.h"

using namespace tiltzlt_test;

TEST(DriversSideBySide, EachLibraryKeepsToItself) {
    TLoadedDriver rt40("Lib_TiltRT40");
    TLoadedDriver zlt("Lib_TiltZLT");
    ASSERT_TRUE(rt40.Loaded()) << rt40.Error;
    ASSERT_TRUE(zlt.Loaded()) << zlt.Error;
    EXPECT_NE(reinterpret_cast<void*>(rt40.GetDeviceKind), reinterpret_cast<void*>(zlt.GetDeviceKind));
    EXPECT_EQ(1, rt40.GetDeviceKind());
    EXPECT_EQ(1, zlt.GetDeviceKind());

    TCustomInclinometerDevice* rt40Device = rt40.GetDeviceObject();
    TCustomInclinometerDevice* zltDevice = zlt.GetDeviceObject();
    ASSERT_NE(nullptr, rt40Device);
    ASSERT_NE(nullptr, zltDevice);
    EXPECT_NE(rt40Device, zltDevice);
    EXPECT_EQ("Инклинометр цифровой ВЕКТ РТ40", rt40Device->DeviceName());
    EXPECT_EQ("Инклинометр цифровой ВЕКТ. ЗЛТ", zltDevice->DeviceName());

    // Each answers with the frame of its own family: sensor 07 on both lines.
    TScriptedTransport rt40Line(crOK, {0x77, 0x04, 0x07, 0x1F, 0x2A});
    TScriptedTransport zltLine(crOK, {0xA1, 0xAF, 0x04, 0x07, 0x01, 0x00, 0x02, 0x0A});
    rt40Device->SetTransport(&rt40Line);
    zltDevice->SetTransport(&zltLine);

    std::uint8_t address = 0;
    EXPECT_EQ(crOK, zltDevice->GetSensorAddress(0x00, address));
    EXPECT_EQ(0x07, address);
    EXPECT_EQ((TBytes{0xA1, 0x00, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}), zltLine.Requests.at(0));
    EXPECT_TRUE(rt40Line.Requests.empty());

    address = 0;
    EXPECT_EQ(crOK, rt40Device->GetSensorAddress(0x00, address));
    EXPECT_EQ(0x07, address);
    EXPECT_EQ((TBytes{0x77, 0x04, 0x00, 0x1F, 0x23}), rt40Line.Requests.at(0));
    EXPECT_EQ(1u, zltLine.Requests.size());

    // Family differences stay with their library.
    EXPECT_EQ(crNotImplemented, rt40Device->SetSensorFilterConstant(0x07, 10));
    EXPECT_EQ(crNotImplemented, zltDevice->SaveSensorSettings(0x07));
    EXPECT_EQ(1u, rt40Line.Requests.size());
    EXPECT_EQ(1u, zltLine.Requests.size());

    // Freeing one family's object leaves the other's in service.
    EXPECT_EQ(0, rt40.FreeDeviceObject());
    EXPECT_EQ(crOK, zltDevice->GetSensorAddress(0x00, address));
    EXPECT_EQ(2u, zltLine.Requests.size());
}
