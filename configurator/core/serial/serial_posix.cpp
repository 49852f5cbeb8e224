// POSIX serial backend: termios, with the Windows read and write timing kept
// by poll() against deadlines on the monotonic clock.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "serial_port.h"
#include "serial_posix_latency.h"
#include "serial_posix_ports.h"
#include "serial_posix_speed.h"
#include "serial_posix_termios.h"

namespace {

using TClock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
using TDeadline = std::optional<TClock::time_point>;

// The one place where errno values become backend errors.
TSerialError ErrorFromErrno(int aErrno) {
    switch (aErrno) {
    case 0: return TSerialError::seNone;
    case ENOENT:
    case ENODEV:
    case ENXIO: return TSerialError::seNotFound;
    case EBUSY:
    case EWOULDBLOCK: return TSerialError::seBusy;  // TIOCEXCL, flock
    case EACCES:
    case EPERM:
    case EROFS: return TSerialError::seNoAccess;
    case ENOTTY: return TSerialError::seNotSerial;
    case EINVAL: return TSerialError::seSettingsRefused;
    case EIO:
    case EPIPE: return TSerialError::seIo;  // EIO: the other side hung up
    case EBADF: return TSerialError::seNotOpen;
    default: return TSerialError::seOther;
    }
}

// The name of group aGroup ("dialout"), or its number when it has none.
std::string GroupName(gid_t aGroup) {
    std::vector<char> buffer(1024);
    group entry{};
    group* found = nullptr;
    int error;
    while ((error = ::getgrgid_r(aGroup, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error == 0 && found != nullptr && found->gr_name != nullptr) return found->gr_name;
    return std::to_string(aGroup);
}

// Why opening aPath failed with aErrno. The path itself has the last word on
// what it is: anything but a character device is no serial port, whatever
// the call that failed said (a directory answers EISDIR, a regular file
// ENOTTY, a socket ENXIO).
TSerialOpenFailure OpenFailureFromErrno(int aErrno, const std::string& aPath) {
    TSerialOpenFailure failure;
    failure.fError = ErrorFromErrno(aErrno);
    failure.fSystemCode = aErrno;
    failure.fSystemText = std::generic_category().message(aErrno);
    struct stat info {};
    if (::stat(aPath.c_str(), &info) == 0) {
        if (!S_ISCHR(info.st_mode))
            failure.fError = TSerialError::seNotSerial;
        else if (failure.fError == TSerialError::seNoAccess)
            failure.fDeviceGroup = GroupName(info.st_gid);
    }
    return failure;
}

TDeadline DeadlineAfter(TClock::time_point aStart, std::uint32_t aConstantMs, std::uint32_t aMultiplierMs,
                        std::size_t aCount) {
    if (aConstantMs == 0 && aMultiplierMs == 0) return std::nullopt;
    const auto ms = static_cast<std::int64_t>(aConstantMs) +
                    static_cast<std::int64_t>(aMultiplierMs) * static_cast<std::int64_t>(aCount);
    return aStart + std::chrono::milliseconds(ms);
}

TDeadline Earliest(TDeadline aLeft, TDeadline aRight) {
    if (!aLeft) return aRight;
    if (!aRight) return aLeft;
    return std::min(*aLeft, *aRight);
}

// poll()'s timeout until aDeadline: -1 without one, 0 once it has passed,
// otherwise rounded up so that poll never returns before the deadline.
int PollTimeoutMs(TDeadline aDeadline) {
    if (!aDeadline) return -1;
    const auto left = *aDeadline - TClock::now();
    if (left <= TClock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool Passed(TDeadline aDeadline) { return aDeadline && TClock::now() >= *aDeadline; }

void CloseDescriptor(int aFd) {
    // No retry on EINTR: Linux releases the descriptor either way, and a
    // second close could hit a descriptor that another thread just got.
    ::close(aFd);
}

// Whether another open holds the terminal through TIOCEXCL. The kernel
// keeps others out by that flag, but not root: ask, so that root respects it
// too.
bool HeldExclusively(int aFd) {
#ifdef TIOCGEXCL
    int exclusive = 0;
    return ::ioctl(aFd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    (void)aFd;
    return false;
#endif
}

// Opens aPath as a terminal and takes it for this open file description
// alone. Returns 0 and the descriptor, or an errno value.
int OpenExclusive(const std::string& aPath, int& aFd) {
    int fd;
    do fd = ::open(aPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    termios tio{};
    int error = 0;
    if (::tcgetattr(fd, &tio) < 0) {
        error = errno;
    } else if (HeldExclusively(fd)) {
        error = EBUSY;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        error = errno;
    }
    if (error != 0) {
        CloseDescriptor(fd);
        return error;
    }
    aFd = fd;
    return 0;
}

// Raw 8N1 without flow control; reads return what is there (VMIN = VTIME = 0)
// and poll() does the waiting. The rest of the settings stay as they were.
int ConfigureLine(int aFd) {
    termios tio{};
    if (::tcgetattr(aFd, &tio) < 0) return errno;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    termios actual{};
    if (int error = ApplyTermios(aFd, tio, actual)) return error;
    const tcflag_t frame = CSIZE | PARENB | CSTOPB;
    if ((actual.c_cflag & frame) != CS8) return EINVAL;
    return 0;
}

// DTR and RTS low, as a Windows port with DTR and RTS control disabled.
// Pseudo-terminals have no modem lines; that is no error.
void LowerModemLines(int aFd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(aFd, TIOCMBIC, &lines);
}

}  // namespace

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::IsOpen() const { return fHandle >= 0; }

TSerialError TSerialPort::Open(const std::string& aName, std::uint32_t aBaudRate, const TSerialTimeouts& aTimeouts) {
    fOpenFailure = {};
    if (IsOpen()) {
        fOpenFailure.fError = TSerialError::seBusy;
        return fOpenFailure.fError;
    }
    int fd = -1;
    if (int error = OpenExclusive(aName, fd)) {
        fOpenFailure = OpenFailureFromErrno(error, aName);
        return fOpenFailure.fError;
    }
    // Also keeps out programs that open without flock (root is not kept out).
    (void)::ioctl(fd, TIOCEXCL);
    int error = ConfigureLine(fd);
    if (error == 0) error = SetPosixLineSpeed(fd, aBaudRate);
    if (error != 0) {
        (void)::ioctl(fd, TIOCNXCL);
        CloseDescriptor(fd);
        fOpenFailure = OpenFailureFromErrno(error, aName);
        return fOpenFailure.fError;
    }
    LowerModemLines(fd);
    fHandle = fd;
    fTimeouts = aTimeouts;
    return TSerialError::seNone;
}

void TSerialPort::Close() {
    if (!IsOpen()) return;
    const int fd = static_cast<int>(fHandle);
    fHandle = -1;
    // The flag outlives this open: the next program gets the port as it was.
    if (std::exchange(fLowLatencyRaised, false)) (void)ChangePosixLowLatency(fd, false);
    // A pseudo-terminal keeps its flags while its master lives: leave it
    // open to others again.
    (void)::ioctl(fd, TIOCNXCL);
    CloseDescriptor(fd);  // also releases the flock
}

TSerialError TSerialPort::GetTimeouts(TSerialTimeouts& aTimeouts) const {
    if (!IsOpen()) return TSerialError::seNotOpen;
    aTimeouts = fTimeouts;
    return TSerialError::seNone;
}

TSerialError TSerialPort::SetTimeouts(const TSerialTimeouts& aTimeouts) {
    if (!IsOpen()) return TSerialError::seNotOpen;
    fTimeouts = aTimeouts;
    return TSerialError::seNone;
}

TSerialError TSerialPort::Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten) {
    aWritten = 0;
    if (!IsOpen()) return TSerialError::seNotOpen;
    const int fd = static_cast<int>(fHandle);
    const TDeadline deadline =
        DeadlineAfter(TClock::now(), fTimeouts.fWriteTotalConstantMs, fTimeouts.fWriteTotalMultiplierMs, aCount);
    while (aWritten < aCount) {
        const ssize_t n = ::write(fd, aData + aWritten, aCount - aWritten);
        if (n > 0) {
            aWritten += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return IoFailure(errno, ErrorFromErrno(errno));
        // The output queue is full: wait for room until the write timeout.
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, PollTimeoutMs(deadline));
        if (ready < 0 && errno != EINTR) return IoFailure(errno, ErrorFromErrno(errno));
        if (ready > 0 && (pfd.revents & POLLNVAL)) return TSerialError::seNotOpen;
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR)) && !(pfd.revents & POLLOUT))
            return IoFailure(EIO, TSerialError::seIo);
        if (Passed(deadline)) return TSerialError::seNone;  // a timeout is no failure
    }
    return TSerialError::seNone;
}

TSerialError TSerialPort::Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead) {
    aRead = 0;
    if (!IsOpen()) return TSerialError::seNotOpen;
    if (aCount == 0) return TSerialError::seNone;
    const int fd = static_cast<int>(fHandle);
    const TDeadline total =
        DeadlineAfter(TClock::now(), fTimeouts.fReadTotalConstantMs, fTimeouts.fReadTotalMultiplierMs, aCount);
    TDeadline gap;  // starts with the first byte
    for (;;) {
        const TDeadline deadline = Earliest(total, gap);
        // A reader that comes back late (the machine busy, a signal handled)
        // still takes what is waiting: those bytes came while it was away,
        // as a COM port's driver would have kept them for it. Left there,
        // an answer that came in time would read as none, and its bytes as
        // the start of the next exchange's answer.
        const bool late = Passed(deadline);
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, late ? 0 : PollTimeoutMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;  // the deadlines still hold
            return IoFailure(errno, ErrorFromErrno(errno));
        }
        if (ready == 0) {
            if (late) return TSerialError::seNone;
            continue;
        }
        if (pfd.revents & POLLNVAL) return TSerialError::seNotOpen;
        const ssize_t n = ::read(fd, aData + aRead, aCount - aRead);
        if (n > 0) {
            aRead += static_cast<std::size_t>(n);
            if (aRead == aCount) return TSerialError::seNone;
            if (fTimeouts.fReadIntervalMs != 0)
                gap = TClock::now() + std::chrono::milliseconds(fTimeouts.fReadIntervalMs);
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return IoFailure(errno, ErrorFromErrno(errno));
        // Nothing to read although poll woke us: a hang-up, or a byte that
        // someone else took.
        if (pfd.revents & (POLLHUP | POLLERR)) return IoFailure(EIO, TSerialError::seIo);
    }
}

TSerialError TSerialPort::IoFailure(std::int32_t aSystemCode, TSerialError aError) {
    fIoCode = aSystemCode;
    fIoText = std::generic_category().message(aSystemCode);
    return aError;
}

TSerialError TSerialPort::DiscardInput() {
    if (!IsOpen()) return TSerialError::seNotOpen;
    // A terminal whose other end hung up answers with EIO, as a read does.
    if (::tcflush(static_cast<int>(fHandle), TCIFLUSH) != 0) return IoFailure(errno, ErrorFromErrno(errno));
    return TSerialError::seNone;
}

void TSerialPort::RequestLowLatency() {
    if (IsOpen() && ChangePosixLowLatency(static_cast<int>(fHandle), true)) fLowLatencyRaised = true;
}

std::vector<std::string> ListOpenableSerialPorts(const std::string& aDevDir, const std::string& aSysClassTtyDir) {
    std::vector<std::string> ports;
    for (const std::string& path : ListSerialPortCandidates(aDevDir, aSysClassTtyDir)) {
        int fd = -1;
        if (OpenExclusive(path, fd) != 0) continue;
        CloseDescriptor(fd);
        ports.push_back(path);
    }
    return ports;
}

std::string SerialPortLastingName(const std::string& aName) { return SerialByIdLink(aName, kSerialByIdDir); }

std::vector<std::string> ListOpenableSerialPorts() {
    return ListOpenableSerialPorts(kSerialDevDir, kSerialSysClassTtyDir);
}

std::vector<TSerialPortInfo> ListOpenableSerialPortInfos(const TSerialPortDirs& aDirs) {
    const std::string sys = aDirs.fSysClassTtyDir.empty() ? kSerialSysClassTtyDir : aDirs.fSysClassTtyDir;
    const std::string byId = aDirs.fByIdDir.empty() ? kSerialByIdDir : aDirs.fByIdDir;
    std::vector<TSerialPortInfo> infos;
    for (const std::string& port :
         ListOpenableSerialPorts(aDirs.fDevDir.empty() ? kSerialDevDir : aDirs.fDevDir, sys)) {
        const TSerialUsbStrings usb = ReadSerialUsbStrings(port, sys);
        infos.push_back({port, usb.fProduct, usb.fManufacturer, usb.fSerialNumber, SerialByIdLink(port, byId)});
    }
    return infos;
}
