// The engine on the simulated line with the program's own driver libraries:
// each command end to end, closing the port during a search, the causes of
// a failed open, and destruction during a search.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

#include "engine_line_fixture.h"

namespace {

using linesim::scGetAddress;
using linesim::sfRT40;
using linesim::sfZLT;
using TClock = std::chrono::steady_clock;

TEST_F(LineEngineOnLineTest, SearchFindsEachFamilyThroughEveryDriverAndOneDriverOnlyItsOwn) {
    StartLine({{sfRT40, 2}, {sfZLT, 4}});
    OpenLine({});
    const TFoundSensors found = Search(kEveryDriver, 1, 5);
    EXPECT_EQ(fJournal.Entries(), (TEntries{"start search", "step 1", "step 2", "found 2" + kRT40, "step 3", "step 4",
                                            "found 4" + kZLT, "step 5", "finish 2" + kRT40 + " 4" + kZLT, "idle"}));
    // The first family is asked everywhere, the second wherever the first
    // found nobody.
    EXPECT_EQ(AddressRequests(sfRT40), 5u);
    EXPECT_EQ(AddressRequests(sfZLT), 4u);
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT, .fAddress = 2}), 0u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].fDevice, nullptr);
    EXPECT_NE(found[0].fDevice, found[1].fDevice);

    fLine->ClearLog();
    fJournal.Clear();
    fIdles = 0;
    const TFoundSensors onlyZLT = Search(kZLTDriver, 1, 5);
    EXPECT_EQ(fJournal.Entries(), (TEntries{"start search", "step 1", "step 2", "step 3", "step 4", "found 4" + kZLT,
                                            "step 5", "finish 4" + kZLT, "idle"}));
    EXPECT_EQ(AddressRequests(sfRT40), 0u);
    EXPECT_EQ(AddressRequests(sfZLT), 5u);
    ASSERT_EQ(onlyZLT.size(), 1u);
    EXPECT_EQ(onlyZLT[0], found[1]);
}

TEST_F(LineEngineOnLineTest, ClosingThePortDuringASearchLetsItRunOutOnTheClosedPort) {
    StartLine({{sfRT40, 2}, {sfZLT, 9}});
    OpenLine({});
    std::size_t requestsAtClose = 0;
    fListener.SetOnEntry([&](const std::string& aEntry) {
        if (aEntry.rfind("close ", 0) == 0) requestsAtClose = fLine->RequestCount();
    });
    // Long enough that the search is far from its end when the close comes.
    fEngine->StartSearch(kEveryDriver, 1, 30, kReadTimeoutMs);
    ASSERT_TRUE(fLine->WaitForRequests(1, {.fAddress = 5}, kAwait));
    fEngine->ClosePort();
    ASSERT_TRUE(AwaitIdle());

    const TEntries entries = fJournal.Entries();
    const auto close = std::find(entries.begin(), entries.end(), "close " + fLine->ClientPath());
    ASSERT_NE(close, entries.end()) << ::testing::PrintToString(entries);
    EXPECT_EQ(*(close - 1), "start close");
    // Served inside the search, which then steps every address and finishes
    // as usual with what it found before.
    const auto finish = std::find(entries.begin(), entries.end(), "finish 2" + kRT40);
    ASSERT_NE(finish, entries.end()) << ::testing::PrintToString(entries);
    EXPECT_LT(close, finish);
    for (int address = 1; address <= 30; ++address)
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "step " + std::to_string(address)), 1) << address;
    EXPECT_EQ(entries.back(), "idle");
    EXPECT_EQ(fLine->RequestCount(), requestsAtClose) << "nothing reaches the line once the port is closed";
}

