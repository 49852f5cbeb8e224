/*
 * Checks which files of a folder are taken as drivers, in what order they are loaded and what
 * happens to those turned down, using real shared libraries copied into a temporary folder.
 * Discover runs the scan with a callback that fills fKept, while DriverNames walks fDrivers, so a
 * test can compare what was announced with what the list holds. The fixtures' event log shows
 * which libraries were opened at all, and IsLibraryLoaded shows which still are.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_discovery.h"
#include "driver_test_support.h"

namespace fs = std::filesystem;

namespace {

using TNames = std::vector<std::string>;

class DriverDiscovery : public ::testing::Test {
protected:
    // Runs discovery on aFolder, noting the device name of every driver kept.
    void Discover(const std::string& aFolder) {
        DiscoverDrivers(fDrivers, aFolder, &fTransport, [this](TInclinometerDriver& aDriver) {
            fKept.push_back(aDriver.DriverObject()->DeviceName());
        });
    }

    TNames DriverNames() const {
        TNames names;
        for (const TInclinometerDriver* driver = fDrivers.GetFirst(); driver != nullptr; driver = driver->GetNext())
            names.push_back(driver->DriverObject()->DeviceName());
        return names;
    }

    // Members are destroyed last to first, so fDrivers goes while the transport its drivers point
    // to and the event log still exist.
    TTempFolder fFolder;
    TFixtureEvents fEvents;
    TCountingTransport fTransport;
    TNames fKept;
    TInclinometerDrivers fDrivers;  // unloads before the folder goes
};

TEST_F(DriverDiscovery, OnlyVisibleOrdinaryLibraryFilesCountInFileNameOrder) {
    for (const char* name :
         {"b.so", "a.so", "C.so", "\xD0\xA2.so", ".hidden.so", "x.SO", "y.so.1", "z.sox", "readme.txt", "so"})
        fFolder.WriteText(name, "");
    fs::create_directory(fFolder.Path() / "dir.so");
    fs::create_symlink(fFolder.Path() / "a.so", fFolder.Path() / "link.so");
    fs::create_symlink(fFolder.Path() / "dir.so", fFolder.Path() / "dirlink.so");

    // The order is by byte value: C is 0x43, a is 0x61, b is 0x62 and 0xD0 comes last, so upper
    // case sorts before lower case. The link to a.so is left out although its target is an
    // ordinary file.
    const TNames expected = {fFolder.File("C.so"), fFolder.File("a.so"), fFolder.File("b.so"),
                             fFolder.File("\xD0\xA2.so")};
    EXPECT_EQ(expected, FindDriverFiles(fFolder.Text()));
    EXPECT_EQ(expected, FindDriverFiles(fFolder.Text() + "/"));
}

// Neither an empty nor a relative folder may turn into the current one.
TEST_F(DriverDiscovery, EmptyRelativeAndMissingFoldersYieldNothing) {
    fFolder.CopyFixture("fixture_valid_a", "valid.so");
    fs::create_directory(fFolder.Path() / "sub");
    fFolder.CopyFixture("fixture_valid_a", "sub/valid.so");
    // With this as the current folder, "." and "sub" do lead to a folder holding a valid driver,
    // so an empty result shows that the relative path itself was refused.
    const TCurrentFolder current(fFolder.Path());

    for (const std::string folder : {"", ".", "sub", "./sub", "/nonexistent-tarvel-folder"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(FindDriverFiles(folder).empty());
        Discover(folder);
    }
    EXPECT_TRUE(fKept.empty());
    EXPECT_EQ(0, fDrivers.Count());
    EXPECT_TRUE(fEvents.Loaded().empty());
}

TEST_F(DriverDiscovery, AFolderWithoutLibrariesGivesNothing) {
    fFolder.WriteText("readme.txt", "no drivers here\n");
    Discover(fFolder.Text());
    EXPECT_TRUE(fKept.empty());
    EXPECT_EQ(0, fDrivers.Count());
}

TEST_F(DriverDiscovery, ALibraryOfKindZeroIsNotKeptAndIsUnloaded) {
    const std::string file = fFolder.CopyFixture("fixture_kind0", "kind0.so");
    Discover(fFolder.Text());
    EXPECT_TRUE(fKept.empty());
    EXPECT_EQ(0, fDrivers.Count());
    // The load event proves that the library was opened and then turned down, not skipped by its
    // name.
    EXPECT_EQ(TNames{"fixture_kind0"}, fEvents.Loaded());
    EXPECT_FALSE(IsLibraryLoaded(file));
}

TEST_F(DriverDiscovery, TwoValidDriversAreKeptInFileNameOrderWithTheTransport) {
    // The prefixes run against the order of copying, so B, in 1-first.so, must come before A, in
    // 2-second.so.
    fFolder.CopyFixture("fixture_valid_a", "2-second.so");
    fFolder.CopyFixture("fixture_valid_b", "1-first.so");
    Discover(fFolder.Text());

    const TNames expected = {"Fixture inclinometer B", "Fixture inclinometer A"};
    EXPECT_EQ(expected, fKept);
    EXPECT_EQ(expected, DriverNames());
    for (const TInclinometerDriver* driver = fDrivers.GetFirst(); driver != nullptr; driver = driver->GetNext())
        EXPECT_EQ(&fTransport, driver->DriverObject()->Transport());
}

TEST_F(DriverDiscovery, RefusedAndSkippedEntriesDoNotStopTheScan) {
    fFolder.CopyFixture("fixture_valid_b", "1.so");
    const TNames refused = {
        fFolder.CopyFixture("fixture_kind0", "2.so"),
        fFolder.CopyFixture("fixture_null_object", "3.so"),
        fFolder.CopyFixture("fixture_not_a_driver", "5.so"),
        fFolder.CopyFixture("fixture_no_object_export", "6.so"),
    };
    fFolder.WriteText("4.so", "not a library\n");
    fFolder.CopyFixture("fixture_valid_a", "7.so");
    // Each of these would come first, or add a third driver, if it were taken.
    fFolder.CopyFixture("fixture_valid_a", ".0.so");
    fs::create_directory(fFolder.Path() / "0.so");
    fs::create_symlink(FixturePath("fixture_valid_b"), fFolder.Path() / "8.so");

    Discover(fFolder.Text());

    const TNames expected = {"Fixture inclinometer B", "Fixture inclinometer A"};
    EXPECT_EQ(expected, fKept);
    EXPECT_EQ(expected, DriverNames());
    // Files 1, 2, 3, 5, 6 and 7 each log one load; 4.so is plain text, so the loader cannot open
    // it and it leaves no event.
    const TNames tried = {"fixture_valid_b",          "fixture_kind0",  "fixture_null_object", "fixture_not_a_driver",
                          "fixture_no_object_export", "fixture_valid_a"};
    EXPECT_EQ(tried, fEvents.Loaded());
    for (const std::string& file : refused) EXPECT_FALSE(IsLibraryLoaded(file)) << file;
}

TEST_F(DriverDiscovery, AnErrorInALibraryEndsTheScanAndKeepsTheDriversSoFar) {
    fFolder.CopyFixture("fixture_valid_a", "1.so");
    const std::string throwing = fFolder.CopyFixture("fixture_throwing", "2.so");
    fFolder.CopyFixture("fixture_valid_b", "3.so");

    EXPECT_THROW(Discover(fFolder.Text()), TDriverLibraryError);
    // 1.so went through the callback before 2.so threw, and 3.so was not reached, hence one driver
    // and no load event for fixture_valid_b.
    EXPECT_EQ(TNames{"Fixture inclinometer A"}, fKept);
    EXPECT_EQ(1, fDrivers.Count());
    EXPECT_FALSE(IsLibraryLoaded(throwing));
    EXPECT_EQ(0, fEvents.Count("fixture_valid_b", "load"));
}

TEST_F(DriverDiscovery, TheProgramFolderIsTheExecutablesOwn) {
    // Appending an empty path adds the closing separator, as in /a/bin becoming /a/bin/, which
    // ProgramFolder has to return too.
    const std::string expected = (fs::canonical(TARVEL_TEST_BINARY_DIR) / "").string();
    EXPECT_EQ(expected, ProgramFolder());
}

// The program loads every library of its folder; a fixture there would be
// offered to the operator as a driver.
TEST_F(DriverDiscovery, NoFixtureLandsInTheProgramFolder) {
    // rfind with position 0 tests only the start of the name, so a result of 0 means the prefix is
    // there; an empty list passes.
    for (const std::string& file : FindDriverFiles(TARVEL_PROGRAM_DIR))
        EXPECT_NE(0u, fs::path(file).filename().string().rfind("fixture_", 0)) << file;
}

}  // namespace
