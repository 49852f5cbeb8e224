// The POSIX side of port_open_cause.h: the holders from /proc, the group's
// access from the device's mode and the user's groups.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "port_open_cause.h"

namespace {

namespace fs = std::filesystem;

bool AllDigits(const std::string& aText) {
    return !aText.empty() &&
           std::all_of(aText.begin(), aText.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Whether one of aProcessDir's descriptors is the character device aDevice.
bool HoldsDevice(const fs::path& aProcessDir, dev_t aDevice) {
    std::error_code error;
    for (fs::directory_iterator it(aProcessDir / "fd", error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        // stat follows the descriptor's link to what it has open.
        if (::stat(it->path().c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == aDevice) return true;
    }
    return false;
}

std::string ProgramName(const fs::path& aProcessDir) {
    std::string name;
    std::ifstream comm(aProcessDir / "comm");
    std::getline(comm, name);
    return name.empty() ? "?" : name;
}

// Whether this process has group aGroup, as its own or a supplementary one.
bool ProcessHasGroup(gid_t aGroup) {
    if (::getegid() == aGroup) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, aGroup) != groups.begin() + got;
}

// Whether the account of this process's user lists group aGroup (the group
// database, which a login reads: a later usermod shows here at once).
bool UserInGroup(gid_t aGroup) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* user = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) return false;
    if (user->pw_gid == aGroup) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + count, aGroup) != groups.begin() + count;
}

TGroupAccess GroupAccessOf(const std::string& aDevicePath) {
    struct stat info {};
    if (::stat(aDevicePath.c_str(), &info) != 0) return gaUnknown;
    const bool readWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    return GroupAccessFrom(readWrite, ProcessHasGroup(info.st_gid), UserInGroup(info.st_gid));
}

}  // namespace

std::vector<TPortHolder> FindPortHolders(const std::string& aDevicePath, const std::string& aProcDir) {
    std::vector<TPortHolder> holders;
    struct stat device {};
    if (::stat(aDevicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return holders;
    std::error_code error;
    for (fs::directory_iterator it(aProcDir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!AllDigits(name) || !HoldsDevice(it->path(), device.st_rdev)) continue;
        holders.push_back({static_cast<std::int32_t>(std::stol(name)), ProgramName(it->path())});
    }
    std::sort(holders.begin(), holders.end(),
              [](const TPortHolder& aLeft, const TPortHolder& aRight) { return aLeft.fPid < aRight.fPid; });
    return holders;
}

TPortOpenFacts LookIntoPortOpenError(const std::string& aPortName, const TPortOpenError& aError,
                                     const std::string& aProcDir) {
    TPortOpenFacts facts;
    if (aError.fCause == pocBusy)
        facts.fHolders = FindPortHolders(aPortName, aProcDir.empty() ? kProcDir : aProcDir);
    else if (aError.fCause == pocNoPermission && !aError.fDeviceGroup.empty())
        facts.fGroupAccess = GroupAccessOf(aPortName);
    return facts;
}
