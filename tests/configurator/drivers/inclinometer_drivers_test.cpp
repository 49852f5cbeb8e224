#include <gtest/gtest.h>

#include <string>

#include "driver_library.h"
#include "driver_test_support.h"
#include "inclinometer_drivers.h"

namespace {

struct TRefusingFixture {
    const char* fName;
    bool fObjectAsked;  // whether the refusal comes only after GetDeviceObject
};

// Every way a loadable library is refused.
constexpr TRefusingFixture kRefusingFixtures[] = {
    {"fixture_kind0", false},             // its load handler ran no Init
    {"fixture_kind2", false},             // another device kind
    {"fixture_kind257", false},           // 0x101: only the low byte is 1
    {"fixture_no_object_export", false},  // no "GetDeviceObject"
    {"fixture_null_object", true},        // kind 1, but no object
    {"fixture_not_a_driver", false},      // no driver exports at all
};

class DriverLoading : public ::testing::Test {
protected:
    TFixtureEvents fEvents;
    TCountingTransport fTransport;
};

TEST_F(DriverLoading, EachRefusalUnloadsTheLibraryAndAddsNothing) {
    for (const TRefusingFixture& fixture : kRefusingFixtures) {
        SCOPED_TRACE(fixture.fName);
        const std::string path = FixturePath(fixture.fName);
        ASSERT_FALSE(IsLibraryLoaded(path));

        TInclinometerDrivers drivers;
        EXPECT_EQ(nullptr, drivers.TryAddDriver(path, &fTransport));
        EXPECT_EQ(0, drivers.Count());
        EXPECT_EQ(nullptr, drivers.GetFirst());

        EXPECT_FALSE(IsLibraryLoaded(path));
        EXPECT_EQ(1, fEvents.Count(fixture.fName, "load"));
        EXPECT_EQ(1, fEvents.Count(fixture.fName, "unload"));
        EXPECT_EQ(fixture.fObjectAsked ? 1 : 0, fEvents.Count(fixture.fName, "get"));
        EXPECT_EQ(0, fEvents.Count(fixture.fName, "create"));
    }
}

// With a reference of our own held, a refused library must stay loaded: a
// second unload by TryAddDriver would have dropped ours.
TEST_F(DriverLoading, ARefusalDropsOnlyItsOwnReference) {
    for (const TRefusingFixture& fixture : kRefusingFixtures) {
        SCOPED_TRACE(fixture.fName);
        const std::string path = FixturePath(fixture.fName);
        const TLibHandle held = LoadDynamicLibrary(path);
        ASSERT_NE(0u, held);

        TInclinometerDrivers drivers;
        EXPECT_EQ(nullptr, drivers.TryAddDriver(path, &fTransport));
        EXPECT_TRUE(IsLibraryLoaded(path));
        EXPECT_EQ(0, fEvents.Count(fixture.fName, "unload"));

        UnloadDynamicLibrary(held);
        EXPECT_FALSE(IsLibraryLoaded(path));
        EXPECT_EQ(1, fEvents.Count(fixture.fName, "unload"));
    }
}

TEST_F(DriverLoading, FilesThatAreNoLoadableLibraryArePassedOver) {
    TTempFolder folder;
    folder.WriteText("text.so", "not a library\n");
    folder.CopyFixture("fixture_valid_a", "valid.so");
    std::filesystem::create_directory(folder.Path() / "folder.so");
    // Relative names would be searched for (current folder, LD_LIBRARY_PATH):
    // refused even where the current folder holds a working driver.
    const TCurrentFolder current(folder.Path());

    const std::string files[] = {
        folder.File("text.so"), folder.File("missing.so"), folder.File("folder.so"), "valid.so", "./valid.so", "",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TInclinometerDrivers drivers;
        EXPECT_EQ(nullptr, drivers.TryAddDriver(file, &fTransport));
        EXPECT_EQ(0, drivers.Count());
    }
    EXPECT_EQ(0, fEvents.Count("fixture_valid_a", "load"));
}

TEST_F(DriverLoading, ValidDriversAreAppendedInOrderAndGetTheTransport) {
    TInclinometerDrivers drivers;
    TInclinometerDriver* first = drivers.TryAddDriver(FixturePath("fixture_valid_b"), &fTransport);
    TInclinometerDriver* second = drivers.TryAddDriver(FixturePath("fixture_valid_a"), &fTransport);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);

    EXPECT_EQ(2, drivers.Count());
    EXPECT_EQ(first, drivers.GetFirst());
    EXPECT_EQ(second, drivers.GetLast());
    EXPECT_EQ(second, first->GetNext());
    EXPECT_EQ(first, second->GetPrev());
    EXPECT_EQ(&drivers, first->Owner());

    ASSERT_NE(nullptr, first->DriverObject());
    ASSERT_NE(nullptr, second->DriverObject());
    EXPECT_EQ("Fixture inclinometer B", first->DriverObject()->DeviceName());
    EXPECT_EQ("Fixture inclinometer A", second->DriverObject()->DeviceName());
    EXPECT_EQ(&fTransport, first->DriverObject()->Transport());
    EXPECT_EQ(&fTransport, second->DriverObject()->Transport());

    // The library's object really talks through the program's transport.
    std::uint8_t address = 0;
    EXPECT_EQ(crOK, second->DriverObject()->GetSensorAddress(7, address));
    EXPECT_EQ(7, address);
    EXPECT_EQ(1, fTransport.fCommands);

    EXPECT_EQ(1, fEvents.Count("fixture_valid_a", "create"));
    EXPECT_EQ(1, fEvents.Count("fixture_valid_b", "create"));
    EXPECT_EQ(0, fEvents.Count("fixture_valid_a", "destroy"));
}

