// Opening, closing and naming ports, and the line as the other side sees it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "pty_line_speed.h"
#include "serial_port.h"
#include "transport_test_support.h"

namespace {

using TClock = std::chrono::steady_clock;

TEST(ComPortTransport, StartsClosedWithTheDefaultDelay) {
    TComPortDeviceTransport transport;
    EXPECT_FALSE(transport.PortOpened());
    EXPECT_EQ(transport.PortNum(), 0);
    EXPECT_EQ(transport.BaudRate(), 0u);
    EXPECT_EQ(transport.PortName(), "");
    EXPECT_EQ(transport.DelayBeforeRead(), 500);
    TTestCommand command(kFirstFamily);
    EXPECT_EQ(transport.SendCommand(command), crSerialError);
    EXPECT_FALSE(transport.SetReadTimeout(100));
}

TEST(ComPortTransport, DelayBeforeReadNeverBelow100) {
    // Values on both sides of the floor: 99 is raised to 100, 101 stays as written, and a negative
    // delay counts as too short.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{50, 100},  {99, 100},  {-1, 100},
                                                           {100, 100}, {101, 101}, {5000, 5000}};
    TComPortDeviceTransport transport;
    for (auto [written, stored] : cases) {
        transport.SetDelayBeforeRead(written);
        EXPECT_EQ(transport.DelayBeforeRead(), stored) << written;
    }
}

// The delay that was asked for outlasts the floor applied to it: 1 reads as 100 while the port is
// closed and as the lower fast minimum once it is open for the fast exchange. Likewise 40 holds in
// the fast mode and reads as 100 after the classic reopening.
TEST(ComPortTransport, TheFastExchangesAnswerWaitHasAFloorOfItsOwn) {
    TPty pty;
    TComPortDeviceTransport transport;
    transport.SetDelayBeforeRead(1);
    EXPECT_EQ(transport.DelayBeforeRead(), 100);
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100, {.fFastExchange = true}));
    EXPECT_TRUE(transport.FastExchange());
    EXPECT_EQ(transport.DelayBeforeRead(), TComPortDeviceTransport::kMinFastDelayBeforeReadMs);
    transport.SetDelayBeforeRead(40);
    EXPECT_EQ(transport.DelayBeforeRead(), 40);
    transport.ClosePort();
    // Every opening chooses its mode anew.
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100));
    EXPECT_FALSE(transport.FastExchange());
    EXPECT_EQ(transport.DelayBeforeRead(), 100);
}

// A fast opening reads the USB adapter's latency timer where the tty's
// device has one (a fake sysfs tree stands in for /sys/class/tty); a classic
// opening does not look.
TEST(ComPortTransport, AFastOpeningReadsTheAdaptersLatencyTimer) {
    TPty pty;
    const std::filesystem::path tree =
        std::filesystem::temp_directory_path() / ("tarvel-sysfs-" + std::to_string(::getpid()));
    // Only the last part of the path names the tty: /dev/pts/3 gives 3, and the timer is looked
    // for in 3/device/latency_timer below the tree.
    const std::string tty = std::filesystem::path(pty.SlavePath()).filename().string();
    std::filesystem::create_directories(tree / tty / "device");
    const std::filesystem::path timer = tree / tty / "device" / "latency_timer";
    {
        std::FILE* f = std::fopen(timer.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("16\n", f);
        std::fclose(f);
    }

    TComPortDeviceTransport transport;
    const TPortOptions fast{.fFastExchange = true, .fSysClassTtyDir = tree.string()};
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 115200, 100, fast));
    EXPECT_EQ(transport.LatencyTimer(), (TLatencyTimer{16, timer.string()}));
    transport.ClosePort();

    // The timer file is still there, so only the missing fast option can keep it from being read.
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 115200, 100, {.fSysClassTtyDir = tree.string()}));
    EXPECT_EQ(transport.LatencyTimer(), std::nullopt) << "classic";
    transport.ClosePort();

    std::filesystem::remove(timer);
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 115200, 100, fast));
    EXPECT_EQ(transport.LatencyTimer(), std::nullopt) << "no adapter with a timer";
    std::filesystem::remove_all(tree);
}

