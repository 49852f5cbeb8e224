// Lib_TiltRT40.dll and Lib_TiltZLT.dll as the Windows loader handles them:
// exactly three exports, DllMain's attach (kind 1 before any object exists)
// and detach (the device object freed once, thread notifications leaving it
// alone), FreeDeviceObject called twice.
//
// To see a library free its device object, the test points the library's
// import of free() from msvcrt.dll (a slot of its import address table) at a
// counter: the library's operator delete ends there.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "device.h"
#include "driver_library.h"
#include "windows_test_support.h"

namespace {

using TFreeFunc = void (*)(void*);

std::atomic<void*> gWatched{nullptr};
std::atomic<int> gWatchedFrees{0};
std::atomic<TFreeFunc> gRealFree{nullptr};

void CountingFree(void* aPointer) {
    if (aPointer != nullptr && aPointer == gWatched.load()) ++gWatchedFrees;
    gRealFree.load()(aPointer);
}

template <class T>
T* At(HMODULE aModule, DWORD aOffset) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(aModule) + aOffset);
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE aModule, int aEntry) {
    const auto* dos = At<IMAGE_DOS_HEADER>(aModule, 0);
    const auto* nt = At<IMAGE_NT_HEADERS>(aModule, static_cast<DWORD>(dos->e_lfanew));
    return nt->OptionalHeader.DataDirectory[aEntry];
}

// The names in the module's export table, and how many functions it exports
// in all (by name or by number alone).
struct TExports {
    std::set<std::string> fNames;
    DWORD fFunctions = 0;
};