TEST_F(DriverLoading, DestroyingTheListUnloadsEachLibraryAndDestroysEachObjectOnce) {
    const std::string a = FixturePath("fixture_valid_a");
    const std::string b = FixturePath("fixture_valid_b");
    {
        TInclinometerDrivers drivers;
        ASSERT_NE(nullptr, drivers.TryAddDriver(a, &fTransport));
        ASSERT_NE(nullptr, drivers.TryAddDriver(b, &fTransport));
        EXPECT_TRUE(IsLibraryLoaded(a));
        EXPECT_TRUE(IsLibraryLoaded(b));
    }
    EXPECT_FALSE(IsLibraryLoaded(a));
    EXPECT_FALSE(IsLibraryLoaded(b));
    for (const char* fixture : {"fixture_valid_a", "fixture_valid_b"}) {
        SCOPED_TRACE(fixture);
        EXPECT_EQ(1, fEvents.Count(fixture, "load"));
        EXPECT_EQ(1, fEvents.Count(fixture, "create"));
        EXPECT_EQ(1, fEvents.Count(fixture, "destroy"));
        EXPECT_EQ(1, fEvents.Count(fixture, "unload"));
    }
}

TEST_F(DriverLoading, DestroyingOneDriverUnloadsItsLibraryAndUnlinksIt) {
    const std::string a = FixturePath("fixture_valid_a");
    const std::string b = FixturePath("fixture_valid_b");
    TInclinometerDrivers drivers;
    TInclinometerDriver* first = drivers.TryAddDriver(a, &fTransport);
    TInclinometerDriver* second = drivers.TryAddDriver(b, &fTransport);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);

    delete first;
    EXPECT_EQ(1, drivers.Count());
    EXPECT_EQ(second, drivers.GetFirst());
    EXPECT_EQ(nullptr, second->GetPrev());
    EXPECT_FALSE(IsLibraryLoaded(a));
    EXPECT_EQ(1, fEvents.Count("fixture_valid_a", "destroy"));
    EXPECT_TRUE(IsLibraryLoaded(b));
    EXPECT_EQ(0, fEvents.Count("fixture_valid_b", "destroy"));
}

TEST_F(DriverLoading, ADriverWithTheAllOnesHandleUnloadsNothing) {
    const std::string path = FixturePath("fixture_valid_a");
    const TLibHandle handle = LoadDynamicLibrary(path);
    ASSERT_NE(0u, handle);
    const auto getDeviceObject =
        reinterpret_cast<TGetDeviceObjectFunc>(FindLibraryExport(handle, kGetDeviceObjectExport));
    ASSERT_NE(nullptr, getDeviceObject);
    TCustomInclinometerDevice* object = getDeviceObject();
    ASSERT_NE(nullptr, object);
    {
        TInclinometerDrivers drivers;
        drivers.Add(new TInclinometerDriver(kInvalidLibHandle, object, &fTransport));
        EXPECT_EQ(&fTransport, object->Transport());
    }
    EXPECT_TRUE(IsLibraryLoaded(path));
    EXPECT_EQ(0, fEvents.Count("fixture_valid_a", "destroy"));

    UnloadDynamicLibrary(handle);  // the library's own unload handler frees the object
    EXPECT_FALSE(IsLibraryLoaded(path));
    EXPECT_EQ(1, fEvents.Count("fixture_valid_a", "destroy"));
}

// The fixture throws an exception type of its own. Were it let through, it
// would reach the catcher after its library (and the code to destroy it) is
// gone.
TEST_F(DriverLoading, AnErrorInsideTheLibraryUnloadsItOnceAndArrivesAsOurOwn) {
    const std::string path = FixturePath("fixture_throwing");
    TInclinometerDrivers drivers;
    try {
        drivers.TryAddDriver(path, &fTransport);
        ADD_FAILURE() << "the library's error was swallowed";
    } catch (const TDriverLibraryError& error) {
        EXPECT_FALSE(IsLibraryLoaded(path));
        const std::string message = error.what();
        EXPECT_NE(std::string::npos, message.find("fixture device cannot be made")) << message;
        EXPECT_NE(std::string::npos, message.find(path)) << message;
    }
    EXPECT_EQ(0, drivers.Count());
    EXPECT_EQ(1, fEvents.Count("fixture_throwing", "get"));
    EXPECT_EQ(1, fEvents.Count("fixture_throwing", "unload"));
}

// The loader hands out a loaded library again for the same file or a hard
// link to it; one library must still give out one device object only.
TEST_F(DriverLoading, ALibraryTheListAlreadyHoldsIsNotAddedAgain) {
    TTempFolder folder;
    const std::string file = folder.CopyFixture("fixture_valid_a", "a.so");
    std::filesystem::create_hard_link(file, folder.File("link.so"));
    {
        TInclinometerDrivers drivers;
        ASSERT_NE(nullptr, drivers.TryAddDriver(file, &fTransport));
        EXPECT_EQ(nullptr, drivers.TryAddDriver(file, &fTransport));
        EXPECT_EQ(nullptr, drivers.TryAddDriver(folder.File("link.so"), &fTransport));
        EXPECT_EQ(1, drivers.Count());
        EXPECT_EQ(1, fEvents.Count("fixture_valid_a", "create"));
    }
    EXPECT_FALSE(IsLibraryLoaded(file));
    EXPECT_EQ(1, fEvents.Count("fixture_valid_a", "load"));
    EXPECT_EQ(1, fEvents.Count("fixture_valid_a", "destroy"));
}

}  // namespace