// A failed open still shows the name, number and speed it was asked for, with the name in its full
// form: COM200 becomes /dev/ttyS199 and keeps the number 200. Closing a port that never opened
// counts as success.
TEST(ComPortTransport, PortThatCannotOpenKeepsWhatWasAsked) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("tarvel-not-a-tty-" + std::to_string(::getpid()))).string();
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    struct TCase {
        std::string fName;
        std::uint32_t fBaudRate;
        std::string fShownName;
        std::int32_t fShownNum;
    };
    const TCase cases[] = {
        {"/dev/tarvel-no-such-port", 9600, "/dev/tarvel-no-such-port", 0},
        {file, 19200, file, 0},  // not a terminal
        {"COM200", 115200, "/dev/ttyS199", 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fName);
        TComPortDeviceTransport transport;
        EXPECT_FALSE(transport.OpenPort(c.fName, c.fBaudRate, 100));
        EXPECT_FALSE(transport.PortOpened());
        EXPECT_EQ(transport.PortName(), c.fShownName);
        EXPECT_EQ(transport.PortNum(), c.fShownNum);
        EXPECT_EQ(transport.BaudRate(), c.fBaudRate);
        EXPECT_TRUE(transport.ClosePort());
    }
    TComPortDeviceTransport byNumber;
    EXPECT_FALSE(byNumber.OpenPort(201, 4800, 100));
    EXPECT_EQ(byNumber.PortNum(), 201);
    EXPECT_EQ(byNumber.PortName(), "/dev/ttyS200");
    EXPECT_EQ(byNumber.BaudRate(), 4800u);
    std::filesystem::remove(file);
}

// COM numbers start at 1 and ttyS numbers at 0, hence COM3 and ttyS2. Full paths pass unchanged,
// other bare names get /dev/ in front, and 0 stands for a name without a number.
TEST(ComPortTransport, PortNamesAndNumbersMapBothWays) {
    EXPECT_EQ(CanonicalSerialPortName("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(CanonicalSerialPortName("/dev/serial/by-id/usb-FTDI-if00"), "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(CanonicalSerialPortName("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(CanonicalSerialPortName("COM3"), "/dev/ttyS2");
    EXPECT_EQ(CanonicalSerialPortName("com1"), "/dev/ttyS0");
    EXPECT_EQ(CanonicalSerialPortName("COM0"), "/dev/COM0");  // no such number
    EXPECT_EQ(SerialPortNameFromNumber(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPortNameFromNumber(12), "/dev/ttyS11");
    EXPECT_EQ(SerialPortNameFromNumber(0), "");
    EXPECT_EQ(SerialPortNumberFromName("/dev/ttyS0"), 1);
    EXPECT_EQ(SerialPortNumberFromName("/dev/ttyS11"), 12);
    // A leading zero is turned down, or this name would share the number 12 with /dev/ttyS11.
    EXPECT_EQ(SerialPortNumberFromName("/dev/ttyS011"), 0);
    EXPECT_EQ(SerialPortNumberFromName("/dev/ttyUSB0"), 0);
    EXPECT_EQ(SerialPortNumberFromName("/dev/pts/3"), 0);
}

using TOpenPort = TTransportOnPty;

TEST_F(TOpenPort, ShowsWhatWasOpened) {
    EXPECT_TRUE(fTransport.PortOpened());
    EXPECT_EQ(fTransport.PortName(), fPty.SlavePath());
    EXPECT_EQ(fTransport.PortNum(), 0);
    EXPECT_EQ(fTransport.BaudRate(), 115200u);
    EXPECT_EQ(fTransport.DelayBeforeRead(), kTestDelayMs);
}

TEST_F(TOpenPort, SecondOpenWhileOpenChangesNothing) {
    TPty other;
    EXPECT_FALSE(fTransport.OpenPort(other.SlavePath(), 9600, 100));
    EXPECT_TRUE(fTransport.PortOpened());
    EXPECT_EQ(fTransport.PortName(), fPty.SlavePath());
    EXPECT_EQ(fTransport.BaudRate(), 115200u);
}

TEST_F(TOpenPort, HeldByThisProgramDoesNotOpenAgain) {
    TComPortDeviceTransport second;
    EXPECT_FALSE(second.OpenPort(fPty.SlavePath(), 9600, 100));
    EXPECT_FALSE(second.PortOpened());
    EXPECT_EQ(second.PortName(), fPty.SlavePath());
    EXPECT_EQ(second.BaudRate(), 9600u);
    fTransport.ClosePort();
    EXPECT_TRUE(second.OpenPort(fPty.SlavePath(), 9600, 100));
}

TEST(ComPortTransport, PortHeldByAnotherOpenFileDoesNotOpen) {
    // Held through flock, or through TIOCEXCL alone, which the kernel does
    // not enforce against root (as these tests may run).
    for (bool byFlock : {true, false}) {
        SCOPED_TRACE(byFlock ? "flock" : "TIOCEXCL");
        TPty pty;
        const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(byFlock ? ::flock(holder, LOCK_EX | LOCK_NB) : ::ioctl(holder, TIOCEXCL), 0);
        TComPortDeviceTransport transport;
        EXPECT_FALSE(transport.OpenPort(pty.SlavePath(), 9600, 100));
        // The exclusive mode would outlast the holder's descriptor, as the terminal itself lives
        // on with the master end; a flock ends with the close.
        if (!byFlock) ::ioctl(holder, TIOCNXCL);
        ::close(holder);
        EXPECT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100));
    }
}

// One pipe tells the parent that the child holds the lock, the other keeps the child alive until
// the refusal has been checked.
TEST(ComPortTransport, PortLockedByAnotherProcessDoesNotOpen) {
    TPty pty;
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        ::close(release[1]);  // else the child never sees the release
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        char status = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &status, 1);
        (void)!::read(release[0], &status, 1);
        ::_exit(0);
    }
    char status = 0;
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'y');
    TComPortDeviceTransport transport;
    EXPECT_FALSE(transport.OpenPort(pty.SlavePath(), 9600, 100));
    ::close(release[1]);  // the child exits and its lock goes with it
    // Waiting comes before the next open, since the lock is sure to be gone only when the child
    // has ended.
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    EXPECT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100));
    // The write end of release is closed already and is left out; a second close could hit a
    // descriptor since handed to another file.
    for (int fd : {ready[0], ready[1], release[0]}) ::close(fd);
}

