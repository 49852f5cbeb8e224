/*
 * Builds the surroundings a loader test needs and reads back what happened in them. A test copies
 * fixture DLLs from beside the program into a TTempFolder, has them loaded, then asks the loader
 * by path which are still there. TFixtureEvents keeps a folder of its own for the log and names it
 * in the environment, so it must exist before the first fixture loads. Every query reads the log
 * afresh and sees the events written up to then.
 */
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

fs::path TestProgramFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("GetModuleFileNameW failed");
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length proves it whole: with 260 characters, a result of 259 is complete, while 260
        // doubles the buffer to 520.
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

fs::path FixturePath(const std::string& aFixture) {
    return (TestProgramFolder() / TARVEL_FIXTURE_FOLDER / (aFixture + TARVEL_FIXTURE_SUFFIX)).lexically_normal();
}

bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Leaves the reference count alone; a counted handle would itself keep the module loaded. The full
// path tells apart copies of one fixture under different names.
bool IsModuleLoaded(const fs::path& aPath) {
    HMODULE module = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, aPath.c_str(), &module) != FALSE;
}

std::string Utf8(const fs::path& aPath) {
    // u8string() gives char8_t in C++20, so the bytes are copied unchanged into a plain string.
    const std::u8string text = aPath.u8string();
    return std::string(text.begin(), text.end());
}

TTempFolder::TTempFolder() {
    const fs::path base = fs::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
        const fs::path candidate = base / (L"tarvel-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                           std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt));
        // Creation fails if the name exists, so a folder made here belongs to this object alone. A
        // second one in the same process and tick moves on from "-0" to "-1".
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            fPath = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100)
            throw std::runtime_error("cannot make a temporary folder");
    }
}

TTempFolder::~TTempFolder() {
    // With an error code remove_all does not throw out of the destructor; a DLL that is still
    // loaded cannot be deleted and stays behind.
    std::error_code ignored;
    fs::remove_all(fPath, ignored);
}

fs::path TTempFolder::Copy(const fs::path& aFrom, const std::wstring& aName) const {
    const fs::path target = fPath / aName;
    // Throws if the target exists, so a test cannot overwrite a file by using a name twice.
    fs::copy_file(aFrom, target);
    return target;
}

fs::path TTempFolder::WriteText(const std::wstring& aName, const std::string& aText) const {
    const fs::path target = fPath / aName;
    // Binary mode keeps "\n" as written, and the temporary stream closes the file before the path
    // is returned.
    std::ofstream(target, std::ios::binary) << aText;
    return target;
}

void TTempFolder::Mark(const std::wstring& aName, DWORD aAttributes) const {
    const fs::path file = fPath / aName;
    // A failed ASSERT only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), aAttributes)) << "error " << ::GetLastError();
    ASSERT_EQ(::GetFileAttributesW(file.c_str()) & aAttributes, aAttributes)
        << "the file system kept no attributes for " << Utf8(file);
}

TFixtureEvents::TFixtureEvents() {
    // The C runtime's environment, which the fixture DLLs read with getenv:
    // they share this program's msvcrt.dll.
    const std::string file = Utf8(fFolder.File(L"events.log"));
    ::_putenv_s("TARVEL_FIXTURE_LOG", file.c_str());
}

TFixtureEvents::~TFixtureEvents() { ::_putenv_s("TARVEL_FIXTURE_LOG", ""); }

// Each event is two words parted by white space. Without a log file the result is empty, so
// Count() gives 0.
std::vector<std::pair<std::string, std::string>> TFixtureEvents::Read() const {
    std::vector<std::pair<std::string, std::string>> events;
    std::ifstream file(fFolder.File(L"events.log"));
    std::string fixture, event;
    while (file >> fixture >> event) events.emplace_back(fixture, event);
    return events;
}

int TFixtureEvents::Count(const std::string& aFixture, const std::string& aEvent) const {
    int count = 0;
    for (const auto& [fixture, event] : Read())
        if (fixture == aFixture && event == aEvent) ++count;
    return count;
}

std::vector<std::string> TFixtureEvents::Loaded() const {
    std::vector<std::string> loaded;
    for (const auto& [fixture, event] : Read())
        if (event == "load") loaded.push_back(fixture);
    return loaded;
}