TEST_F(LineEngineOnLineTest, QuickSearchReportsEachDriverTriedAndTakesTheReportedAddress) {
    StartLine({{sfZLT, 17}});
    OpenLine({});
    const std::string noAnswer = Text(crNoAnswer);
    struct TCase {
        const char* fWhat;
        std::int32_t fDriverIndex;
        TEntries fJournal;
        std::size_t fRequests;
    };
    const TCase cases[] = {
        {"every driver: the first fails, the second finds",
         kEveryDriver,
         {"start quick", "try " + kRT40 + " " + noAnswer + " 0", "try " + kZLT + " 0 17", "quick 17" + kZLT, "idle"},
         2},
        {"the wrong driver alone finds nothing",
         kRT40Driver,
         {"start quick", "try " + kRT40 + " " + noAnswer + " 0", "quick", "idle"},
         1},
        {"the right driver alone", kZLTDriver, {"start quick", "try " + kZLT + " 0 17", "quick 17" + kZLT, "idle"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        fLine->ClearLog();
        fJournal.Clear();
        fIdles = 0;
        fEngine->QuickSearch(c.fDriverIndex, kReadTimeoutMs);
        ASSERT_TRUE(AwaitIdle());
        EXPECT_EQ(fJournal.Entries(), c.fJournal);
        EXPECT_EQ(fLine->RequestCount(), c.fRequests);
        EXPECT_EQ(fLine->RequestCount({.fAddress = 0, .fCommand = scGetAddress}), c.fRequests);
    }
}

TEST_F(LineEngineOnLineTest, AddressChangeMovesAndSavesTheSensorAndTheFoundEntryFollows) {
    StartLine({{sfRT40, 5}, {sfZLT, 6}});
    OpenLine({});
    const TFoundSensors found = Search(kEveryDriver, 5, 6);
    ASSERT_EQ(found.size(), 2u);
    const TFoundSensor rt40 = found[0];
    const TFoundSensor zlt = found[1];
    const std::size_t simRT40 = *fLine->FindSensor(sfRT40, 5);
    const std::size_t simZLT = *fLine->FindSensor(sfZLT, 6);
    fJournal.Clear();
    fIdles = 0;

    fEngine->SetAddress(rt40, 9);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fJournal.Entries(),
              (TEntries{"start address", "address 5" + kRT40 + "->9 0 0 9" + kRT40 + " 6" + kZLT, "idle"}));
    EXPECT_EQ(fLine->Sensor(simRT40).fWorking.fAddress, 9);
    EXPECT_EQ(fLine->Sensor(simRT40).fStored.fAddress, 9) << "saved";

    // The second family has no save command: it stores every setting at once.
    fJournal.Clear();
    fIdles = 0;
    fEngine->SetAddress(zlt, 11);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(
        fJournal.Entries(),
        (TEntries{"start address",
                  "address 6" + kZLT + "->11 0 " + Text(crNotImplemented) + " 9" + kRT40 + " 11" + kZLT, "idle"}));
    EXPECT_EQ(fLine->Sensor(simZLT).fStored.fAddress, 11);

    // A change the sensor does not answer: no save, the entry stays.
    fLine->AddFault(simZLT, {.fKind = linesim::fkSilent, .fCommand = linesim::scSetAddress});
    const TFoundSensor zltAt11 = fListener.Changes().back().fSensors[1];
    fJournal.Clear();
    fIdles = 0;
    fEngine->SetAddress(zltAt11, 12);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fJournal.Entries(),
              (TEntries{"start address",
                        "address 11" + kZLT + "->12 " + Text(crNoAnswer) + " - 9" + kRT40 + " 11" + kZLT, "idle"}));

    // The sensor as it was before its change is no longer in the list.
    fLine->ClearLog();
    fJournal.Clear();
    fIdles = 0;
    fEngine->SetAddress(rt40, 12);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(
        fJournal.Entries(),
        (TEntries{"start address",
                  "address 5" + kRT40 + "->12 " + Text(crInternalError) + " - 9" + kRT40 + " 11" + kZLT, "idle"}));
    EXPECT_EQ(fLine->RequestCount(), 0u) << "nothing sent";
}