TEST_F(TOpenPort, ClosePortTwiceClosesOnce) {
    EXPECT_TRUE(fTransport.ClosePort());
    EXPECT_FALSE(fTransport.PortOpened());
    // The freed descriptor number goes to the next open file; a second close
    // must leave that file alone.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(fTransport.ClosePort());
    // F_GETFD fails with EBADF on a closed descriptor, so any other result shows that the second
    // ClosePort left this file open.
    EXPECT_NE(::fcntl(other, F_GETFD), -1);
    ::close(other);
    // And the port is free again.
    EXPECT_TRUE(fTransport.OpenPort(fPty.SlavePath(), 115200, 100));
}

TEST(ComPortTransport, LineSettingsAsTheOtherSideSeesThem) {
    struct TCase {
        std::uint32_t fBaudRate;
        bool fCustom;
    };
    // 9600 and 115200 have termios constants of their own; 11400 and 250000 have none and must be
    // set as custom speeds.
    for (TCase c : {TCase{11400, true}, TCase{9600, false}, TCase{115200, false}, TCase{250000, true}}) {
        SCOPED_TRACE(c.fBaudRate);
        TPty pty;
        TComPortDeviceTransport transport;
        ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), c.fBaudRate, 100));
        TMasterLineSpeed speed;
        // On Linux the master end of a pseudo-terminal reports the settings made on the slave.
        ASSERT_TRUE(ReadMasterLineSpeed(pty.Master(), speed));
        EXPECT_EQ(speed.fOutput, c.fBaudRate);
        EXPECT_EQ(speed.fInput, c.fBaudRate);
        EXPECT_EQ(speed.fCustom, c.fCustom);
        termios tio{};
        ASSERT_EQ(::tcgetattr(pty.Master(), &tio), 0);
        // The mask takes in size, parity, stop bits and hardware flow control, so equality with
        // CS8 means 8 data bits, no parity, one stop bit and no RTS/CTS.
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        // Binary data must pass untouched: with these flags 0x11 and 0x13 could be swallowed as
        // flow control and 0x0D turned into 0x0A.
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        // With both at 0 a read returns at once with whatever is there, so the waiting has to be
        // done outside the read call.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST(ComPortTransport, RefusedSpeedLeavesThePortFree) {
    TPty pty;
    TComPortDeviceTransport transport;
    EXPECT_FALSE(transport.OpenPort(pty.SlavePath(), 0, 100));  // 0 would hang up the line
    EXPECT_FALSE(transport.PortOpened());
    EXPECT_EQ(transport.BaudRate(), 0u);
    // A descriptor or lock left over from the refused open would make this one fail.
    EXPECT_TRUE(transport.OpenPort(pty.SlavePath(), 9600, 100));
}

