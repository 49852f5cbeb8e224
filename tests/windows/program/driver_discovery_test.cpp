// Driver discovery as Windows lists a folder: "*.dll" in any case, hidden
// and system files and directories left out, refused libraries unloaded,
// an error thrown inside a library carried across the module boundary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_discovery.h"
#include "utf8_path.h"
#include "windows_test_support.h"

namespace fs = std::filesystem;

namespace {

using TNames = std::vector<std::string>;

const std::string kRT40 = "Инклинометр цифровой ВЕКТ РТ40";
const std::string kZLT = "Инклинометр цифровой ВЕКТ. ЗЛТ";

// Answers every command with crNoAnswer; the tests use nothing of it but its address, which each
// driver's device object must hold.
class TIdleTransport : public TCustomDeviceTransport {
public:
    TCommandResult SendCommand(TCustomDeviceCommand&) override { return crNoAnswer; }
};

class DriverDiscovery : public ::testing::Test {
protected:
    // Runs discovery on aFolder, noting the device name of every driver kept.
    void Discover(const fs::path& aFolder) {
        // The callback notes each name while the scan runs, so fKept still holds the earlier names
        // when Discover() ends with an exception.
        DiscoverDrivers(fDrivers, Utf8(aFolder), &fTransport, [this](TInclinometerDriver& aDriver) {
            fKept.push_back(aDriver.DriverObject()->DeviceName());
        });
    }

    // Walks the list itself, so comparing the result with fKept shows whether list and callback
    // agree on the drivers and their order.
    TNames DriverNames() const {
        TNames names;
        for (const TInclinometerDriver* driver = fDrivers.GetFirst(); driver != nullptr; driver = driver->GetNext())
            names.push_back(driver->DriverObject()->DeviceName());
        return names;
    }