TEST_F(LineEngineOnLineTest, PollCycleReadsAnglesAndTemperaturesAndTellsASilentAxis) {
    StartLine({{sfRT40, 3}, {sfZLT, 4}});
    OpenLine({});
    const std::size_t simRT40 = *fLine->FindSensor(sfRT40, 3);
    fLine->Freeze(simRT40, {.fAngleX = 1.5, .fAngleY = -2.25, .fTempX = 21.125, .fTempY = 23.5});
    fLine->Freeze(*fLine->FindSensor(sfZLT, 4), {.fAngleX = -0.5, .fAngleY = 3.0, .fTempX = 19.0});
    fLine->AddFault(simRT40, {.fKind = linesim::fkSilent, .fCommand = linesim::scGetAngleY});
    const TFoundSensors found = Search(kEveryDriver, 3, 4);
    ASSERT_EQ(found.size(), 2u);

    TClock::time_point started;
    TClock::time_point done;
    fListener.SetOnEntry([&](const std::string& aEntry) {
        if (aEntry == "start poll") started = TClock::now();
        if (aEntry.rfind("poll ", 0) == 0) done = TClock::now();
    });
    fEngine->PollCycle(found[0]);
    ASSERT_TRUE(AwaitIdle());
    const auto took = done - started;
    fEngine->PollCycle(found[1]);
    ASSERT_TRUE(AwaitIdle());

    const std::vector<TPollReading> readings = fListener.Readings();
    ASSERT_EQ(readings.size(), 2u);
    const TPollReading& rt40 = readings[0];
    EXPECT_EQ(rt40.fSensor, found[0]);
    EXPECT_EQ(rt40.fResultX, crOK);
    EXPECT_NEAR(rt40.fAngleX, 1.5, 0.005);
    EXPECT_EQ(rt40.fResultY, crNoAnswer);
    EXPECT_EQ(rt40.fResultT, crOK);
    EXPECT_EQ(rt40.fTemp1, 21.125);
    EXPECT_EQ(rt40.fTemp2, 23.5);
    const TPollReading& zlt = readings[1];
    EXPECT_EQ(zlt.fSensor, found[1]);
    EXPECT_EQ(zlt.fResultX, crOK);
    EXPECT_NEAR(zlt.fAngleX, -0.5, 0.005);
    EXPECT_EQ(zlt.fResultY, crOK);
    EXPECT_NEAR(zlt.fAngleY, 3.0, 0.005);
    EXPECT_EQ(zlt.fResultT, crOK);
    EXPECT_EQ(zlt.fTemp1, 19.0);
    // Three exchanges, each at least the delay, and the two pauses.
    EXPECT_GE(took, std::chrono::milliseconds(3 * kDelayMs + 2 * TLineEngine::kPollPauseMs));
    EXPECT_EQ(fLine->RequestCount({.fAddress = 3, .fCommand = linesim::scGetTemperature}), 1u);
}

// On a fast line a sensor that answers later than the answer wait gives
// failures, never another request's reading: the late answer to a probe of
// a range search names its own address and finds no sensor at the next one;
// the late answer to angle X is dropped before angle Y is asked (the first
// family's angle answers do not say which axis they carry).
TEST_F(LineEngineOnLineTest, FastLateAnswersAreNotTakenForTheNextRequests) {
    constexpr std::int32_t kWaitMs = 200;
    StartLine({{.fFamily = sfRT40, .fAddress = 5, .fBaudRate = kLineBaudRate},
               {.fFamily = sfRT40,
                .fAddress = 3,
                .fBaudRate = kLineBaudRate,
                .fTurnaround = std::chrono::milliseconds(kWaitMs / 2)}});
    OpenLine({}, kWaitMs, {.fFastExchange = true});
    const std::size_t simAt5 = *fLine->FindSensor(sfRT40, 5);
    // Its address answer comes in the middle of the next probe's wait.
    fLine->AddFault(simAt5, {.fKind = linesim::fkDelay, .fCommand = scGetAddress, .fValue = kWaitMs * 3 / 2});
    EXPECT_TRUE(Search(kRT40Driver, 5, 6).empty());
    fLine->ClearFaults(simAt5);
    ASSERT_TRUE(fLine->WaitIdle(std::chrono::milliseconds(kAwait)));
    const TFoundSensors found = Search(kRT40Driver, 5, 6);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fAddress, 5);

    // Sensor 3 answers half the wait after a request; its X answer comes
    // another wait later, while the cycle would already be asking for Y.
    const std::size_t simAt3 = *fLine->FindSensor(sfRT40, 3);
    fLine->Freeze(simAt3, {.fAngleX = 1.5, .fAngleY = -2.25, .fTempX = 21.0, .fTempY = 22.0});
    fLine->AddFault(simAt3, {.fKind = linesim::fkDelay, .fCommand = linesim::scGetAngleX, .fValue = kWaitMs});
    const TFoundSensors at3 = Search(kRT40Driver, 3, 3);
    ASSERT_EQ(at3.size(), 1u);
    fEngine->PollCycle(at3[0]);
    ASSERT_TRUE(AwaitIdle());
    ASSERT_EQ(fListener.Readings().size(), 1u);
    const TPollReading reading = fListener.Readings()[0];
    EXPECT_EQ(reading.fResultX, crNoAnswer);
    EXPECT_EQ(reading.fResultY, crOK);
    EXPECT_NEAR(reading.fAngleY, -2.25, 0.005) << "the late X answer taken for Y";
    EXPECT_EQ(reading.fResultT, crOK);
    EXPECT_EQ(reading.fTemp1, 21.0);
}

