#include "line_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "line_speed.h"

namespace linesim {

namespace {

[[noreturn]] void ThrowErrno(const std::string& aWhat) {
    throw std::system_error(errno, std::generic_category(), aWhat);
}

// A closer for descriptors still being set up.
struct TFdGuard {
    int fFd;
    ~TFdGuard() {
        if (fFd >= 0) ::close(fFd);
    }
    int Release() { return std::exchange(fFd, -1); }
};

bool MakeRaw(int aFd) {
    termios settings{};
    if (::tcgetattr(aFd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return ::tcsetattr(aFd, TCSANOW, &settings) == 0;
}

}  // namespace

TLinePort TLinePort::OpenPseudoTerminal() {
    TFdGuard master{::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (master.fFd < 0) ThrowErrno("posix_openpt");
    if (::grantpt(master.fFd) != 0 || ::unlockpt(master.fFd) != 0) ThrowErrno("unlockpt");
    char name[256];
    if (::ptsname_r(master.fFd, name, sizeof name) != 0) ThrowErrno("ptsname_r");

    // The slave's settings outlive this open: both ends share them, and
    // they stay when the last client closes.
    TFdGuard slave{::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (slave.fFd < 0) ThrowErrno(std::string("open ") + name);
    if (!MakeRaw(slave.fFd) || !SetLineSpeed(slave.fFd, kInitialBaudRate)) {
        ThrowErrno(std::string("set up ") + name);
    }
    const int flags = ::fcntl(master.fFd, F_GETFL);
    if (flags < 0 || ::fcntl(master.fFd, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
    return TLinePort(master.Release(), name, true);
}

TLinePort TLinePort::OpenDevice(const std::string& aPath, std::optional<std::uint32_t> aBaudRate) {
    TFdGuard device{::open(aPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (device.fFd < 0) ThrowErrno("open " + aPath);
    if (!MakeRaw(device.fFd)) ThrowErrno("set up " + aPath);
    if (aBaudRate && !SetLineSpeed(device.fFd, *aBaudRate)) ThrowErrno("set the speed of " + aPath);
    return TLinePort(device.Release(), aPath, false);
}

TLinePort::TLinePort(TLinePort&& aOther) noexcept
    : fFd(std::exchange(aOther.fFd, -1)),
      fClientPath(std::move(aOther.fClientPath)),
      fPseudoTerminal(aOther.fPseudoTerminal) {}

TLinePort& TLinePort::operator=(TLinePort&& aOther) noexcept {
    if (this != &aOther) {
        if (fFd >= 0) ::close(fFd);
        fFd = std::exchange(aOther.fFd, -1);
        fClientPath = std::move(aOther.fClientPath);
        fPseudoTerminal = aOther.fPseudoTerminal;
    }
    return *this;
}

TLinePort::~TLinePort() {
    if (fFd >= 0) ::close(fFd);
}

void TLinePort::AfterClientClosed() const {
    if (!fPseudoTerminal) return;
    // A hang-up still reported means nobody has opened the slave since: a
    // hold found below is the old client's, not a new one's.
    pollfd master{fFd, POLLIN, 0};
    const bool stillClosed = ::poll(&master, 1, 0) >= 0 && (master.revents & POLLHUP) != 0;
    // Best effort: if the slave cannot be opened (a new client holds it
    // exclusively), that client has started afresh anyway.
    TFdGuard slave{::open(fClientPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (slave.fFd < 0) return;
    ::tcflush(slave.fFd, TCIFLUSH);
    if (stillClosed) ::ioctl(slave.fFd, TIOCNXCL);
}

TClientLink::TClientLink(std::string aLinkPath, std::string aTarget)
    : fLinkPath(std::move(aLinkPath)), fTarget(std::move(aTarget)) {
    struct stat info {};
    if (::lstat(fLinkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            throw std::system_error(std::make_error_code(std::errc::file_exists),
                                    fLinkPath + " exists and is not a symbolic link");
        }
        if (::unlink(fLinkPath.c_str()) != 0) ThrowErrno("unlink " + fLinkPath);
    }
    if (::symlink(fTarget.c_str(), fLinkPath.c_str()) != 0) ThrowErrno("symlink " + fLinkPath);
}

TClientLink::~TClientLink() {
    char target[4096];
    const ssize_t size = ::readlink(fLinkPath.c_str(), target, sizeof target - 1);
    if (size >= 0 && std::string(target, std::size_t(size)) == fTarget) ::unlink(fLinkPath.c_str());
}

}  // namespace linesim