    TTempFolder fFolder;
    // Points the fixtures at a log before a test loads one. Members are destroyed in reverse
    // order, so this and fTransport, whose address the drivers hold, outlast fDrivers.
    TFixtureEvents fEvents;
    TIdleTransport fTransport;
    TNames fKept;
    TInclinometerDrivers fDrivers;  // unloads before the folder goes
};

TEST_F(DriverDiscovery, TheProgramsFolderGivesItsTwoDrivers) {
    // Appending an empty name adds a trailing separator, so ProgramFolder() must end with one.
    EXPECT_EQ(TestProgramFolder() / L"", PathFromUtf8(ProgramFolder()));
    Discover(PathFromUtf8(ProgramFolder()));
    EXPECT_EQ((TNames{kRT40, kZLT}), fKept);
    EXPECT_EQ(fKept, DriverNames());
    for (const TInclinometerDriver* driver = fDrivers.GetFirst(); driver != nullptr; driver = driver->GetNext())
        EXPECT_EQ(&fTransport, driver->DriverObject()->Transport());
}

TEST_F(DriverDiscovery, OnlyVisibleOrdinaryLibraryFilesCountInFileNameOrder) {
    for (const wchar_t* name : {L"b.dll", L"a.dll", L"C.DLL", L"\u0422.dll", L"hidden.dll", L"system.dll", L"both.dll",
                                L"x.dllold", L"y.dl", L"readme.txt"})
        fFolder.WriteText(name, "");
    // Its name fits the pattern, so only being a directory can keep it out.
    fs::create_directory(fFolder.File(L"dir.dll"));
    ASSERT_NO_FATAL_FAILURE(fFolder.Mark(L"hidden.dll", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NO_FATAL_FAILURE(fFolder.Mark(L"system.dll", FILE_ATTRIBUTE_SYSTEM));
    // Carries both bits at once, which a comparison with either single attribute would miss.
    ASSERT_NO_FATAL_FAILURE(fFolder.Mark(L"both.dll", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    // The order goes by character code, case included: C (0x43), a (0x61), b (0x62), then U+0422.
    // An order blind to case would put C.DLL after b.dll.
    const TNames expected = {Utf8(fFolder.File(L"C.DLL")), Utf8(fFolder.File(L"a.dll")), Utf8(fFolder.File(L"b.dll")),
                             Utf8(fFolder.File(L"\u0422.dll"))};
    EXPECT_EQ(expected, FindDriverFiles(Utf8(fFolder.Path())));
    // The same folder with a trailing separator must give the same paths, without a doubled
    // separator.
    EXPECT_EQ(expected, FindDriverFiles(Utf8(fFolder.Path() / L"")));
}

TEST_F(DriverDiscovery, RefusedLibrariesAreUnloadedAndTheScanGoesOn) {
    // Fixture B gets the first name and A the last, so the expected order B, A can come only from
    // the file names, and A is reached only if the scan survives every refusal between them.
    fFolder.Copy(FixturePath("fixture_valid_b"), L"1.dll");
    const std::vector<fs::path> refused = {
        fFolder.Copy(FixturePath("fixture_kind0"), L"2.dll"),
        fFolder.Copy(FixturePath("fixture_null_object"), L"3.dll"),
        fFolder.Copy(FixturePath("fixture_not_a_driver"), L"5.dll"),
        fFolder.Copy(FixturePath("fixture_no_object_export"), L"6.dll"),
        fFolder.Copy(FixturePath("fixture_kind257"), L"7.dll"),
    };
    // No library at all, so none of its code runs and it logs nothing: it is missing from the
    // names in tried below.
    fFolder.WriteText(L"4.dll", "not a library\n");
    fFolder.Copy(FixturePath("fixture_valid_a"), L"8.dll");
    // Each of these would come first, or add a third driver, if it were taken.
    fFolder.Copy(FixturePath("fixture_valid_a"), L"0-hidden.dll");
    fFolder.Copy(FixturePath("fixture_valid_b"), L"0-system.dll");
    ASSERT_NO_FATAL_FAILURE(fFolder.Mark(L"0-hidden.dll", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NO_FATAL_FAILURE(fFolder.Mark(L"0-system.dll", FILE_ATTRIBUTE_SYSTEM));

    Discover(fFolder.Path());

    const TNames expected = {"Fixture inclinometer B", "Fixture inclinometer A"};
    EXPECT_EQ(expected, fKept);
    EXPECT_EQ(expected, DriverNames());
    // Load order follows the file names 1, 2, 3, 5, 6, 7, 8. A marked copy that was loaded would
    // show up as an extra name at the front.
    const TNames tried = {"fixture_valid_b",          "fixture_kind0",   "fixture_null_object", "fixture_not_a_driver",
                          "fixture_no_object_export", "fixture_kind257", "fixture_valid_a"};
    EXPECT_EQ(tried, fEvents.Loaded());
    for (const fs::path& file : refused) EXPECT_FALSE(IsModuleLoaded(file)) << Utf8(file);
    for (const char* fixture : {"fixture_kind0", "fixture_null_object", "fixture_not_a_driver",
                                "fixture_no_object_export", "fixture_kind257"}) {
        // One unload event means the library was loaded and let go once; no create event means it
        // was refused before it made a device object.
        EXPECT_EQ(1, fEvents.Count(fixture, "unload")) << fixture;
        EXPECT_EQ(0, fEvents.Count(fixture, "create")) << fixture;
    }
}

TEST_F(DriverDiscovery, AnErrorInALibraryEndsTheScanAndKeepsTheDriversSoFar) {
    fFolder.Copy(FixturePath("fixture_valid_a"), L"1.dll");
    const fs::path throwing = fFolder.Copy(FixturePath("fixture_throwing"), L"2.dll");
    fFolder.Copy(FixturePath("fixture_valid_b"), L"3.dll");

    // Thrown in the library with its own copy of the C++ runtime, caught here
    // with ours.
    EXPECT_THROW(Discover(fFolder.Path()), TDriverLibraryError);
    // 1.dll was taken before 2.dll threw, and it stays both in the notes and in the list.
    EXPECT_EQ(TNames{"Fixture inclinometer A"}, fKept);
    EXPECT_EQ(1, fDrivers.Count());
    EXPECT_FALSE(IsModuleLoaded(throwing));
    EXPECT_EQ(1, fEvents.Count("fixture_throwing", "unload"));
    // 3.dll comes after the throwing library, so the scan must have stopped before loading it.
    EXPECT_EQ(0, fEvents.Count("fixture_valid_b", "load"));
}

}  // namespace
