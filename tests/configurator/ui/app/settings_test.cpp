/*
 * Checks where the stored settings live, that partial writes add up, and that unusable values read
 * as missing. The fixture points the user's INI folder at a temporary one before a test opens the
 * store. Each test then writes through one store object and reads through a fresh one.
 */
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // setPath acts on the whole process and only on stores opened later, so it belongs in the
    // constructor, where fConfig already exists.
    SettingsTest() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fConfig.path()); }

    QTemporaryDir fConfig;
};

}  // namespace

TEST_F(SettingsTest, LivesInTheUsersConfigFolderUnderSlopeTune) {
    const auto store = OpenSettings();
    EXPECT_EQ(store->format(), QSettings::IniFormat);
    EXPECT_EQ(store->fileName(), QDir(fConfig.path()).filePath(QStringLiteral("SlopeTune.ini")));
}

TEST_F(SettingsTest, WrittenValuesReadBackAndUnsetOnesKeepTheStoredValue) {
    {
        const auto store = OpenSettings();
        WriteSettings(*store,
                      {std::nullopt, QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00"), 19200, 0, 750, 1, 0, 1});
    }
    {
        const auto store = OpenSettings();
        // Only the baud rate and the poll interval are given: 19200 becomes 9600 and 0 becomes
        // 250, and the other fields keep the first write's values.
        WriteSettings(*store,
                      {std::nullopt, std::nullopt, 9600, std::nullopt, std::nullopt, std::nullopt, 250, std::nullopt});
    }
    const TStoredSettings read = ReadSettings(*OpenSettings());
    EXPECT_EQ(read.ComPortNum, std::nullopt);
    EXPECT_EQ(read.ComPortName, QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00"));
    EXPECT_EQ(read.ComPortBaudRate, 9600);
    EXPECT_EQ(read.ComPortTimeout, 0);
    EXPECT_EQ(read.DelayPauseRead, 750);
    EXPECT_EQ(read.FastExchange, 1);
    EXPECT_EQ(read.PollInterval, 250);
    EXPECT_EQ(read.ReopenLostPort, 1);
}

TEST_F(SettingsTest, AValueThatIsNoThirtyTwoBitIntegerCountsAsMissing) {
    {
        const auto store = OpenSettings();
        store->setValue(QStringLiteral("ComPortNum"), QStringLiteral("COM3"));
        // 4294967296 is 2 to the 32nd, which cut to 32 bits would pass as 0.
        store->setValue(QStringLiteral("ComPortBaudRate"), QStringLiteral("4294967296"));
        store->setValue(QStringLiteral("ComPortTimeout"), QStringLiteral(""));
        store->setValue(QStringLiteral("DelayPauseRead"), QStringList{QStringLiteral("1"), QStringLiteral("2")});
    }
    const TStoredSettings read = ReadSettings(*OpenSettings());
    EXPECT_EQ(read.ComPortNum, std::nullopt);
    EXPECT_EQ(read.ComPortName, std::nullopt);
    EXPECT_EQ(read.ComPortBaudRate, std::nullopt);
    EXPECT_EQ(read.ComPortTimeout, std::nullopt);
    EXPECT_EQ(read.DelayPauseRead, std::nullopt);
}
