// Driver discovery on Linux: the executable's folder from /proc/self/exe, the
// pattern "*.so", dot-files hidden, no system mark.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>
#include <system_error>

#include "driver_discovery.h"
#include "driver_files.h"
#include "utf8_path.h"

namespace {

constexpr std::string_view kLibrarySuffix = ".so";

struct TDirCloser {
    void operator()(DIR* aDir) const { closedir(aDir); }
};

}  // namespace

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !exe.is_absolute()) return {};
    return Utf8FromPath(exe.parent_path() / "");  // "/" for a program in the root
}

std::vector<std::string> ListDriverFileNames(const std::filesystem::path& aFolder) {
    std::vector<std::string> names;
    const int folderFd = open(aFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return names;
    const std::unique_ptr<DIR, TDirCloser> dir(fdopendir(folderFd));
    if (!dir) {
        close(folderFd);
        return names;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.front() == '.') continue;  // hidden, and "." and ".."
        if (!name.ends_with(kLibrarySuffix)) continue;
        // lstat, not stat: a symbolic link is no file of this folder and
        // could bring in a library from anywhere.
        struct stat info {};
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        names.emplace_back(name);
    }
    return names;
}