TEST_F(TOpenPort, SetReadTimeoutChangesTheTotalWait) {
    // Opened with a long total timeout; a shorter one takes over.
    fTransport.ClosePort();
    ASSERT_TRUE(fTransport.OpenPort(fPty.SlavePath(), 115200, 10000));
    ASSERT_TRUE(fTransport.SetReadTimeout(150));
    TTestCommand command(kFirstFamily);
    TScriptedPeer silent(fPty, kRequestSize, {});
    const auto start = TClock::now();
    EXPECT_EQ(fTransport.SendCommand(command), crNoAnswer);
    const auto took = TClock::now() - start;
    // At least the delay and the new timeout together, 100 + 150 = 250 ms; the upper limit lies
    // well below the 10000 ms of the opening, so it shows which timeout was used.
    EXPECT_GE(took, std::chrono::milliseconds(kTestDelayMs + 150));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
}

TEST_F(TOpenPort, WriteFailsOnceThePeerIsGone) {
    fPty.HangUp();
    TTestCommand command(kFirstFamily);
    // A line that hung up is a serial error, to be told apart from a peer that stays silent and
    // gives crNoAnswer.
    EXPECT_EQ(fTransport.SendCommand(command), crSerialError);
}

// A reader held up past its deadline (here by a signal handler that takes
// its time; on a busy machine by the scheduler) takes the bytes that came
// while it was away, instead of leaving an answer that came in time unread.
void HoldTheReaderUp(int) {
    // Two seconds outlast the reader's deadline of one second; nanosleep may be called from a
    // signal handler.
    const timespec away{2, 0};
    ::nanosleep(&away, nullptr);
}

// Times from the start of the read: the signal comes at about 50 ms, the answer at about 100 ms,
// the deadline passes at 1000 ms and the handler returns at about 2050 ms. The reader must then
// still collect all five bytes and report no error.
TEST(SerialPort, AReaderBackLateTakesWhatCameWhileItWasAway) {
    struct sigaction held {};
    held.sa_handler = HoldTheReaderUp;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &held, &before), 0);  // no SA_RESTART: the poll ends with EINTR
    TPty pty;
    TSerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath(), 115200, TSerialTimeouts{.fReadTotalConstantMs = 1000}), TSerialError::seNone);
    const std::vector<std::uint8_t> answer{0x68, 0x03, 0x01, 0x23, 0x27};
    // Taken here, because inside the lambda pthread_self would name the writing thread and the
    // signal would miss the reader.
    const pthread_t reader = ::pthread_self();
    std::thread line([&] {
        // The reader is waiting by now; while the handler holds it, well
        // before its deadline, the answer comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(reader, SIGUSR1);
        // Gives the handler time to start, so that the bytes arrive while the reader is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Write(answer);
    });
    std::uint8_t got[16] = {};
    std::size_t read = 0;
    const auto start = TClock::now();
    const TSerialError error = port.Read(got, answer.size(), read);
    const auto took = TClock::now() - start;
    // Joined before any later check can leave the test, since destroying a joinable thread would
    // end the whole program.
    line.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(error, TSerialError::seNone);
    EXPECT_GE(took, std::chrono::milliseconds(1000)) << "back after its deadline";
    ASSERT_EQ(read, answer.size());
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + read), answer);
}

}  // namespace
