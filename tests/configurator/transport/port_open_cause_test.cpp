// Why a port did not open, as the log says it: the line for each cause, who
// holds a busy device (a fake /proc, and a real program on a
// pseudo-terminal), and what joining the device's group would do for a user
// that is refused.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "port_open_cause.h"
#include "port_open_words.h"
#include "transport_test_support.h"

namespace {

namespace fs = std::filesystem;

// The arguments fill TPortOpenError in its member order: cause, code, text, group. The defaults
// let a case leave out whatever it has no value for, as the already open one does with a cause
// alone.
TPortOpenError Error(TPortOpenCause aCause, std::int32_t aCode = 0, const std::string& aText = {},
                     const std::string& aGroup = {}) {
    return {aCause, aCode, aText, aGroup};
}

// Each row runs with the same port and speed, so a line can differ only through the error and the
// facts.
TEST(PortOpenCause, EachCauseHasItsLine) {
    struct TCase {
        const char* fName;
        TPortOpenError fError;
        TPortOpenFacts fFacts;
        std::string fLine;
    };
    const std::string port = "/dev/ttyUSB0";
    // Two rules hide in the rows. An empty group wins over the access fact: the Windows row
    // carries gaJoinHelps, yet no group is named and the line only points to the administrator.
    // For pocOther the line uses what there is: code 5 with a text gives both, code 0 with a text
    // drops the number, and neither gives "причина неизвестна".
    const TCase cases[] = {
        {"missing",
         Error(pocMissing, ENOENT, "No such file or directory"),
         {},
         "Порт /dev/ttyUSB0 не найден: устройство отсутствует или отключено."},
        {"busy, holder unknown",
         Error(pocBusy, EBUSY, "Device or resource busy"),
         {},
         "Порт /dev/ttyUSB0 занят другой программой."},
        {"busy, one holder",
         Error(pocBusy, EWOULDBLOCK),
         {{{812, "picocom"}}, gaUnknown},
         "Порт /dev/ttyUSB0 занят программой picocom (PID 812)."},
        {"busy, two holders",
         Error(pocBusy, EWOULDBLOCK),
         {{{812, "picocom"}, {907, "minicom"}}, gaUnknown},
         "Порт /dev/ttyUSB0 занят программами: picocom (PID 812), minicom (PID 907)."},
        {"no permission, joining helps",
         Error(pocNoPermission, EACCES, "Permission denied", "dialout"),
         {{}, gaJoinHelps},
         "Нет прав на доступ к порту /dev/ttyUSB0. Доступ к нему даёт группа dialout: добавьте себя в неё "
         "командой sudo usermod -aG dialout $USER и войдите в систему заново."},
        {"no permission, in the group since",
         Error(pocNoPermission, EACCES, "Permission denied", "dialout"),
         {{}, gaLogInAgain},
         "Нет прав на доступ к порту /dev/ttyUSB0. Вы уже состоите в группе dialout, но программа запущена до "
         "того, как вас в неё добавили: войдите в систему заново."},
        {"no permission, the group cannot help",
         Error(pocNoPermission, EACCES, "Permission denied", "tty"),
         {{}, gaNoHelp},
         "Нет прав на доступ к порту /dev/ttyUSB0. Членство в группе tty доступа к нему не даёт: обратитесь к "
         "администратору (права на порт можно выдать правилом udev)."},
        {"no permission, group not known",
         Error(pocNoPermission, EACCES, "Permission denied", "dialout"),
         {},
         "Нет прав на доступ к порту /dev/ttyUSB0: обратитесь к администратору."},
        {"no permission, no group (Windows)",
         Error(pocNoPermission, 5, "Access is denied."),
         {{}, gaJoinHelps},
         "Нет прав на доступ к порту /dev/ttyUSB0: обратитесь к администратору."},
        {"not serial",
         Error(pocNotSerial, ENOTTY, "Inappropriate ioctl for device"),
         {},
         "/dev/ttyUSB0 не является последовательным портом."},
        {"speed refused",
         Error(pocSpeedRefused, EINVAL, "Invalid argument"),
         {},
         "Порт /dev/ttyUSB0 не поддерживает скорость 11400 бод."},
        {"already open", Error(pocAlreadyOpen), {}, "Порт уже открыт: сначала закройте его."},
        {"other",
         Error(pocOther, EIO, "Input/output error"),
         {},
         "Порт /dev/ttyUSB0 не открыт: ошибка 5: Input/output error."},
        {"other, words alone",
         Error(pocOther, 0, "the driver said no"),
         {},
         "Порт /dev/ttyUSB0 не открыт: the driver said no."},
        {"other, nothing known", Error(pocOther), {}, "Порт /dev/ttyUSB0 не открыт: причина неизвестна."},
    };
    for (const TCase& c : cases) EXPECT_EQ(PortOpenCauseLine(port, 11400, c.fError, c.fFacts), c.fLine) << c.fName;
}

// Joining is worth offering only if the group has both rights and the process runs without it. A
// process takes its groups at login, so the user can be listed in the group while the process
// still lacks it; that is the gaLogInAgain row.
TEST(PortOpenCause, JoiningTheGroupHelpsOnlyWhenTheGroupMayReadAndWrite) {
    struct TCase {
        bool fGroupMayReadWrite;
        bool fProcessHasGroup;
        bool fUserInGroup;
        TGroupAccess fAccess;
    };
    const TCase cases[] = {
        {true, false, false, gaJoinHelps}, {true, false, true, gaLogInAgain},
        {true, true, true, gaNoHelp},  // refused with the group: something else keeps the user out
        {false, false, false, gaNoHelp},   {false, false, true, gaNoHelp},
    };
    // The three flags are printed on a failure in the order of the arguments, so 001 points to the
    // row {false, false, true}.
    for (const TCase& c : cases)
        EXPECT_EQ(int(GroupAccessFrom(c.fGroupMayReadWrite, c.fProcessHasGroup, c.fUserInGroup)), int(c.fAccess))
            << c.fGroupMayReadWrite << c.fProcessHasGroup << c.fUserInGroup;
}

// A /proc of our own: numbered folders with fd links and a comm file.
class TFakeProc : public ::testing::Test {
protected:
    // The PID in the folder's name keeps test processes that run side by side apart, and the first
    // remove_all clears what an aborted run with the same PID may have left.
    void SetUp() override {
        fRoot = fs::temp_directory_path() / ("tarvel-proc-" + std::to_string(::getpid()));
        fs::remove_all(fRoot);
        fs::create_directories(fRoot);
    }
    void TearDown() override { fs::remove_all(fRoot); }

