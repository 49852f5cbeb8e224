// Loading the drivers into an engine: an error in a library leaves the
// engine with the drivers loaded before it, and a new load starts afresh.
#include "driver_test_support.h"
#include "engine_test_support.h"
#include "inclinometer_drivers.h"

namespace {

TEST(LineEngineDrivers, ALibraryErrorKeepsTheDriversBeforeItAndANewLoadStartsAfresh) {
    TTempFolder folder;
    folder.CopyFixture("fixture_valid_a", "1.so");
    folder.CopyFixture("fixture_throwing", "2.so");
    folder.CopyFixture("fixture_valid_b", "3.so");
    TJournal journal;
    TRecordingListener listener(journal);
    TFakeDevice linked("Linked", journal);  // outlives the engine
    TLineEngine engine(listener);

    std::vector<std::string> added;
    const auto onAdded = [&added](const std::string& aName) { added.push_back(aName); };
    EXPECT_THROW(engine.LoadDrivers(folder.Text(), onAdded), TDriverLibraryError);
    EXPECT_EQ(added, std::vector<std::string>{"Fixture inclinometer A"});
    EXPECT_EQ(engine.DriverNames(), added);
    EXPECT_EQ(engine.DriverFiles(), std::vector<std::string>{folder.File("1.so")});

    // The driver kept is the one asked; with no port open its exchange fails.
    engine.QuickSearch(-1, 20);
    ASSERT_TRUE(journal.Await("idle"));
    const std::string failedTry = "try Fixture inclinometer A " + std::to_string(crSerialError) + " 0";
    EXPECT_EQ(journal.Entries(), (TEntries{"start quick", failedTry, "quick", "idle"}));

    std::filesystem::remove(folder.File("2.so"));
    EXPECT_EQ(engine.LoadDrivers(folder.Text()),
              (std::vector<std::string>{"Fixture inclinometer A", "Fixture inclinometer B"}));
    EXPECT_EQ(engine.DriverNames().size(), 2u);
    // Each name with its own library, the refusing one left out.
    EXPECT_EQ(engine.DriverFiles(), (std::vector<std::string>{folder.File("1.so"), folder.File("3.so")}));

    // A device object of the program itself has no library file.
    engine.AddDriverObject(linked);
    EXPECT_EQ(engine.DriverFiles(),
              (std::vector<std::string>{folder.File("1.so"), folder.File("3.so"), std::string()}));
}

}  // namespace