// Each family's own settings as its driver and the simulated sensor have
// them: what one family lacks is crNotImplemented with nothing sent, what a
// family refuses is crWrongParameter with nothing sent.
TEST_F(LineEngineOnLineTest, SensorSettingsReachEachFamilyAndTellWhatItLacks) {
    StartLine({{sfRT40, 3}, {sfZLT, 4}});
    OpenLine({});
    const TFoundSensors found = Search(kEveryDriver, 3, 4);
    ASSERT_EQ(found.size(), 2u);
    const TFoundSensor& rt40 = found[0];
    const TFoundSensor& zlt = found[1];
    struct Case {
        const char* Name;
        const TFoundSensor* Sensor;
        TSensorSettingKind Kind;
        std::uint32_t Value;
        TCommandResult Result;
        bool Sent;
    };
    const Case cases[] = {
        {"RT40 reads its zero mode", &rt40, sskGetZeroMode, 0, crOK, true},
        {"RT40 takes relative zero", &rt40, sskSetZeroMode, szmRelative, crOK, true},
        {"RT40 reads it back", &rt40, sskGetZeroMode, 0, crOK, true},
        {"RT40 no such zero mode", &rt40, sskSetZeroMode, 7, crWrongParameter, false},
        {"RT40 has no filter", &rt40, sskSetFilter, 10, crNotImplemented, false},
        {"RT40 stores", &rt40, sskSave, 0, crOK, true},
        {"RT40 answers", &rt40, sskCheck, 0, crOK, true},
        {"ZLT has no zero mode", &zlt, sskGetZeroMode, 0, crNotImplemented, false},
        {"ZLT filter", &zlt, sskSetFilter, 12, crOK, true},
        {"ZLT filter out of its range", &zlt, sskSetFilter, 31, crWrongParameter, false},
        {"ZLT filter beyond a byte", &zlt, sskSetFilter, 256 + 12, crWrongParameter, false},
        {"ZLT stores by itself", &zlt, sskSave, 0, crNotImplemented, false},
        {"ZLT has no factory settings", &zlt, sskFactoryReset, 0, crNotImplemented, false},
        {"ZLT no such speed", &zlt, sskSetBaudRate, 115200, crWrongParameter, false},
        {"a sensor the line does not know", nullptr, sskCheck, 0, crInternalError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t before = fLine->RequestCount();
        const TFoundSensor unknown{77, rt40.fDevice, rt40.fDeviceName};
        fEngine->SensorSetting(c.Sensor != nullptr ? *c.Sensor : unknown, c.Kind, c.Value);
        ASSERT_TRUE(AwaitIdle());
        const TSensorSetting done = fListener.Settings().back();
        EXPECT_EQ(done.fKind, c.Kind);
        EXPECT_EQ(done.fValue, c.Value);
        EXPECT_EQ(done.fResult, c.Result);
        EXPECT_EQ(fLine->RequestCount() > before, c.Sent);
    }
    const std::vector<TSensorSetting> settings = fListener.Settings();
    EXPECT_EQ(settings[0].fZeroMode, szmAbsolute);
    EXPECT_EQ(settings[2].fZeroMode, szmRelative);

    // A new speed: the sensor answers at it from then on, and no longer here.
    // (One command at a time, each with its idle report.)
    fEngine->SensorSetting(rt40, sskSetBaudRate, 19200);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fListener.Settings().back().fResult, crOK);
    fEngine->SensorSetting(rt40, sskCheck);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fListener.Settings().back().fResult, crNoAnswer);
    fEngine->ClosePort();
    ASSERT_TRUE(AwaitIdle());
    fEngine->OpenPort(fLine->ClientPath(), 19200, kDelayMs, kReadTimeoutMs);
    ASSERT_TRUE(AwaitIdle());
    fEngine->SensorSetting(rt40, sskCheck);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fListener.Settings().back().fResult, crOK);
}

