/*
 * Sets the Windows console to UTF-8, rebuilds the arguments as UTF-8 from the wide command line,
 * and turns signals into one atomic flag. Nothing raises the flag until InstallStopHandlers has
 * run, and once raised it stays so for StopRequested to poll.
 */
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <atomic>
#include <csignal>

#include "cli_platform.h"

namespace {

std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int aSignal) {
    gStopRequested.store(true);
    // The C runtime puts the default back before calling a handler.
    std::signal(aSignal, OnStopSignal);
}

std::string Utf8(const wchar_t* aText) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, aText, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminating zero: 0 is a failed conversion, 1 an empty text, and both
    // give an empty string.
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, aText, -1, text.data(), size, nullptr, nullptr);
    // Drops the terminating zero the call wrote: "scan" gives size 5 and a text of 4.
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

}  // namespace

void PrepareConsole() { ::SetConsoleOutputCP(CP_UTF8); }

std::vector<std::string> ProgramArguments(int aArgc, char** aArgv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(aArgv + (aArgc > 0 ? 1 : 0), aArgv + aArgc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool IsTerminal(std::FILE* aStream) { return ::_isatty(::_fileno(aStream)) != 0; }

void InstallStopHandlers() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGBREAK, OnStopSignal);
}

bool StopRequested() { return gStopRequested.load(); }
