// Driver discovery on Windows: the executable's folder from
// GetModuleFileNameW, the pattern "*.dll", hidden and system attributes.
#include <windows.h>

#include <exception>
#include <memory>
#include <string_view>

#include "driver_discovery.h"
#include "driver_files.h"
#include "utf8_path.h"

namespace {

// Long paths need more than MAX_PATH; past this there is no valid path.
constexpr std::size_t kMaxModulePathChars = 32768;

struct TFindCloser {
    void operator()(HANDLE aFind) const { FindClose(aFind); }
};

bool IsSymbolicLink(const WIN32_FIND_DATAW& aData) {
    if ((aData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    return aData.dwReserved0 == IO_REPARSE_TAG_SYMLINK || aData.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// The pattern also matches 8.3 short names ("x.dllold" is found as "X~1.DLL"),
// so the long name is checked again, ignoring case as the file system does.
bool HasLibrarySuffix(const wchar_t* aName) {
    const std::wstring_view name = aName;
    constexpr std::wstring_view kSuffix = L".dll";
    if (name.size() <= kSuffix.size()) return false;
    const std::wstring_view tail = name.substr(name.size() - kSuffix.size());
    return CompareStringOrdinal(tail.data(), static_cast<int>(tail.size()), kSuffix.data(),
                                static_cast<int>(kSuffix.size()), TRUE) == CSTR_EQUAL;
}

bool IsDriverFile(const WIN32_FIND_DATAW& aData) {
    constexpr DWORD kSkipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (aData.dwFileAttributes & kSkipped) == 0 && !IsSymbolicLink(aData) && HasLibrarySuffix(aData.cFileName);
}

}  // namespace

std::string ProgramFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (buffer.size() >= kMaxModulePathChars) return {};
        buffer.resize(buffer.size() * 2);  // truncated
    }
    try {
        return Utf8FromPath(std::filesystem::path(buffer).parent_path() / L"");
    } catch (const std::exception&) {
        return {};  // not representable in UTF-8
    }
}

std::vector<std::string> ListDriverFileNames(const std::filesystem::path& aFolder) {
    std::vector<std::string> names;
    const std::filesystem::path pattern = (aFolder / L"*.dll").make_preferred();
    WIN32_FIND_DATAW data{};
    HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) return names;
    const std::unique_ptr<void, TFindCloser> closer(found);
    do {
        if (!IsDriverFile(data)) continue;
        try {
            names.push_back(Utf8FromPath(std::filesystem::path(data.cFileName)));
        } catch (const std::exception&) {
            // a name with broken UTF-16 cannot be passed on; skip it
        }
    } while (FindNextFileW(found, &data));
    return names;
}
