// Lib_TiltRT40 loaded from the output folder the way the program loads it.
//
// To see the library destroy its device object, this program replaces the
// global operator new/delete and exports them (it is linked with
// -rdynamic), so the module's allocations come here too. The device model
// stays hidden in both, so the module keeps its own DeviceKind.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "common/device.h"
#include "common/driver_library.h"
#include "scripted_transport.h"

using namespace tiltrt40_test;

// --- Allocation watch ----------------------------------------------------

namespace {

// Pointers whose releases are counted, until the address is handed out again.
struct TWatchedBlock {
    // Null while the slot is idle, which is why the two Note functions skip null pointers: a
    // failed allocation or a delete of null would otherwise match it.
    std::atomic<void*> Pointer{nullptr};
    std::atomic<int> Releases{0};
    // Set once the heap hands the watched address out again. From then on a release of that
    // address belongs to another object and must not count.
    std::atomic<bool> Reused{false};
};
// Constant-initialised, so the slots already hold valid values when operator new runs during the
// start-up of other static objects.
TWatchedBlock gWatched[2];

void NoteAllocated(void* aPointer) {
    for (TWatchedBlock& block : gWatched)
        if (aPointer != nullptr && block.Pointer.load() == aPointer) block.Reused = true;
}

// Matches by exact address, so a block counts only if operator delete receives the same pointer
// that was given to Watch.
void NoteReleased(void* aPointer) {
    for (TWatchedBlock& block : gWatched)
        if (aPointer != nullptr && block.Pointer.load() == aPointer && !block.Reused) ++block.Releases;
}

// Pointer is stored last, so the counters are already cleared when the slot starts to match the
// new address. Call it while the object is alive, since releases before the call are not seen.
void Watch(int aSlot, void* aPointer) {
    gWatched[aSlot].Reused = false;
    gWatched[aSlot].Releases = 0;
    gWatched[aSlot].Pointer = aPointer;
}

// Shared by the throwing and the nothrow operators; returns null on failure. A request for zero
// bytes becomes one byte, because malloc(0) may return null, which AllocateOrThrow would take for
// exhausted memory.
void* Allocate(std::size_t aSize, std::size_t aAlignment = 0) {
    if (aSize == 0) aSize = 1;
    void* pointer = nullptr;
    // malloc already satisfies alignments up to that of max_align_t, and the default 0 takes this
    // path too. A larger one, say 64, goes to posix_memalign.
    if (aAlignment <= alignof(std::max_align_t)) {
        pointer = std::malloc(aSize);
    } else if (posix_memalign(&pointer, aAlignment, aSize) != 0) {
        // The pointer's value is not to be relied on after a failed posix_memalign, so it is set
        // to null for the callers that test it.
        pointer = nullptr;
    }
    NoteAllocated(pointer);
    return pointer;
}

void* AllocateOrThrow(std::size_t aSize, std::size_t aAlignment = 0) {
    void* pointer = Allocate(aSize, aAlignment);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void Release(void* aPointer) {
    // Must come before free: once the block is back in the heap, another thread could get the same
    // address and mark the slot as reused before this release was counted.
    NoteReleased(aPointer);
    std::free(aPointer);
}

}  // namespace

// Default visibility puts the operators into the program's dynamic symbol table even when the rest
// is compiled hidden. Without it the module would bind to the standard library's operators and its
// releases would go unseen.
#define TEST_EXPORT __attribute__((visibility("default")))
using std::align_val_t;
using std::nothrow_t;
using std::size_t;

// The scalar, array, aligned and nothrow forms are replaced together, so that a block never comes
// from one allocator and goes back to another.
TEST_EXPORT void* operator new(size_t n) { return AllocateOrThrow(n); }
TEST_EXPORT void* operator new[](size_t n) { return AllocateOrThrow(n); }
TEST_EXPORT void* operator new(size_t n, const nothrow_t&) noexcept { return Allocate(n); }
TEST_EXPORT void* operator new[](size_t n, const nothrow_t&) noexcept { return Allocate(n); }
TEST_EXPORT void* operator new(size_t n, align_val_t a) { return AllocateOrThrow(n, size_t(a)); }
TEST_EXPORT void* operator new[](size_t n, align_val_t a) { return AllocateOrThrow(n, size_t(a)); }
TEST_EXPORT void* operator new(size_t n, align_val_t a, const nothrow_t&) noexcept { return Allocate(n, size_t(a)); }
TEST_EXPORT void* operator new[](size_t n, align_val_t a, const nothrow_t&) noexcept { return Allocate(n, size_t(a)); }
// Size and alignment are ignored in the forms below, because free takes blocks from both malloc
// and posix_memalign.
TEST_EXPORT void operator delete(void* p) noexcept { Release(p); }
TEST_EXPORT void operator delete[](void* p) noexcept { Release(p); }
TEST_EXPORT void operator delete(void* p, size_t) noexcept { Release(p); }
TEST_EXPORT void operator delete[](void* p, size_t) noexcept { Release(p); }
TEST_EXPORT void operator delete(void* p, const nothrow_t&) noexcept { Release(p); }
TEST_EXPORT void operator delete[](void* p, const nothrow_t&) noexcept { Release(p); }
TEST_EXPORT void operator delete(void* p, align_val_t) noexcept { Release(p); }
TEST_EXPORT void operator delete[](void* p, align_val_t) noexcept { Release(p); }
TEST_EXPORT void operator delete(void* p, size_t, align_val_t) noexcept { Release(p); }
TEST_EXPORT void operator delete[](void* p, size_t, align_val_t) noexcept { Release(p); }
TEST_EXPORT void operator delete(void* p, align_val_t, const nothrow_t&) noexcept { Release(p); }
TEST_EXPORT void operator delete[](void* p, align_val_t, const nothrow_t&) noexcept { Release(p); }

// --- Dynamic symbol table ------------------------------------------------

namespace {

template <class T>
bool ReadAt(const std::string& aFile, std::size_t aOffset, T& aValue) {
    // Comparing the offset first keeps the subtraction from wrapping around. In a file of 100
    // bytes, a 4-byte read at 98 finds 2 bytes left and fails.
    if (aOffset > aFile.size() || aFile.size() - aOffset < sizeof(T)) return false;
    // Copied rather than cast, since a structure inside the string need not be aligned for its
    // type.
    std::memcpy(&aValue, aFile.data() + aOffset, sizeof(T));
    return true;
}

// Names of the symbols the module defines and lets others bind to: global or
// weak, not hidden, not undefined. Empty when the file is not a sound ELF.
template <class TEhdr, class TShdr, class TSym>
std::optional<std::set<std::string>> ExportedSymbols(const std::string& aFile) {
    TEhdr header;
    // The section table is walked in steps of sizeof(TShdr), so a file with another entry size
    // cannot be read by this instantiation.
    if (!ReadAt(aFile, 0, header) || header.e_shentsize != sizeof(TShdr)) return std::nullopt;
    std::set<std::string> names;
    bool foundTable = false;
    for (std::size_t s = 0; s < header.e_shnum; ++s) {
        TShdr section;
        if (!ReadAt(aFile, header.e_shoff + s * sizeof(TShdr), section)) return std::nullopt;
        // Only the dynamic table counts, as it is what the loader binds against; the ordinary
        // symbol table may be stripped or list local names.
        if (section.sh_type != SHT_DYNSYM) continue;
        // sh_link of a symbol table is the index of the section that holds its names.
        TShdr strings;
        if (section.sh_entsize != sizeof(TSym) ||
            !ReadAt(aFile, header.e_shoff + section.sh_link * sizeof(TShdr), strings))
            return std::nullopt;
        foundTable = true;
        for (std::size_t i = 0; i < section.sh_size / sizeof(TSym); ++i) {
            TSym symbol;
            if (!ReadAt(aFile, section.sh_offset + i * sizeof(TSym), symbol)) return std::nullopt;
            // The upper four bits of st_info are the binding and the lower four the type: 0x12 is
            // binding 1, global, and type 2, function. Visibility is the low two bits of st_other.
            const unsigned binding = symbol.st_info >> 4;
            const unsigned visibility = symbol.st_other & 0x3;
            // Undefined entries are the module's imports. The reserved entry 0 is undefined as
            // well and drops out here.
            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL) continue;
            if (visibility == STV_HIDDEN || visibility == STV_INTERNAL) continue;
            const std::size_t at = strings.sh_offset + symbol.st_name;
            if (at >= aFile.size()) return std::nullopt;
            // A name runs to its zero byte; one that reaches the end of the file without it makes
            // the whole file unsound.
            const std::size_t end = aFile.find('\0', at);
            if (end == std::string::npos) return std::nullopt;
            names.insert(aFile.substr(at, end - at));
        }
    }
    // Keeps a file without a dynamic table apart from one whose table exports nothing, which gives
    // an empty set.
    if (!foundTable) return std::nullopt;
    return names;
}

std::optional<std::set<std::string>> ExportedSymbols(const std::string& aFile) {
    // The size test comes first, so that the signature and the class byte can be read without
    // leaving the string.
    if (aFile.size() < EI_NIDENT || std::memcmp(aFile.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
    if (aFile[EI_CLASS] == ELFCLASS64) return ExportedSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(aFile);
    if (aFile[EI_CLASS] == ELFCLASS32) return ExportedSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(aFile);
    return std::nullopt;
}

// --- The library ---------------------------------------------------------

class TiltRT40Library : public ::testing::Test {
protected:
    // Only builds the path. Loading is left to the tests, so the export test can read the file
    // without running any of its code.
    void SetUp() override {
        const char* folder = std::getenv("TARVEL_BIN_DIR");
        ASSERT_NE(nullptr, folder) << "TARVEL_BIN_DIR names the output folder";
        fPath = std::string(folder) + "/Lib_TiltRT40.so";
    }

    // Closes the module for a test that stopped early; after Unload the handle is null and nothing
    // is left to do.
    void TearDown() override {
        if (fHandle != nullptr) dlclose(fHandle);
    }

    // A failed assertion only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to keep from calling null pointers.
    void Load() {
        fHandle = dlopen(fPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, fHandle) << dlerror();
        fGetDeviceKind = reinterpret_cast<TGetDeviceKindFunc>(dlsym(fHandle, kGetDeviceKindExport));
        fGetDeviceObject = reinterpret_cast<TGetDeviceObjectFunc>(dlsym(fHandle, kGetDeviceObjectExport));
        fFreeDeviceObject = reinterpret_cast<TFreeDeviceObjectFunc>(dlsym(fHandle, kFreeDeviceObjectExport));
        ASSERT_NE(nullptr, fGetDeviceKind);
        ASSERT_NE(nullptr, fGetDeviceObject);
        ASSERT_NE(nullptr, fFreeDeviceObject);
    }

    // Unloads and checks the module really left the process.
    void Unload() {
        ASSERT_EQ(0, dlclose(fHandle)) << dlerror();
        // Cleared at once, so that TearDown does not close the handle a second time.
        fHandle = nullptr;
        // RTLD_NOLOAD loads nothing and gives a handle only if the module is still resident. Such
        // a handle adds a reference, hence the dlclose below.
        void* again = dlopen(fPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(nullptr, again) << "still loaded";
        if (again != nullptr) dlclose(again);
    }

    std::string fPath;
    void* fHandle = nullptr;
    TGetDeviceKindFunc fGetDeviceKind = nullptr;
    TGetDeviceObjectFunc fGetDeviceObject = nullptr;
    TFreeDeviceObjectFunc fFreeDeviceObject = nullptr;
};

}  // namespace

TEST_F(TiltRT40Library, ExportsOnlyTheThreeEntryPoints) {
    std::ifstream in(fPath, std::ios::binary);
    ASSERT_TRUE(in) << fPath;
    // The parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto exported = ExportedSymbols(file);
    ASSERT_TRUE(exported.has_value()) << "no readable dynamic symbol table in " << fPath;
    EXPECT_EQ((std::set<std::string>{"FreeDeviceObject", "GetDeviceKind", "GetDeviceObject"}), *exported);
}

TEST_F(TiltRT40Library, KindIsOneFromLoadOnwardsAndStaysTheLibrarys) {
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(1, fGetDeviceKind());
    // This program's own copy of the model was never initialised.
    EXPECT_EQ(0, DeviceKind);
    ASSERT_NO_FATAL_FAILURE(Unload());
}

TEST_F(TiltRT40Library, DeviceObjectWorksThroughTheProgramsTransport) {
    ASSERT_NO_FATAL_FAILURE(Load());
    TCustomInclinometerDevice* device = fGetDeviceObject();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ("Инклинометр цифровой ВЕКТ РТ40", device->DeviceName());

    // Length 08 is the 9 bytes less one, and B6 is the sum of 08 to 56. The data 10 12 34 56
    // carries the sign in its first digit and the angle in the others.
    TScriptedTransport transport({0x77, 0x08, 0x01, 0x01, 0x10, 0x12, 0x34, 0x56, 0xB6});
    device->SetTransport(&transport);
    double angle = 0.0;
    EXPECT_EQ(crOK, device->GetSensorAngleX(0x01, angle));
    EXPECT_DOUBLE_EQ(-12.3456, angle);
    ASSERT_EQ(1u, transport.Requests.size());
    EXPECT_EQ((TBytes{0x77, 0x04, 0x01, 0x01, 0x06}), transport.Requests[0]);

    // Two big-endian floats: 41 C8 00 00 is 25.0 and C0 60 00 00 is -3.5. The bytes from 0C on sum
    // to 0x159, which leaves 59 as checksum.
    transport.Answer = {0x68, 0x0C, 0x01, 0x23, 0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00, 0x59};
    double tempX = 0.0, tempY = 0.0;
    EXPECT_EQ(crOK, device->GetSensorTemperature(0x01, tempX, tempY));
    EXPECT_EQ(25.0, tempX);
    EXPECT_EQ(-3.5, tempY);
    EXPECT_EQ((TBytes{0x68, 0x04, 0x01, 0x23, 0x28}), transport.Requests[1]);

    EXPECT_EQ(crWrongParameter, device->SetSensorBaudRate(0x01, 38400));
    EXPECT_EQ(crNotImplemented, device->SetSensorFilterConstant(0x01, 3));
    // Still two, so neither refused call above reached the line.
    EXPECT_EQ(2u, transport.Requests.size());
    ASSERT_NO_FATAL_FAILURE(Unload());
}

TEST_F(TiltRT40Library, FreeDeviceObjectTwiceFreesOnce) {
    ASSERT_NO_FATAL_FAILURE(Load());
    TCustomInclinometerDevice* device = fGetDeviceObject();
    ASSERT_NE(nullptr, device);
    Watch(0, device);
    EXPECT_EQ(0, fFreeDeviceObject());
    EXPECT_EQ(1, gWatched[0].Releases.load());
    // With no object left the call still reports 0 and releases nothing.
    EXPECT_EQ(0, fFreeDeviceObject());
    EXPECT_EQ(1, gWatched[0].Releases.load());
    ASSERT_NO_FATAL_FAILURE(Unload());
    // The unload must not free the object again after an explicit free.
    EXPECT_EQ(1, gWatched[0].Releases.load());
}

TEST_F(TiltRT40Library, UnloadDestroysTheObjectExactlyOnce) {
    ASSERT_NO_FATAL_FAILURE(Load());
    TCustomInclinometerDevice* device = fGetDeviceObject();
    ASSERT_NE(nullptr, device);
    Watch(0, device);
    // No FreeDeviceObject call here: the release has to come from the module's own clean-up while
    // it is being unloaded.
    ASSERT_NO_FATAL_FAILURE(Unload());
    EXPECT_EQ(1, gWatched[0].Releases.load());
}

TEST_F(TiltRT40Library, EveryCallMakesANewObject) {
    ASSERT_NO_FATAL_FAILURE(Load());
    TCustomInclinometerDevice* first = fGetDeviceObject();
    TCustomInclinometerDevice* second = fGetDeviceObject();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    Watch(0, first);
    Watch(1, second);
    // The library holds the newest only: the first is neither reused nor freed.
    EXPECT_EQ(0, fFreeDeviceObject());
    EXPECT_EQ(0, gWatched[0].Releases.load());
    EXPECT_EQ(1, gWatched[1].Releases.load());
    // Whoever keeps an earlier object frees it, while its code is still loaded.
    delete first;
    // The program's delete ends in the replaced operator delete, so it is counted like the
    // library's own.
    EXPECT_EQ(1, gWatched[0].Releases.load());
    ASSERT_NO_FATAL_FAILURE(Unload());
    // Unloading adds no release to either object, as the library held neither any more.
    EXPECT_EQ(1, gWatched[0].Releases.load());
    EXPECT_EQ(1, gWatched[1].Releases.load());
}