    // An empty aComm leaves the comm file out altogether. The fd entries are symbolic links, as in
    // the real /proc, and a link can be made to a target that does not exist, which the test uses
    // for a file that is gone.
    void AddProcess(const std::string& aPid, const std::string& aComm,
                    std::initializer_list<std::pair<const char*, fs::path>> aFds) {
        fs::create_directories(fRoot / aPid / "fd");
        if (!aComm.empty()) std::ofstream(fRoot / aPid / "comm") << aComm << "\n";
        for (const auto& [fd, target] : aFds) fs::create_symlink(target, fRoot / aPid / "fd" / fd);
    }

    fs::path fRoot;
};

// The PIDs are chosen so that sorting them as text would show: as numbers they go 88, 907, 1200,
// as text 1200 would come first.
TEST_F(TFakeProc, FindsEveryProcessThatHasTheDeviceOpenOnceByPid) {
    const fs::path file = fRoot / "a-regular-file";
    std::ofstream(file) << "x";
    // Two descriptors on /dev/null must still give one holder.
    AddProcess("907", "minicom", {{"0", "/dev/zero"}, {"5", "/dev/null"}, {"6", "/dev/null"}});
    AddProcess("88", "picocom", {{"3", "/dev/null"}});
    // The regular file and the dangling link must neither match nor stop the search, as this
    // process still has to be found for /dev/zero.
    AddProcess("120", "cat", {{"0", "/dev/zero"}, {"1", file}, {"2", fRoot / "gone"}});
    AddProcess("1200", "", {{"4", "/dev/null"}});                // no comm to name it by
    fs::create_directories(fRoot / "4000");                      // no fd folder to read
    // If this link were followed, picocom would be listed twice.
    fs::create_directory_symlink(fRoot / "88", fRoot / "self");  // not a PID
    // This one does have /dev/null open, so only its name, which is not a number, keeps it out of
    // the result.
    AddProcess("sys", "kernel", {{"0", "/dev/null"}});

    const std::vector<TPortHolder> expected{{88, "picocom"}, {907, "minicom"}, {1200, "?"}};
    EXPECT_EQ(FindPortHolders("/dev/null", fRoot.string()), expected);
    EXPECT_EQ(FindPortHolders("/dev/zero", fRoot.string()), (std::vector<TPortHolder>{{120, "cat"}, {907, "minicom"}}));
    // The device is there but nobody in the fake /proc has it open.
    EXPECT_TRUE(FindPortHolders("/dev/full", fRoot.string()).empty());
    // Process 120 does have this file open, so the empty answer comes from the kind of file and
    // not from a lack of links.
    EXPECT_TRUE(FindPortHolders(file.string(), fRoot.string()).empty()) << "only character devices are held ports";
    EXPECT_TRUE(FindPortHolders("/dev/tarvel-no-such-device", fRoot.string()).empty());
    // A /proc that cannot be listed gives no holders instead of an error.
    EXPECT_TRUE(FindPortHolders("/dev/null", (fRoot / "no-proc").string()).empty());
}

// A real program holds the pseudo-terminal; only a busy open looks for it.
TEST(PortHolders, AProgramHoldingAPseudoTerminalIsNamedWithItsPid) {
    TPty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened without O_CLOEXEC, and then copied to the standard input, the slave stays open
        // across exec. The descriptors inherited from TPty carry O_CLOEXEC and close there. The
        // child leaves through _exit so that it does not run the test program's own exit work.
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(2);
        ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(3);
    }
    // Until exec the child still bears the test program's name, so comparing the name as well as
    // the PID tells that sleep is really running.
    const TPortHolder sleeper{static_cast<std::int32_t>(child), "sleep"};
    auto HeldBySleep = [&] {
        for (const TPortHolder& holder : FindPortHolders(pty.SlavePath(), kProcDir))
            if (holder == sleeper) return true;
        return false;
    };
    // The child is a holder as soon as it has run exec.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool held = HeldBySleep();
    // Only a failing run lasts the full 20 seconds. The 60 seconds of sleep outlast this wait, so
    // the holder is still alive for the checks below.
    while (!held && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = HeldBySleep();
    }
    // The checks from here on are EXPECT and not ASSERT, so a failure still reaches the kill and
    // the wait at the end.
    EXPECT_TRUE(held);
    const std::vector<TPortHolder> holders =
        LookIntoPortOpenError(pty.SlavePath(), Error(pocBusy, EWOULDBLOCK)).fHolders;
    EXPECT_NE(std::find(holders.begin(), holders.end(), sleeper), holders.end());
    // The test keeps the slave open too (TPty), under its own name.
    EXPECT_NE(std::find_if(holders.begin(), holders.end(),
                           [](const TPortHolder& aHolder) { return aHolder.fPid == ::getpid(); }),
              holders.end());
    // The holders are still there at this point; the list is empty because the cause is not a busy
    // port.
    EXPECT_TRUE(LookIntoPortOpenError(pty.SlavePath(), Error(pocMissing, ENOENT)).fHolders.empty());
    ::kill(child, SIGKILL);
    // Waiting for the killed child reaps it, so no zombie is left for the tests that follow.
    int status = 0;
    ::waitpid(child, &status, 0);
}