TEST_F(LineEngineOnLineTest, AFailedOpenTellsItsCauseAndAnOpenPortClosesOnce) {
    StartLine({{sfRT40, 1}});
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvel-engine-not-a-port-" + std::to_string(::getpid()));
    std::ofstream(file) << "not a port\n";
    // Another program holds the line.
    const int holder = ::open(fLine->ClientPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    struct TCase {
        std::string fPath;
        TPortOpenCause fCause;
    };
    const TCase cases[] = {
        {"/dev/tarvel-no-such-port", pocMissing},
        {fLine->ClientPath(), pocBusy},
        {file.string(), pocNotSerial},
    };
    for (const TCase& c : cases) fEngine->OpenPort(c.fPath, 19200, kDelayMs, 1000);
    // By number: COM200 stands for /dev/ttyS199, which no machine has.
    fEngine->OpenPort(200, 4800, kDelayMs, 1000);
    ASSERT_TRUE(fJournal.Await("open failed " + std::to_string(pocMissing), 2));
    ::close(holder);
    std::filesystem::remove(file);
    const std::vector<TPortOpenResult> failed = fListener.Opens();
    ASSERT_EQ(failed.size(), std::size(cases) + 1);
    EXPECT_EQ(failed.back().fPortName, "/dev/ttyS199");
    EXPECT_EQ(failed.back().fPortNum, 200);
    EXPECT_EQ(failed.back().fBaudRate, 4800u);
    EXPECT_EQ(int(failed.back().fError.fCause), int(pocMissing));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].fPath);
        EXPECT_FALSE(failed[i].fOpened);
        EXPECT_EQ(int(failed[i].fError.fCause), int(cases[i].fCause));
        EXPECT_NE(failed[i].fError.fSystemText, "");
        EXPECT_EQ(failed[i].fPortName, cases[i].fPath) << "the name as the transport shows it";
        EXPECT_EQ(failed[i].fBaudRate, 19200u);
    }

    fJournal.Clear();
    fEngine->OpenPort(fLine->ClientPath(), kLineBaudRate, kDelayMs, 1000);
    fEngine->OpenPort(fLine->ClientPath(), 9600, kDelayMs, 1000);
    fEngine->ClosePort();
    fEngine->ClosePort();
    ASSERT_TRUE(fJournal.Await("close nothing"));
    // Each command may be over before the next is posted: leave out the
    // idle reports between them.
    TEntries entries = fJournal.Entries();
    entries.erase(std::remove(entries.begin(), entries.end(), "idle"), entries.end());
    EXPECT_EQ(entries, (TEntries{"start open", "open " + fLine->ClientPath() + " 115200", "start open",
                                 "open failed " + std::to_string(pocAlreadyOpen), "start close",
                                 "close " + fLine->ClientPath(), "start close", "close nothing"}));
    // The port that stayed open was the first one, at its own speed.
    EXPECT_EQ(fListener.Opens().back().fBaudRate, kLineBaudRate);
}

TEST_F(LineEngineOnLineTest, DestroyingTheEngineDuringASearchEndsItAndLetsGoOfThePort) {
    StartLine({{sfRT40, 2}});
    OpenLine({});
    fEngine->StartSearch(kEveryDriver, 1, 60, kReadTimeoutMs);
    ASSERT_TRUE(fLine->WaitForRequests(1, {.fAddress = 4}, kAwait));
    fEngine.reset();

    const TEntries entries = fJournal.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back(), "finish 2" + kRT40 + " stopped");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "idle"), 0);
    // One more step after the probe under way, and no probe for it.
    const std::string lastStep = entries[entries.size() - 2];
    ASSERT_EQ(lastStep.rfind("step ", 0), 0u);
    EXPECT_EQ(HighestAddressAsked() + 1, std::stoi(lastStep.substr(5)));
    // The port is free for anyone again.
    TComPortDeviceTransport next;
    EXPECT_TRUE(next.OpenPort(fLine->ClientPath(), kLineBaudRate, 100));
}

