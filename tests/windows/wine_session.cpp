#include "wine_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// No Mono or Gecko installers (they would ask), no menu entries or file
// associations written into the user's desktop, no display: the programs
// under test are console programs.
const char* const kDllOverrides = "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=";

// Far longer than any pause between two programs of a run.
constexpr int kServerLingerS = 300;

// The environment with aOwn replacing variables of the same name.
std::vector<std::string> Merged(const std::vector<std::string>& aOwn) {
    const auto named = [](std::string_view aEntry) { return aEntry.substr(0, aEntry.find('=') + 1); };
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& own : aOwn) replaced = replaced || named(*entry) == named(own);
        if (!replaced) merged.emplace_back(*entry);
    }
    merged.insert(merged.end(), aOwn.begin(), aOwn.end());
    return merged;
}

}  // namespace

TWineSession::TWineSession() {
    std::string pattern = (fs::path(TARVEL_WINE_WORK_DIR) / "wine-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + " failed");
    fFolder = pattern;
    fPrefix = fFolder / "prefix";
    fs::create_directories(fPrefix);
    fs::create_directories(fFolder / "home");
}

bool TWineSession::Start(std::string& aError) {
    // A server of our own that stays between programs until we end it: the
    // session, and with it the COM ports as set up here, lasts for the whole
    // run, and each program starts in a quarter of a second instead of
    // several. Should this program die before it ends the server, the server
    // goes by itself once no program has run in it for kServerLingerS.
    fServerStarted = true;
    if (!RunTool({TARVEL_WINESERVER, "-p" + std::to_string(kServerLingerS)})) {
        aError = "wineserver -p failed";
    } else if (!RunTool({TARVEL_WINE64, "wineboot", "-i"})) {
        aError = "wineboot -i failed";
    } else if (!fs::exists(fPrefix / "drive_c" / "windows" / "system32")) {
        aError = "wineboot made no prefix in " + fPrefix.string();
    } else {
        RemoveMachinePorts();
        return true;
    }
    std::ifstream log(SetupLog());
    aError += ":\n" + std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return false;
}

TWineSession::~TWineSession() {
    if (fServerStarted) {
        RunTool({TARVEL_WINESERVER, "-k"});
        RunTool({TARVEL_WINESERVER, "-w"});
    }
    // remove_all takes symbolic links themselves, not what they point at
    // (the prefix's z: is /).
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
}

std::vector<std::string> TWineSession::Environment(const std::vector<std::string>& aExtra) const {
    std::vector<std::string> own = {"WINEPREFIX=" + fPrefix.string(),      "WINEDEBUG=-all", kDllOverrides,
                                    "HOME=" + (fFolder / "home").string(), "DISPLAY=",       "WAYLAND_DISPLAY="};
    own.insert(own.end(), aExtra.begin(), aExtra.end());
    return own;
}

bool TWineSession::RunTool(const std::vector<std::string>& aArgs) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string log = SetupLog().string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = Merged(Environment({}));
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TCliResult TWineSession::Run(const fs::path& aProgram, const std::vector<std::string>& aArgs,
                             const std::vector<std::string>& aEnvironment) const {
    RemoveMachinePorts();
    std::vector<std::string> args = {aProgram.string()};
    args.insert(args.end(), aArgs.begin(), aArgs.end());
    return TCliProcess({.fArgs = args, .fProgram = TARVEL_WINE64, .fEnvironment = Environment(aEnvironment)}).Finish();
}

void TWineSession::RemoveMachinePorts() const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fPrefix / "dosdevices", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("com", 0) != 0 || !entry.is_symlink()) continue;
        // Ours lead to the pseudo-terminals of simulated lines.
        if (fs::read_symlink(entry.path(), error).string().rfind("/dev/pts/", 0) == 0) continue;
        fs::remove(entry.path(), error);
    }
}

TWineComPort::TWineComPort(const TWineSession& aSession, int aNumber, const std::string& aDevice)
    : fLink(aSession.Prefix() / "dosdevices" / ("com" + std::to_string(aNumber))),
      fName("COM" + std::to_string(aNumber)) {
    fs::create_symlink(aDevice, fLink);
}

TWineComPort::~TWineComPort() {
    std::error_code ignored;
    fs::remove(fLink, ignored);
}