TExports ExportsOf(HMODULE aModule) {
    TExports exports;
    const IMAGE_DATA_DIRECTORY& directory = Directory(aModule, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (directory.Size == 0) return exports;
    const auto* table = At<IMAGE_EXPORT_DIRECTORY>(aModule, directory.VirtualAddress);
    const auto* names = At<DWORD>(aModule, table->AddressOfNames);
    for (DWORD i = 0; i < table->NumberOfNames; ++i) exports.fNames.insert(At<char>(aModule, names[i]));
    exports.fFunctions = table->NumberOfFunctions;
    return exports;
}

// Points aModule's import of aFunction from aLibrary at aReplacement and
// returns what the slot held, or nullptr when the module has no such import.
void* RedirectImport(HMODULE aModule, const char* aLibrary, const char* aFunction, void* aReplacement) {
    const IMAGE_DATA_DIRECTORY& directory = Directory(aModule, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (directory.Size == 0) return nullptr;
    for (auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(aModule, directory.VirtualAddress); library->Name != 0;
         ++library) {
        if (::_stricmp(At<char>(aModule, library->Name), aLibrary) != 0) continue;
        const DWORD lookup = library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        auto* name = At<IMAGE_THUNK_DATA>(aModule, lookup);
        auto* slot = At<IMAGE_THUNK_DATA>(aModule, library->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = At<IMAGE_IMPORT_BY_NAME>(aModule, static_cast<DWORD>(name->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), aFunction) != 0) continue;
            DWORD protection = 0;
            if (!::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection))
                return nullptr;
            void* previous = reinterpret_cast<void*>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(aReplacement);
            ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

struct TLibraryCase {
    const char* fName;
    const wchar_t* fFile;
    const char* fDeviceName;
};

void PrintTo(const TLibraryCase& aCase, std::ostream* aOut) { *aOut << aCase.fName; }

const TLibraryCase kLibraries[] = {
    {"RT40", L"Lib_TiltRT40.dll", "Инклинометр цифровой ВЕКТ РТ40"},
    {"ZLT", L"Lib_TiltZLT.dll", "Инклинометр цифровой ВЕКТ. ЗЛТ"},
};

class DriverLibrary : public ::testing::TestWithParam<TLibraryCase> {
protected:
    void SetUp() override { fPath = TestProgramFolder() / GetParam().fFile; }

    void TearDown() override {
        if (fModule != nullptr) ::FreeLibrary(fModule);
        gWatched = nullptr;
    }

    // Loaded as the program loads its drivers.
    void Load() {
        fModule =
            ::LoadLibraryExW(fPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        ASSERT_NE(nullptr, fModule) << "error " << ::GetLastError();
        fGetDeviceKind = reinterpret_cast<TGetDeviceKindFunc>(
            reinterpret_cast<void*>(::GetProcAddress(fModule, kGetDeviceKindExport)));
        fGetDeviceObject = reinterpret_cast<TGetDeviceObjectFunc>(
            reinterpret_cast<void*>(::GetProcAddress(fModule, kGetDeviceObjectExport)));
        fFreeDeviceObject = reinterpret_cast<TFreeDeviceObjectFunc>(
            reinterpret_cast<void*>(::GetProcAddress(fModule, kFreeDeviceObjectExport)));
        ASSERT_NE(nullptr, fGetDeviceKind);
        ASSERT_NE(nullptr, fGetDeviceObject);
        ASSERT_NE(nullptr, fFreeDeviceObject);
    }

    // Counts from now on how often the library frees aObject.
    void WatchFrees(void* aObject) {
        void* previous = RedirectImport(fModule, "msvcrt.dll", "free", reinterpret_cast<void*>(&CountingFree));
        ASSERT_NE(nullptr, previous) << "the library imports no free() from msvcrt.dll";
        gRealFree = reinterpret_cast<TFreeFunc>(previous);
        gWatchedFrees = 0;
        gWatched = aObject;
    }

    // Unloads and checks the module left the process.
    void Unload() {
        ASSERT_TRUE(::FreeLibrary(fModule));
        fModule = nullptr;
        EXPECT_FALSE(IsModuleLoaded(fPath)) << "still loaded";
    }

    std::filesystem::path fPath;
    HMODULE fModule = nullptr;
    TGetDeviceKindFunc fGetDeviceKind = nullptr;
    TGetDeviceObjectFunc fGetDeviceObject = nullptr;
    TFreeDeviceObjectFunc fFreeDeviceObject = nullptr;
};

TEST_P(DriverLibrary, ExportsExactlyItsThreeEntryPoints) {
    ASSERT_NO_FATAL_FAILURE(Load());
    const TExports exports = ExportsOf(fModule);
    EXPECT_EQ((std::set<std::string>{"FreeDeviceObject", "GetDeviceKind", "GetDeviceObject"}), exports.fNames);
    EXPECT_EQ(3u, exports.fFunctions);
    ASSERT_NO_FATAL_FAILURE(Unload());
}

TEST_P(DriverLibrary, AttachSetsKindOneBeforeAnyObjectAndDetachFreesTheObjectOnce) {
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(1, fGetDeviceKind());
    TCustomInclinometerDevice* device = fGetDeviceObject();
    ASSERT_NE(nullptr, device);
    ASSERT_NO_FATAL_FAILURE(WatchFrees(device));
    // A thread that starts and ends sends DllMain its own notifications,
    // which must leave the object alone.
    std::thread([] {}).join();
    EXPECT_EQ(0, gWatchedFrees.load());
    EXPECT_EQ(GetParam().fDeviceName, device->DeviceName());
    EXPECT_EQ(1, fGetDeviceKind());

    ASSERT_NO_FATAL_FAILURE(Unload());
    EXPECT_EQ(1, gWatchedFrees.load());
}

TEST_P(DriverLibrary, FreeDeviceObjectTwiceFreesOnceAndDetachFreesNothingMore) {
    ASSERT_NO_FATAL_FAILURE(Load());
    TCustomInclinometerDevice* device = fGetDeviceObject();
    ASSERT_NE(nullptr, device);
    ASSERT_NO_FATAL_FAILURE(WatchFrees(device));
    EXPECT_EQ(0, fFreeDeviceObject());
    EXPECT_EQ(1, gWatchedFrees.load());
    EXPECT_EQ(0, fFreeDeviceObject());
    EXPECT_EQ(1, gWatchedFrees.load());
    ASSERT_NO_FATAL_FAILURE(Unload());
    EXPECT_EQ(1, gWatchedFrees.load());
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverLibrary, ::testing::ValuesIn(kLibraries),
                         [](const auto& aInfo) { return std::string(aInfo.param.fName); });

}  // namespace