// The open tried as nobody (uid and gid 65534, no other groups) on a
// pseudo-terminal of group dialout: whether joining the group is offered
// follows the device's mode. Root ignores file modes, hence the child that
// gives up its rights.
std::string CauseLineAsNobody(const std::string& aPath) {
    // The child has its own copy of the memory, so its line comes back through a pipe. Failures
    // are returned as texts too: they match no expected line and show up in the test's message.
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(report[0]);
        // The user goes last: once setuid has given up root, the process may no longer change its
        // groups. Clearing the other groups matters as well, since one inherited from root could
        // open the device.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        TComPortDeviceTransport transport;
        const bool opened = transport.OpenPort(aPath, 9600, 100);
        const TPortOpenError error = transport.LastOpenError();
        // The facts are gathered here in the child, under the same rights as the refused open, and
        // not by the parent, which is still root.
        const std::string line =
            opened ? "opened" : PortOpenCauseLine(aPath, 9600, error, LookIntoPortOpenError(aPath, error));
        (void)!::write(report[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string line;
    char chunk[512];
    // The read returns 0 once no write end is left open, which is why the parent closes its own
    // copy first and the child's closes as it exits.
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) line.append(chunk, n);
    ::close(report[0]);
    int status = 0;
    // A child that was killed or left with code 2 has no line worth comparing.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child could not give up its rights";
    return line;
}

TEST(PortOpenCause, ARefusedUserIsToldWhetherJoiningTheGroupHelps) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another group and to become nobody";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "Debian's base-passwd has the group dialout";
    TPty pty;
    const std::string path = pty.SlavePath();
    // With root as the owner and dialout as the group, nobody is neither, so the mode's last digit
    // decides its open and the middle one decides the advice.
    ASSERT_EQ(::chown(path.c_str(), 0, dialout->gr_gid), 0);
    struct TCase {
        mode_t fMode;
        std::string fLine;
    };
    // The last digit is 0 in each mode, so the open is refused every time. Only 0660 gives the
    // group both reading and writing; 0640 lets it read alone, which is not enough for a port.
    const TCase cases[] = {
        {0660, "Нет прав на доступ к порту " + path +
                   ". Доступ к нему даёт группа dialout: добавьте себя в неё "
                   "командой sudo usermod -aG dialout $USER и войдите в систему заново."},
        {0640, "Нет прав на доступ к порту " + path +
                   ". Членство в группе dialout доступа к нему не даёт: "
                   "обратитесь к администратору (права на порт можно выдать правилом udev)."},
        {0600, "Нет прав на доступ к порту " + path +
                   ". Членство в группе dialout доступа к нему не даёт: "
                   "обратитесь к администратору (права на порт можно выдать правилом udev)."},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(::chmod(path.c_str(), c.fMode), 0);
        EXPECT_EQ(CauseLineAsNobody(path), c.fLine) << std::oct << c.fMode;
    }
}

}  // namespace
