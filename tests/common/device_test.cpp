#include <gtest/gtest.h>

#include "device.h"

TEST(Device, InitSetsTheKindOfThisModule) {
    TCustomDevice::Init();
    EXPECT_EQ(0, DeviceKind);
    TCustomInclinometerDevice::Init();
    EXPECT_EQ(1, DeviceKind);
    TCustomDevice::Init();
    EXPECT_EQ(0, DeviceKind);
}

TEST(Device, BaseInclinometerImplementsNothing) {
    TCustomInclinometerDevice device;
    TCustomDeviceTransport transport;
    device.SetTransport(&transport);
    EXPECT_EQ(&transport, device.Transport());
    EXPECT_EQ("Unknown Inclinometer sensor", device.DeviceName());

    std::uint8_t address = 42;
    double x = 1.5, y = 2.5, t1 = 3.5, t2 = 4.5;
    TSensorZeroMode mode = szmRelative;
    EXPECT_EQ(crNotImplemented, device.SetSensorAddress(1, 2));
    EXPECT_EQ(crNotImplemented, device.GetSensorAddress(1, address));
    EXPECT_EQ(crNotImplemented, device.SetSensorBaudRate(1, 9600));
    EXPECT_EQ(crNotImplemented, device.GetSensorAngleX(1, x));
    EXPECT_EQ(crNotImplemented, device.GetSensorAngleY(1, y));
    EXPECT_EQ(crNotImplemented, device.SetSensorZeroMode(1, szmAbsolute));
    EXPECT_EQ(crNotImplemented, device.GetSensorZeroMode(1, mode));
    EXPECT_EQ(crNotImplemented, device.SetSensorFilterConstant(1, 10));
    EXPECT_EQ(crNotImplemented, device.GetSensorTemperature(1, t1, t2));
    EXPECT_EQ(crNotImplemented, device.SaveSensorSettings(1));
    EXPECT_EQ(crNotImplemented, device.RestoreSensorFactorySettings(1));
    EXPECT_EQ(42, address);
    EXPECT_EQ(1.5, x);
    EXPECT_EQ(2.5, y);
    EXPECT_EQ(3.5, t1);
    EXPECT_EQ(4.5, t2);
    EXPECT_EQ(szmRelative, mode);
}
