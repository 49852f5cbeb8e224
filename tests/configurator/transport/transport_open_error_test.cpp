// Why an open failed: the cause the transport keeps for its last OpenPort.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "transport_test_support.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, with a regular file in it.
class TOpenErrorTest : public ::testing::Test {
protected:
    // The process id in the name keeps test programs that run side by side out of each other's
    // folder.
    void SetUp() override {
        fFolder = fs::temp_directory_path() / ("tarvel-open-error-" + std::to_string(::getpid()));
        fFile = fFolder / "regular-file";
        fs::create_directories(fFolder);
        std::ofstream(fFile) << "not a port\n";
    }
    void TearDown() override { fs::remove_all(fFolder); }

    fs::path fFolder;
    fs::path fFile;
};

TEST_F(TOpenErrorTest, EachWayOfFailingHasItsCause) {
    struct TCase {
        const char* fWhat;
        std::string fName;
        std::uint32_t fBaudRate;
        TPortOpenCause fCause;
        int fSystemCode;  // -1: any
    };
    // A real terminal with nobody on it, so that in the last case only the speed is left to
    // refuse.
    TPty pty;
    const TCase cases[] = {
        {"a path that does not exist", "/dev/tarvel-no-such-port", 9600, pocMissing, ENOENT},
        {"an empty name", "", 9600, pocMissing, 0},
        {"a regular file", fFile.string(), 9600, pocNotSerial, ENOTTY},
        {"a directory", fFolder.string(), 9600, pocNotSerial, -1},
        {"a character device that is no terminal", "/dev/null", 9600, pocNotSerial, ENOTTY},
        {"a speed the port refuses", pty.SlavePath(), 0, pocSpeedRefused, EINVAL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        // A new transport for each case, so no cause can carry over from the case before.
        TComPortDeviceTransport transport;
        EXPECT_FALSE(transport.OpenPort(c.fName, c.fBaudRate, 100));
        const TPortOpenError error = transport.LastOpenError();
        EXPECT_EQ(int(error.fCause), int(c.fCause));
        if (c.fSystemCode >= 0) {
            EXPECT_EQ(error.fSystemCode, c.fSystemCode);
        }
        // Code and text go together: the empty name has code 0 and no text, while ENOENT must come
        // with one.
        EXPECT_EQ(error.fSystemText.empty(), error.fSystemCode == 0);
        EXPECT_EQ(error.fDeviceGroup, "");
    }
}

// Two ways of holding a port give two system codes, and both must end up as the same cause.
TEST(ComPortTransportOpenError, HeldByAnotherOpenIsBusy) {
    struct TCase {
        const char* fWhat;
        int fSystemCode;
    };
    for (const TCase c : {TCase{"flock", EWOULDBLOCK}, TCase{"TIOCEXCL", EBUSY}}) {
        SCOPED_TRACE(c.fWhat);
        const bool byFlock = c.fSystemCode == EWOULDBLOCK;
        TPty pty;
        const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        // A flock belongs to the open file description, so it also shuts out a second open within
        // this same process.
        ASSERT_EQ(byFlock ? ::flock(holder, LOCK_EX | LOCK_NB) : ::ioctl(holder, TIOCEXCL), 0);
        TComPortDeviceTransport transport;
        EXPECT_FALSE(transport.OpenPort(pty.SlavePath(), 9600, 100));
        EXPECT_EQ(int(transport.LastOpenError().fCause), int(pocBusy));
        EXPECT_EQ(transport.LastOpenError().fSystemCode, c.fSystemCode);
        // Exclusive mode is a state of the terminal, which the master end keeps alive, so closing
        // the holder would not lift it.
        if (!byFlock) ::ioctl(holder, TIOCNXCL);
        ::close(holder);
        // The next open that succeeds leaves no cause behind.
        EXPECT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100));
        EXPECT_EQ(int(transport.LastOpenError().fCause), int(pocNone));
        EXPECT_EQ(transport.LastOpenError().fSystemCode, 0);
    }
}

TEST(ComPortTransportOpenError, HeldByAnotherTransportHereIsBusy) {
    TPty pty;
    TComPortDeviceTransport first;
    ASSERT_TRUE(first.OpenPort(pty.SlavePath(), 9600, 100));
    TComPortDeviceTransport second;
    EXPECT_FALSE(second.OpenPort(pty.SlavePath(), 9600, 100));
    EXPECT_EQ(int(second.LastOpenError().fCause), int(pocBusy));
}

TEST(ComPortTransportOpenError, ASecondOpenWhileOpenIsAlreadyOpen) {
    TPty pty;
    TPty other;
    TComPortDeviceTransport transport;
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100));
    // The other port is free, so only the transport's own state can refuse this open; the refusal
    // is recorded without touching the port in use.
    EXPECT_FALSE(transport.OpenPort(other.SlavePath(), 9600, 100));
    EXPECT_EQ(int(transport.LastOpenError().fCause), int(pocAlreadyOpen));
    EXPECT_TRUE(transport.PortOpened());
    EXPECT_EQ(transport.PortName(), pty.SlavePath());
}

// The device's group, read the way an operator would: from the file.
std::string GroupOf(const std::string& aPath) {
    struct stat info {};
    if (::stat(aPath.c_str(), &info) != 0) return "?";
    const group* entry = ::getgrgid(info.st_gid);
    // A group without a name in the database is shown by its number, as in "5" for gid 5.
    return entry != nullptr ? entry->gr_name : std::to_string(info.st_gid);
}

// The open runs in a child process because giving up root rights cannot be undone. The child
// reports through a pipe, since a failed expectation there would not count in the parent; its exit
// codes 2 and 3 mean that the rights could not be dropped.
TEST(ComPortTransportOpenError, NoPermissionNamesTheDevicesGroup) {
    TPty pty;
    // Nobody but root may open it; the open is tried as nobody (root ignores
    // file modes).
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0600), 0);
    const std::string group = GroupOf(pty.SlavePath());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // Root changes the group first, because after setuid it no longer may. An ordinary user
        // owns the device and could still open it with mode 0600, so the mode goes down to 0
        // instead.
        if (::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        } else if (::chmod(pty.SlavePath().c_str(), 0) != 0) {
            ::_exit(3);
        }
        TComPortDeviceTransport transport;
        const bool opened = transport.OpenPort(pty.SlavePath(), 9600, 100);
        const TPortOpenError error = transport.LastOpenError();
        const std::string line = std::string(opened ? "opened" : "failed") + " " + std::to_string(error.fCause) + " " +
                                 std::to_string(error.fSystemCode) + " " + error.fDeviceGroup;
        (void)!::write(report[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string line;
    char chunk[256];
    // Ends at end of file, which comes only once the parent's own write end is closed too.
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) line.append(chunk, n);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not give up its rights";
    EXPECT_EQ(line, "failed " + std::to_string(pocNoPermission) + " " + std::to_string(EACCES) + " " + group);
    // Without this, an empty group on both sides would pass the comparison above.
    EXPECT_NE(group, "");
}

}  // namespace
