// Which serial ports are listed, and in which order, over fake /dev and
// /sys/class/tty folders.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "serial_port.h"
#include "serial_posix_ports.h"
#include "transport_test_support.h"

namespace {

namespace fs = std::filesystem;

class TFakeTree : public ::testing::Test {
public:
    void SetUp() override {
        fRoot = fs::temp_directory_path() / ("tarvel-ports-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fRoot);
        fs::create_directories(Dev());
        fs::create_directories(Sys());
        fs::create_directories(fRoot / "devices" / "usb1");
    }
    void TearDown() override { fs::remove_all(fRoot); }

    fs::path Dev() const { return fRoot / "dev"; }
    fs::path Sys() const { return fRoot / "sys" / "class" / "tty"; }

    // A tty class entry; with a device link unless virtual, with a UART
    // type when given.
    void AddSys(const std::string& aName, bool aDevice = true, int aUartType = -1) {
        const fs::path entry = Sys() / aName;
        fs::create_directories(entry);
        if (aDevice) fs::create_directory_symlink(fRoot / "devices" / "usb1", entry / "device");
        if (aUartType >= 0) std::ofstream(entry / "type") << aUartType << "\n";
    }
    // A /dev node: a plain file, or a link to a real terminal.
    void AddDev(const std::string& aName, const std::string& aTarget = {}) {
        if (aTarget.empty())
            std::ofstream(Dev() / aName).put('\0');
        else
            fs::create_symlink(aTarget, Dev() / aName);
    }
    std::string DevPath(const std::string& aName) const { return (Dev() / aName).string(); }
    fs::path SysEntry(const std::string& aName) const { return Sys() / aName; }

    fs::path fRoot;
};

TEST_F(TFakeTree, ListsDevicesWithHardwareInKindAndNumberOrder) {
    for (const char* name : {"ttyUSB10", "ttyS1", "ttyUSB2", "ttyACM0", "ttyS0", "ttyAMA0", "ttyS10", "ttyS2",
                             "ttyUSB0", "tty0", "console", "ptmx", "ttyS3", "ttyUSB7"})
        AddDev(name);
    AddSys("ttyUSB10");
    AddSys("ttyUSB2");
    AddSys("ttyUSB0");
    AddSys("ttyACM0");
    AddSys("ttyAMA0", true, 32);
    AddSys("ttyS0", true, 4);  // a 16550A
    AddSys("ttyS10", true, 4);
    AddSys("ttyS2", true, 4);
    AddSys("ttyS1", true, 0);  // an empty UART slot
    AddSys("ttyS3", true, 0);
    AddSys("tty0", false);  // virtual terminals: no device
    AddSys("console", false);
    AddSys("ptmx", false);
    AddSys("ttyUSB5");  // unplugged: no /dev node
    // ttyUSB7 has a /dev node but no tty class entry: a stale node.

    const std::vector<std::string> expected{DevPath("ttyACM0"), DevPath("ttyAMA0"), DevPath("ttyS0"),
                                            DevPath("ttyS2"),   DevPath("ttyS10"),  DevPath("ttyUSB0"),
                                            DevPath("ttyUSB2"), DevPath("ttyUSB10")};
    EXPECT_EQ(ListSerialPortCandidates(Dev().string(), Sys().string()), expected);
}

TEST_F(TFakeTree, MissingFoldersListNothing) {
    EXPECT_TRUE(ListSerialPortCandidates((fRoot / "nodev").string(), Sys().string()).empty());
    AddDev("ttyUSB0");
    EXPECT_TRUE(ListSerialPortCandidates(Dev().string(), (fRoot / "nosys").string()).empty());
}

TEST_F(TFakeTree, HeldPortsAreNotListed) {
    // Real terminals behind the fake nodes: pseudo-terminals.
    TPty free0, free1, heldByTransport, heldByFile;
    const std::pair<const char*, TPty*> ports[] = {
        {"ttyUSB1", &free1}, {"ttyUSB0", &free0}, {"ttyUSB2", &heldByTransport}, {"ttyUSB3", &heldByFile}};
    for (auto [name, pty] : ports) {
        AddSys(name);
        AddDev(name, pty->SlavePath());
    }
    AddSys("ttyUSB4");
    AddDev("ttyUSB4");  // not a terminal
    TComPortDeviceTransport transport;
    ASSERT_TRUE(transport.OpenPort(heldByTransport.SlavePath(), 9600, 100));
    const int holder = ::open(heldByFile.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const std::vector<std::string> expected{DevPath("ttyUSB0"), DevPath("ttyUSB1")};
    EXPECT_EQ(ListOpenableSerialPorts(Dev().string(), Sys().string()), expected);

    // Listing takes nothing: every listed port still opens.
    TComPortDeviceTransport other;
    EXPECT_TRUE(other.OpenPort(DevPath("ttyUSB0"), 9600, 100));
    ::close(holder);
    transport.ClosePort();
    const std::vector<std::string> all{DevPath("ttyUSB1"), DevPath("ttyUSB2"), DevPath("ttyUSB3")};
    EXPECT_EQ(ListOpenableSerialPorts(Dev().string(), Sys().string()), all);
}

// A USB device as sysfs shows it: the device folder with idVendor and the
// strings it gives (an empty value: no such file), an interface folder
// below it, and the tty's class entry whose device link leads to the
// interface (cdc-acm) or to the usb-serial port below it (ftdi_sio).
fs::path AddUsbTty(TFakeTree& aTree, const fs::path& aRoot, const std::string& aTty, const std::string& aDevice,
                   bool aUsbSerial, const std::string& aProduct, const std::string& aManufacturer,
                   const std::string& aSerial) {
    const fs::path device = aRoot / "devices" / "pci0000:00" / "usb1" / aDevice;
    fs::path below = device / (aDevice + ":1.0");
    if (aUsbSerial) below /= aTty;
    fs::create_directories(below);
    std::ofstream(device / "idVendor") << "0403\n";
    for (const auto& [file, value] :
         {std::pair{"product", aProduct}, std::pair{"manufacturer", aManufacturer}, std::pair{"serial", aSerial}})
        if (!value.empty()) std::ofstream(device / file) << value << "\n";
    fs::create_directories(aTree.SysEntry(aTty));
    fs::create_directory_symlink(below, aTree.SysEntry(aTty) / "device");
    return device;
}

TEST_F(TFakeTree, ReadsTheUsbDevicesOwnWordsAboveTheTty) {
    AddUsbTty(*this, fRoot, "ttyUSB0", "1-1", true, "FT232R USB UART", "FTDI", "A10K3Z9B");
    AddUsbTty(*this, fRoot, "ttyACM0", "1-2", false, "USB-RS485 Converter", "", "");
    AddSys("ttyS0", true, 4);  // a UART on the board: no USB device above it
    fs::create_directories(fRoot / "devices" / "platform" / "serial8250" / "tty" / "ttyS4");
    fs::create_directories(SysEntry("ttyS4"));
    fs::create_directory_symlink(fRoot / "devices" / "platform" / "serial8250" / "tty" / "ttyS4",
                                 SysEntry("ttyS4") / "device");
    for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS4"}) AddDev(name);
    fs::create_directories(fRoot / "by-id");
    const fs::path byId = fRoot / "by-id" / "usb-FTDI_FT232R_USB_UART_A10K3Z9B-if00-port0";
    fs::create_symlink(Dev() / "ttyUSB0", byId);

    struct TCase {
        std::string fPath;
        TSerialUsbStrings fStrings;
    };
    const TCase cases[] = {
        {DevPath("ttyUSB0"), {"FT232R USB UART", "FTDI", "A10K3Z9B"}},
        {byId.string(), {"FT232R USB UART", "FTDI", "A10K3Z9B"}},  // the link, by the tty it leads to
        {DevPath("ttyACM0"), {"USB-RS485 Converter", "", ""}},
        {DevPath("ttyS4"), {}},
        {DevPath("ttyUSB9"), {}},  // nothing in sysfs
    };
    for (const TCase& c : cases) EXPECT_EQ(ReadSerialUsbStrings(c.fPath, Sys().string()), c.fStrings) << c.fPath;
    EXPECT_EQ(ReadSerialUsbStrings(DevPath("ttyUSB0"), (fRoot / "nosys").string()), TSerialUsbStrings{});
}

TEST_F(TFakeTree, ListsEachOpenablePortWithWhatIdentifiesIt) {
    TPty usb, acm, board;
    AddUsbTty(*this, fRoot, "ttyUSB0", "1-1", true, "FT232R USB UART", "FTDI", "A10K3Z9B");
    AddUsbTty(*this, fRoot, "ttyACM0", "1-2", false, "USB-RS485 Converter", "", "");
    AddSys("ttyS0", true, 4);
    AddDev("ttyUSB0", usb.SlavePath());
    AddDev("ttyACM0", acm.SlavePath());
    AddDev("ttyS0", board.SlavePath());
    const fs::path byIdDir = fRoot / "by-id";
    fs::create_directories(byIdDir);
    fs::create_symlink(usb.SlavePath(), byIdDir / "usb-FTDI_FT232R_USB_UART_A10K3Z9B-if00-port0");

    const std::vector<TSerialPortInfo> expected{
        {DevPath("ttyACM0"), "USB-RS485 Converter", "", "", ""},
        {DevPath("ttyS0"), "", "", "", ""},
        {DevPath("ttyUSB0"), "FT232R USB UART", "FTDI", "A10K3Z9B",
         (byIdDir / "usb-FTDI_FT232R_USB_UART_A10K3Z9B-if00-port0").string()},
    };
    EXPECT_EQ(ListOpenableSerialPortInfos({Dev().string(), Sys().string(), byIdDir.string()}), expected);
}

}  // namespace