TEST_F(LineEngineOnLineTest, ALostPortEndsThePollCycleAndTheSearchUnderWayAndIsToldOnce) {
    const std::string link = LinkPath("lost");
    StartLine({{sfRT40, 2}}, link);
    OpenLine(link);
    const TFoundSensors found = Search(kRT40Driver, 2, 2);
    ASSERT_EQ(found.size(), 1u);
    fJournal.Clear();
    fIdles = 0;

    fLine.reset();  // the adapter is pulled: the line hangs up
    fEngine->PollCycle(found[0]);
    ASSERT_TRUE(AwaitIdle());
    // No reading reported for the cycle the loss cut short.
    EXPECT_EQ(fJournal.Entries(), (TEntries{"start poll", "lost " + link, "idle"}));
    EXPECT_FALSE(fEngine->Transport().PortOpened());

    // The port stays closed: a search now runs out on it as after a close,
    // with no second loss.
    fJournal.Clear();
    fIdles = 0;
    fEngine->StartSearch(kRT40Driver, 1, 3, kReadTimeoutMs);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(fJournal.Count("lost " + link), 0u);
}

TEST_F(LineEngineOnLineTest, ALossInMidSearchStopsItWithWhatItFound) {
    const std::string link = LinkPath("search");
    StartLine({{sfRT40, 2}}, link);
    OpenLine(link);
    fEngine->StartSearch(kRT40Driver, 1, 100, kReadTimeoutMs);
    ASSERT_TRUE(fJournal.Await("found 2" + kRT40));
    fLine.reset();
    ASSERT_TRUE(AwaitIdle());
    const TEntries entries = fJournal.Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 3], "finish 2" + kRT40 + " stopped");
    EXPECT_EQ(entries[entries.size() - 2], "lost " + link);
    EXPECT_LT(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& aEntry) { return aEntry.rfind("step ", 0) == 0; }),
              100)
        << "the search stopped instead of running out";
}

TEST_F(LineEngineOnLineTest, ALostPortIsReopenedOnceItsDeviceIsBackAndPollingGoesOn) {
    const std::string link = LinkPath("reopen");
    StartLine({{sfZLT, 3}}, link);
    fEngine->SetReopenLostPort(true);
    OpenLine(link);
    const TFoundSensors found = Search(kZLTDriver, 3, 3);
    ASSERT_EQ(found.size(), 1u);
    fJournal.Clear();

    fLine.reset();
    fEngine->PollCycle(found[0]);
    ASSERT_TRUE(fJournal.Await("lost " + link + " reopen " + link));
    // Tried again and again while the device is away; nothing is reported
    // for the tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * TLineEngine::kReopenIntervalMs + 200));
    EXPECT_FALSE(fEngine->Transport().PortOpened());
    EXPECT_EQ(fJournal.Count("reopen " + link + " 115200"), 0u);

    StartSimulator({{sfZLT, 3}}, link);  // plugged in again
    ASSERT_TRUE(fJournal.Await("reopen " + link + " 115200"));
    EXPECT_TRUE(fEngine->Transport().PortOpened());
    fEngine->PollCycle(found[0]);
    ASSERT_TRUE(fJournal.Await("poll 3" + kZLT + " 0 0 0"));
}

TEST_F(LineEngineOnLineTest, ClosingThePortEndsTheWaitForALostOne) {
    const std::string link = LinkPath("close");
    StartLine({{sfRT40, 2}}, link);
    fEngine->SetReopenLostPort(true);
    OpenLine(link);
    const TFoundSensors found = Search(kRT40Driver, 2, 2);
    ASSERT_EQ(found.size(), 1u);
    fLine.reset();
    fEngine->PollCycle(found[0]);
    ASSERT_TRUE(fJournal.Await("lost " + link + " reopen " + link));
    fEngine->ClosePort();
    ASSERT_TRUE(fJournal.Await("close nothing"));
    StartSimulator({{sfRT40, 2}}, link);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * TLineEngine::kReopenIntervalMs + 200));
    EXPECT_FALSE(fEngine->Transport().PortOpened()) << "the operator closed it: it stays closed";
}

}  // namespace
