// The engine's order of events and exchanges, against fake device objects in
// the program itself: searches, stop, FIFO, threads, cancel, throws,
// destruction, the end of every command and a poll cycle's start time.
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine_test_support.h"

namespace {

using TClock = std::chrono::steady_clock;

// Handed to the searches below as their last argument. It appears in no expected journal, so a
// row's expected entries do not change with it.
constexpr std::uint32_t kTimeoutMs = 20;
// A quick search through it asks nobody: a command that only reports.
constexpr std::int32_t kNoSuchDriver = 9;

// One engine with fake drivers and a recording listener. The fakes outlive
// the engine, which is destroyed first.
struct TBench {
    // Declared before the listener and the fakes, which are both built on it. Members are
    // destroyed in reverse order, so it is also the last to go.
    TJournal fJournal;
    TRecordingListener fListener{fJournal};
    // Held by pointer so that a fake keeps its address when the vector grows. Tests keep the
    // references AddFake returns, and expected sensors are compared by device pointer.
    std::vector<std::unique_ptr<TFakeDevice>> fFakes;
    // Declared after the fakes, so it is destroyed before them. Being a pointer, it can also be
    // reset in mid-test while the journal and the listener stay readable.
    std::unique_ptr<TLineEngine> fEngine = std::make_unique<TLineEngine>(fListener);
    // How many idle entries have been waited for since the journal was last cleared. It has to go
    // back to 0 together with every Clear, as FindThroughQuickSearch does.
    std::size_t fIdles = 0;

    // The order of the calls gives the driver index: the first fake added is driver 0, the second
    // driver 1. Call it while no command is queued, because AddDriverObject throws
    // std::logic_error otherwise. With the default empty set the fake answers no probe of a range
    // search.
    TFakeDevice& AddFake(const std::string& aName, std::set<int> aAnswersAt = {}) {
        fFakes.push_back(std::make_unique<TFakeDevice>(aName, fJournal, std::move(aAnswersAt)));
        fEngine->AddDriverObject(*fFakes.back());
        return *fFakes.back();
    }
    // Waits for the next LineIdle.
    bool AwaitIdle() { return fJournal.Await("idle", ++fIdles); }
    // Puts the sensor that fake aDevice reports at address 0 into the
    // found-sensor list through a quick search, and starts the journal anew.
    void FindThroughQuickSearch(TFakeDevice& aDevice, int aAddress) {
        // The value stays set after the setup, so a later quick search would get the same answer.
        // Tests that do not want this put -1 here afterwards.
        aDevice.fAnswerAtZero = aAddress;
        // Index -1 asks the drivers in the order they were added and stops at the first that
        // answers, so no fake added before aDevice may answer at address 0.
        fEngine->QuickSearch(-1, kTimeoutMs);
        ASSERT_TRUE(AwaitIdle());
        ASSERT_EQ(fJournal.Entries().back(), "idle");
        // The result stands right before the idle, as "quick 7A" for address 7 and fake A. This
        // holds only while command ends are not journaled, since an end entry would come between
        // the two.
        ASSERT_EQ(fJournal.Entries()[fJournal.Entries().size() - 2],
                  "quick " + std::to_string(aAddress) + aDevice.DeviceName());
        // Both resets belong together. With the journal emptied but fIdles left at 1, the next
        // AwaitIdle would wait for a second idle when one command writes just one.
        fJournal.Clear();
        fIdles = 0;
    }
};

// Each row compares the whole journal, so an extra probe fails it as surely as a lacking one. A
// probe is written as address and fake name, "3A", and follows the "step 3" of its address.
TEST(LineEngineOrder, SearchStepsProbesAndFindsByDriverChoice) {
    struct TCase {
        const char* fWhat;
        // Negative values ask every driver, 0 and 1 pick one of the two fakes, and 2 is past the
        // end: the search still steps through its addresses but asks nobody.
        std::int32_t fDriverIndex;
        // Both ends are searched. With 255 as the upper end, an 8-bit counter would go on from 255
        // to 0 and the loop would not end; the last row guards against that.
        std::uint8_t fFrom, fTill;
        TEntries fJournal;
    };
    // A answers at 4; B at 4 and 5.
    const TCase cases[] = {
        {"every driver: the first crOK wins, the rest are not asked",
         -1,
         3,
         6,
         {"start search", "step 3", "3A", "3B", "step 4", "4A", "found 4A", "step 5", "5A", "5B", "found 5B", "step 6",
          "6A", "6B", "finish 4A 5B", "idle"}},
        {"no selection (-2) also means every driver",
         -2,
         4,
         5,
         {"start search", "step 4", "4A", "found 4A", "step 5", "5A", "5B", "found 5B", "finish 4A 5B", "idle"}},
        {"first driver only",
         0,
         3,
         5,
         {"start search", "step 3", "3A", "step 4", "4A", "found 4A", "step 5", "5A", "finish 4A", "idle"}},
        {"second driver only",
         1,
         3,
         5,
         {"start search", "step 3", "3B", "step 4", "4B", "found 4B", "step 5", "5B", "found 5B", "finish 4B 5B",
          "idle"}},
        {"an index past the end asks no driver", 2, 3, 4, {"start search", "step 3", "step 4", "finish", "idle"}},
        {"from above till: no address at all", -1, 6, 3, {"start search", "finish", "idle"}},
        {"the top of the range does not wrap",
         0,
         254,
         255,
         {"start search", "step 254", "254A", "step 255", "255A", "finish", "idle"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        TBench bench;
        bench.AddFake("A", {4});
        // Both fakes answer at 4 so that the choice of driver shows. With every driver asked, A
        // wins and B gets no probe of 4; with driver 1 alone the same address is found as 4B.
        bench.AddFake("B", {4, 5});
        bench.fEngine->StartSearch(c.fDriverIndex, c.fFrom, c.fTill, kTimeoutMs);
        ASSERT_TRUE(bench.AwaitIdle());
        EXPECT_EQ(bench.fJournal.Entries(), c.fJournal);
    }
}

TEST(LineEngineOrder, FoundSensorsCarryTheAnsweringDeviceObject) {
    TBench bench;
    TFakeDevice& a = bench.AddFake("A", {7});
    // 200 does not fit a signed byte, so an address handled as one anywhere on the way would not
    // come back as 200.
    TFakeDevice& b = bench.AddFake("B", {9, 200});
    EXPECT_EQ(bench.fEngine->DriverNames(), (std::vector<std::string>{"A", "B"}));
    bench.fEngine->StartSearch(-1, 1, 255, kTimeoutMs);
    ASSERT_TRUE(bench.AwaitIdle());
    ASSERT_EQ(bench.fListener.Finishes().size(), 1u);
    // The list is in address order, and each entry points to the fake that answered there. Later
    // commands reach the sensor through that pointer.
    EXPECT_EQ(bench.fListener.Finishes()[0], (TFoundSensors{{7, &a, "A"}, {9, &b, "B"}, {200, &b, "B"}}));
}

TEST(LineEngineOrder, RestoredSensorsReplaceTheFoundOnesThroughTheirOwnDrivers) {
    TBench bench;
    TFakeDevice& a = bench.AddFake("A", {4});
    TFakeDevice& b = bench.AddFake("B", {5});
    bench.fEngine->StartSearch(-1, 4, 5, kTimeoutMs);
    ASSERT_TRUE(bench.AwaitIdle());
    // A later search (at another speed) found nobody; the earlier finds come
    // back in the order given, without a single exchange. A sensor of a
    // device no driver holds is left out.
    bench.fEngine->QuickSearch(kNoSuchDriver, kTimeoutMs);
    ASSERT_TRUE(bench.AwaitIdle());
    // The quick search that asked nobody has emptied the list. Without this check, entries left
    // from the first search could pass for restored ones.
    ASSERT_TRUE(bench.fEngine->FoundSensors().empty());
    // Not given to AddFake, so the engine has no driver with this object and must drop the entry
    // at 7 that refers to it.
    const TFakeDevice stranger("X", bench.fJournal);
    // Given as 5, 7, 4, which is not address order. The result 5, 4 shows that the list is neither
    // sorted nor filled up for the entry left out.
    bench.fEngine->RestoreSensors({{5, &b, "B"}, {7, &stranger, "X"}, {4, &a, "A"}});
    ASSERT_TRUE(bench.AwaitIdle());
    EXPECT_EQ(bench.fEngine->FoundSensors(), (TFoundSensors{{5, &b, "B"}, {4, &a, "A"}}));
    const TEntries& entries = bench.fJournal.Entries();
    // The two entries stand next to each other, so between the start and the idle no fake was
    // called and no found or finish event was sent.
    EXPECT_EQ(TEntries(entries.end() - 2, entries.end()), (TEntries{"start restore", "idle"}));
}

TEST(LineEngineOrder, StopEndsTheSearchUnderWayAfterItsProbeAndStopsQueuedOnes) {
    {
        SCOPED_TRACE("stop during the probe of 40");
        TBench bench;
        TFakeDevice& a = bench.AddFake("A", {39, 40});
        // The hook runs on the engine's own thread in the middle of the probe, so this also covers
        // StopSearch called from inside a driver call. The answer of that probe still counts: 40A
        // is found and listed.
        a.OnCall = [&bench](const std::string& aEntry) {
            if (aEntry == "40A") bench.fEngine->StopSearch();
        };
        bench.fEngine->StartSearch(0, 38, 45, kTimeoutMs);
        ASSERT_TRUE(bench.AwaitIdle());
        // One more step after the probe of 40, no probe of 41, the finish.
        EXPECT_EQ(bench.fJournal.Entries(),
                  (TEntries{"start search", "step 38", "38A", "step 39", "39A", "found 39A", "step 40", "40A",
                            "found 40A", "step 41", "finish 39A 40A stopped", "idle"}));
    }
    {
        SCOPED_TRACE("a search still queued at the stop; one posted after it");
        TBench bench;
        TFakeDevice& a = bench.AddFake("A", {2, 8});
        TGate gate;
        a.OnCall = [&gate](const std::string& aEntry) {
            if (aEntry == "2A") gate.Pass();
        };
        bench.fEngine->StartSearch(0, 1, 3, kTimeoutMs);
        // From here the engine stands inside the probe of 2, so the calls below surely come while
        // the first search is under way and the second is queued.
        ASSERT_TRUE(gate.AwaitHeld());
        bench.fEngine->StartSearch(0, 5, 6, kTimeoutMs);
        // The stop reaches the searches posted before it, the one under way and the queued one
        // from 5 to 6. The one posted on the next line runs in full.
        bench.fEngine->StopSearch();
        bench.fEngine->StartSearch(0, 8, 8, kTimeoutMs);
        gate.Open();
        ASSERT_TRUE(bench.AwaitIdle());
        // The queued search is not skipped silently: it starts, makes one step without a probe and
        // finishes as stopped. There is one idle for the three searches, because the queue was not
        // empty between them.
        EXPECT_EQ(bench.fJournal.Entries(),
                  (TEntries{"start search", "step 1", "1A", "step 2", "2A", "found 2A", "step 3", "finish 2A stopped",
                            "start search", "step 5", "finish stopped", "start search", "step 8", "8A", "found 8A",
                            "finish 8A", "idle"}));
    }
}

TEST(LineEngineOrder, CommandsRunInPostingOrderOnTheEnginesThreadEachSeeingTheOnesBefore) {
    TBench bench;
    TFakeDevice& a = bench.AddFake("A", {9});
    a.fAnswerAtZero = 7;
    // The first command holds the engine until everything is posted.
    TGate gate;
    a.OnCall = [&gate](const std::string& aEntry) {
        if (aEntry == "0A") gate.Pass();
    };
    // Written by hand before any sensor is found. The poll posted with it still succeeds, because
    // the engine looks for the sensor in its list when the command runs, not when it is posted.
    const TFoundSensor at7{7, &a, "A"};
    const TFoundSensor at9{9, &a, "A"};
    const auto start = TClock::now();
    std::vector<TLineCommandId> ids;
    ids.push_back(bench.fEngine->QuickSearch(-1, kTimeoutMs));
    // Without this wait the quick search might end, and an idle be written, before the other
    // commands are posted. The expected journal has a single idle at its end.
    ASSERT_TRUE(gate.AwaitHeld());
    ids.push_back(bench.fEngine->PollCycle(at7));
    ids.push_back(bench.fEngine->SetAddress(at7, 9));
    // Works only because the address change before it has turned the list entry from 7 into 9.
    ids.push_back(bench.fEngine->PollCycle(at9));
    ids.push_back(bench.fEngine->PollCycle(at7));  // no longer in the list: nothing is asked
    ids.push_back(bench.fEngine->StartSearch(-1, 9, 9, kTimeoutMs));
    gate.Open();
    ASSERT_TRUE(bench.AwaitIdle());
    const auto took = TClock::now() - start;

    // The second poll of 7 comes after the move to 9. It gets its start and its report, with
    // result 2 in all three places, but no x, y or t call.
    EXPECT_EQ(bench.fJournal.Entries(), (TEntries{"start quick",
                                                  "0A",
                                                  "try A 0 7",
                                                  "quick 7A",
                                                  "start poll",
                                                  "x7A",
                                                  "y7A",
                                                  "t7A",
                                                  "poll 7A 0 0 0",
                                                  "start address",
                                                  "set 7->9A",
                                                  "save 9A",
                                                  "address 7A->9 0 0 9A",
                                                  "start poll",
                                                  "x9A",
                                                  "y9A",
                                                  "t9A",
                                                  "poll 9A 0 0 0",
                                                  "start poll",
                                                  "poll 7A 2 2 2",
                                                  "start search",
                                                  "step 9",
                                                  "9A",
                                                  "found 9A",
                                                  "finish 9A",
                                                  "idle"}));
    // Ids grow in posting order. The loop starts at 1 because it looks back one element.
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);
    // The start events carry the same ids the posting calls returned, so a listener can match a
    // report to the call that asked for it.
    EXPECT_EQ(bench.fListener.StartedIds(), ids);

    const std::vector<TPollReading> readings = bench.fListener.Readings();
    // Three and not two: the poll of the sensor that has left the list is reported as well.
    ASSERT_EQ(readings.size(), 3u);
    // Exact comparison is fine here: 1.25, -2.5, 21.5 and 22.75 all have an exact binary form, so
    // no tolerance is needed.
    EXPECT_EQ(readings[0].fAngleX, 1.25);
    EXPECT_EQ(readings[0].fAngleY, -2.5);
    EXPECT_EQ(readings[0].fTemp1, 21.5);
    EXPECT_EQ(readings[0].fTemp2, 22.75);
    // Two cycles that were asked, each with its two pauses.
    EXPECT_GE(took, std::chrono::milliseconds(4 * TLineEngine::kPollPauseMs));

    // Every event and every exchange on one thread: the engine's own.
    const std::vector<std::thread::id> threads = bench.fListener.Threads();
    // Guards threads[0] below, which would be undefined on an empty vector.
    ASSERT_FALSE(threads.empty());
    EXPECT_NE(threads[0], std::this_thread::get_id());
    for (std::thread::id thread : threads) EXPECT_EQ(thread, threads[0]);
    for (std::thread::id thread : a.Threads()) EXPECT_EQ(thread, threads[0]);
}

TEST(LineEngineOrder, CancelAllDropsTheQueueAndEndsTheCommandUnderWayItsOwnWay) {
    struct TCase {
        const char* fWhat;
        bool fFromFoundSensor;  // starts with A's sensor at 7 in the list
        std::string fHeldAt;    // A's call during which the cancel comes
        // Posts the command to be cancelled. The arguments are the bench, fake A and fake B, and
        // the call must lead to A's call named in fHeldAt, or the wait for the gate fails.
        std::function<void(TBench&, TFakeDevice&, TFakeDevice&)> fPost;
        TEntries fJournal;
    };
    const TCase cases[] = {
        {"a range search stops after its probe under way",
         false,
         "5A",
         [](TBench& aBench, TFakeDevice&, TFakeDevice&) { aBench.fEngine->StartSearch(0, 3, 9, kTimeoutMs); },
         {"start search", "step 3", "3A", "step 4", "4A", "step 5", "5A", "step 6", "finish stopped", "idle"}},
        {"a quick search asks no further driver",
         false,
         "0A",
         [](TBench& aBench, TFakeDevice&, TFakeDevice& aB) {
             // B would answer if it were asked. That no "try B" appears therefore shows that the
             // cancel ended the search after A.
             aB.fAnswerAtZero = 7;
             aBench.fEngine->QuickSearch(-1, kTimeoutMs);
         },
         {"start quick", "0A", "try A 4 0", "quick", "idle"}},
        {"a poll cycle reads nothing more and reports nothing",
         true,
         "x7A",
         [](TBench& aBench, TFakeDevice& aA, TFakeDevice&) {
             aBench.fEngine->PollCycle({7, &aA, "A"});
         },
         {"start poll", "x7A", "idle"}},
        {"an address change runs to its end, save included",
         true,
         "set 7->9A",
         [](TBench& aBench, TFakeDevice& aA, TFakeDevice&) {
             // The cancel comes while the sensor is being moved from 7 to 9. The save still
             // follows and the list entry becomes 9A, so the sensor's saved address and the list
             // do not fall behind the change.
             aBench.fEngine->SetAddress({7, &aA, "A"}, 9);
         },
         {"start address", "set 7->9A", "save 9A", "address 7A->9 0 0 9A", "idle"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        TBench bench;
        TFakeDevice& a = bench.AddFake("A");
        TFakeDevice& b = bench.AddFake("B");
        if (c.fFromFoundSensor) {
            bench.FindThroughQuickSearch(a, 7);
            a.fAnswerAtZero = -1;
        }
        TGate gate;
        // Set after the setup, so the quick search of FindThroughQuickSearch has gone through
        // without being held.
        a.OnCall = [&gate, &c](const std::string& aEntry) {
            if (aEntry == c.fHeldAt) gate.Pass();
        };
        c.fPost(bench, a, b);
        ASSERT_TRUE(gate.AwaitHeld());
        // Queued behind it: none of these may start.
        bench.fEngine->StartSearch(-1, 1, 2, kTimeoutMs);
        // A running search serves a queued close between two addresses. That no close entry
        // appears in the first row shows that the cancel took it from the queue before the search
        // could.
        bench.fEngine->ClosePort();
        bench.fEngine->CancelAll();
        gate.Open();
        ASSERT_TRUE(bench.AwaitIdle());
        EXPECT_EQ(bench.fJournal.Entries(), c.fJournal);
        // The engine takes commands again.
        bench.fEngine->ClosePort();
        ASSERT_TRUE(bench.AwaitIdle());
        EXPECT_EQ(bench.fJournal.Entries().back(), "idle");
        // One and not two: the entry comes from the close posted after the cancel, and the earlier
        // one did not run later either.
        EXPECT_EQ(bench.fJournal.Count("close nothing"), 1u);
    }
}

TEST(LineEngineOrder, AThrowEndsItsCommandWithAnErrorEventAndTheEngineGoesOn) {
    struct TCase {
        const char* fWhat;
        bool fFromFoundSensor;  // starts with A's sensor at 7 in the list
        std::string fThrowIn;   // A's call that throws
        // Makes the fake throw something not derived from std::exception. There is no what() to
        // read then, so the failure is reported with an empty message, "fail quick: ".
        bool fNonStd;
        std::function<void(TBench&, TFakeDevice&)> fPost;
        TEntries fJournal;  // up to the idle; then the next command runs
    };
    // A answers at 3 and throws at 5, so the finish must still list 3A, and address 6 is not
    // reached.
    const auto search = [](TBench& aBench, TFakeDevice&) { aBench.fEngine->StartSearch(-1, 3, 6, kTimeoutMs); };
    const auto quick = [](TBench& aBench, TFakeDevice&) { aBench.fEngine->QuickSearch(-1, kTimeoutMs); };
    const auto change = [](TBench& aBench, TFakeDevice& aA) { aBench.fEngine->SetAddress({7, &aA, "A"}, 9); };
    const auto poll = [](TBench& aBench, TFakeDevice& aA) { aBench.fEngine->PollCycle({7, &aA, "A"}); };
    const TCase cases[] = {
        {"a probe of a range search: the finish still comes, last",
         false,
         "5A",
         false,
         search,
         {"start search", "step 3", "3A", "found 3A", "step 4", "4A", "step 5", "5A", "fail search: driver fault",
          "finish 3A"}},
        {"a quick search's try", false, "0A", false, quick, {"start quick", "0A", "fail quick: driver fault", "quick"}},
        {"something that is no std::exception: no message",
         false,
         "0A",
         true,
         quick,
         {"start quick", "0A", "fail quick: ", "quick"}},
        {"the address change itself: nothing else is told",
         true,
         "set 7->9A",
         false,
         change,
         {"start address", "set 7->9A", "fail address: driver fault"}},
        {"the save: the change is told, without a save result",
         true,
         "save 9A",
         false,
         change,
         {"start address", "set 7->9A", "save 9A", "address 7A->9 0 - 9A", "fail address: driver fault"}},
        {"an angle read: no reading is told",
         true,
         "y7A",
         false,
         poll,
         {"start poll", "x7A", "y7A", "fail poll: driver fault"}},
        {"the temperature read: the angles are told",
         true,
         "t7A",
         false,
         poll,
         {"start poll", "x7A", "y7A", "t7A", "poll 7A 0 0 -", "fail poll: driver fault"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        TBench bench;
        TFakeDevice& a = bench.AddFake("A", {3});
        if (c.fFromFoundSensor) bench.FindThroughQuickSearch(a, 7);
        // Entries are matched by their journal text, so "save 9A" lets the change from 7 to 9
        // succeed and throws only in the save after it.
        a.fThrowIn = {c.fThrowIn};
        a.fThrowNonStd = c.fNonStd;
        c.fPost(bench, a);
        ASSERT_TRUE(bench.AwaitIdle());
        // The fake is still set to throw. This search asks no driver, so it shows that the engine
        // goes on without running into the same throw, which "0A" would cause.
        bench.fEngine->QuickSearch(kNoSuchDriver, kTimeoutMs);
        ASSERT_TRUE(bench.AwaitIdle());
        TEntries expected = c.fJournal;
        // The failed command ends in its own idle before the next is posted, so a full start,
        // result and idle follow. "quick" with nothing after it means nobody was found.
        expected.insert(expected.end(), {"idle", "start quick", "quick", "idle"});
        EXPECT_EQ(bench.fJournal.Entries(), expected);
    }
}

TEST(LineEngineOrder, AListenerThatThrowsEndsOnlyItsCommand) {
    TBench bench;
    bench.AddFake("A", {3, 4});
    // The entry is written before the hook throws, so "found 3A" is in the journal. The finish
    // lists 3A too: the engine had kept the sensor although reporting it failed. The probe of 4
    // does not come.
    bench.fListener.SetOnEntry([](const std::string& aEntry) {
        if (aEntry == "found 3A") throw std::runtime_error("log full");
    });
    bench.fEngine->StartSearch(0, 2, 5, kTimeoutMs);
    ASSERT_TRUE(bench.AwaitIdle());
    bench.fEngine->QuickSearch(kNoSuchDriver, kTimeoutMs);
    ASSERT_TRUE(bench.AwaitIdle());
    EXPECT_EQ(bench.fJournal.Entries(),
              (TEntries{"start search", "step 2", "2A", "step 3", "3A", "found 3A", "fail search: log full",
                        "finish 3A", "idle", "start quick", "quick", "idle"}));
}

TEST(LineEngineOrder, DriversAreAddedOnlyWhileNoCommandIsQueued) {
    TBench bench;
    TFakeDevice& a = bench.AddFake("A", {1});
    TGate gate;
    a.OnCall = [&gate](const std::string&) { gate.Pass(); };
    bench.fEngine->StartSearch(0, 1, 1, kTimeoutMs);
    ASSERT_TRUE(gate.AwaitHeld());
    // Shorter-lived than the engine, which is fine because the engine refuses it and keeps no
    // driver for it.
    TFakeDevice late("late", bench.fJournal);
    // The refusal is thrown to the caller at once and is not an event for the listener. The search
    // under way is not disturbed and finishes with 1A.
    EXPECT_THROW(bench.fEngine->AddDriverObject(late), std::logic_error);
    EXPECT_THROW(bench.fEngine->LoadDrivers("/nonexistent"), std::logic_error);
    gate.Open();
    ASSERT_TRUE(bench.AwaitIdle());
    EXPECT_EQ(bench.fEngine->DriverNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(bench.fJournal.Entries().back(), "idle");
    EXPECT_EQ(bench.fJournal.Entries()[bench.fJournal.Entries().size() - 2], "finish 1A");
}

TEST(LineEngineOrder, DestroyingTheEngineEndsTheSearchAfterItsProbeAndDropsTheQueue) {
    TBench bench;
    TFakeDevice& a = bench.AddFake("A", {2});
    TGate gate;
    a.OnCall = [&gate](const std::string& aEntry) {
        if (aEntry == "5A") gate.Pass();
    };
    bench.fEngine->StartSearch(0, 1, 200, kTimeoutMs);
    ASSERT_TRUE(gate.AwaitHeld());
    // Still queued when the engine is destroyed. It leaves no trace in the journal, not even a
    // start.
    bench.fEngine->PollCycle({2, &a, "A"});
    // The probe under way ends a moment after the destruction has begun.
    std::thread opener([&gate] {
        // Gives the destructor time to ask for the stop while the probe of 5 is still held. Opened
        // too early, the gate would let the search go on beyond step 6 and the journal would
        // differ.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Open();
    });
    // Waits for the engine's thread, which is held at the gate. That is why another thread opens
    // it: a gate.Open() placed after this line would not be reached.
    bench.fEngine.reset();
    opener.join();
    // Nothing follows the finish: an engine being destroyed reports no idle, so AwaitIdle must not
    // be used here.
    EXPECT_EQ(bench.fJournal.Entries(),
              (TEntries{"start search", "step 1", "1A", "step 2", "2A", "found 2A", "step 3", "3A", "step 4", "4A",
                        "step 5", "5A", "step 6", "finish 2A stopped"}));
}

// Holds the engine's thread inside aDevice's call that writes aEntry.
void HoldAt(TFakeDevice& aDevice, TGate& aGate, const std::string& aEntry) {
    // aEntry is copied because the hook is called long after HoldAt has returned. The gate is held
    // by reference and must live as long as the hook can run. A hook set before is replaced.
    aDevice.OnCall = [&aGate, aEntry](const std::string& aCall) {
        if (aCall == aEntry) aGate.Pass();
    };
}

TEST(LineEngineOrder, EveryPostedCommandEndsOnceAfterItsReportsInPostingOrderBeforeTheIdle) {
    using TPost = std::function<std::vector<TLineCommandId>(TBench&, TFakeDevice&, TGate&)>;
    struct TCase {
        const char* fWhat;
        bool fFromFoundSensor;  // starts with A's sensor at 7 in the list
        // Posts the case's commands while the engine is held at the gate,
        // which the test opens afterwards; their ids in posting order.
        TPost fPost;
        TEntries fJournal;
        // Indexes into the ids fPost returned. {1, 0, 2} means that the second command posted
        // ended first, then the first, then the third.
        std::vector<std::size_t> fEndOrder;  // the posted commands, by index, as their ends came
        bool fDestroy = false;               // the engine is destroyed instead of waited for
    };
    const std::string noAnswer = std::to_string(crNoAnswer);
    const std::string missing = std::to_string(pocMissing);
    // A answers at 7.
    const TCase cases[] = {
        {"every kind, each run to its end",
         false,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             aA.fAnswerAtZero = 7;
             HoldAt(aA, aGate, "0A");
             std::vector<TLineCommandId> ids{aBench.fEngine->QuickSearch(-1, kTimeoutMs)};
             // EXPECT and not ASSERT, because an ASSERT returns without a value and this lambda
             // has to return the ids.
             EXPECT_TRUE(aGate.AwaitHeld());
             ids.push_back(aBench.fEngine->OpenPort("/dev/tarvel-no-such-port", 9600, 100, 1000));
             ids.push_back(aBench.fEngine->ClosePort());
             ids.push_back(aBench.fEngine->StartSearch(0, 7, 7, kTimeoutMs));
             ids.push_back(aBench.fEngine->PollCycle({7, &aA, "A"}));
             ids.push_back(aBench.fEngine->SetAddress({7, &aA, "A"}, 9));
             // The list entry is at 9 after the change before, but the fake answers probes at 7
             // only. So the check is really sent, "9A", and ends in crNoAnswer.
             ids.push_back(aBench.fEngine->SensorSetting({9, &aA, "A"}, sskCheck));
             // With no port open this reports twice within one command: "close nothing" for its
             // closing part, then the failed open. Its end comes after both.
             ids.push_back(aBench.fEngine->ReopenPort(19200, 1000));
             return ids;
         },
         {"start quick",
          "0A",
          "try A 0 7",
          "quick 7A",
          "end quick ran",
          "start open",
          "open failed " + missing,
          "end open ran",
          "start close",
          "close nothing",
          "end close ran",
          "start search",
          "step 7",
          "7A",
          "found 7A",
          "finish 7A",
          "end search ran",
          "start poll",
          "x7A",
          "y7A",
          "t7A",
          "poll 7A 0 0 0",
          "end poll ran",
          "start address",
          "set 7->9A",
          "save 9A",
          "address 7A->9 0 0 9A",
          "end address ran",
          "start setting",
          "9A",
          "setting 9A " + std::to_string(sskCheck) + " 0 " + noAnswer,
          "end setting ran",
          "start reopen",
          "close nothing",
          "open failed " + missing,
          "end reopen ran",
          "idle"},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"dropped while queued: ended after the command under way, never started",
         false,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             HoldAt(aA, aGate, "0A");
             std::vector<TLineCommandId> ids{aBench.fEngine->QuickSearch(-1, kTimeoutMs)};
             EXPECT_TRUE(aGate.AwaitHeld());
             ids.push_back(aBench.fEngine->PollCycle({7, &aA, "A"}));
             ids.push_back(aBench.fEngine->ReopenPort(19200, 1000));
             // The engine is held in the quick search, so both commands behind it are still
             // queued. Their ends are told as dropped, in posting order, and after the end of the
             // quick search.
             aBench.fEngine->CancelAll();
             return ids;
         },
         {"start quick", "0A", "try A " + noAnswer + " 0", "quick", "end quick ran", "end poll dropped",
          "end reopen dropped", "idle"},
         {0, 1, 2}},
        {"dropped while posted between two commands: ended, then the idle",
         true,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             // The idle after this close, not the one before (the listener
             // may still be writing that one).
             auto closed = std::make_shared<bool>(false);
             // Holds the engine inside its idle report, a point at which no command is under way.
             // The flag is shared by pointer because the hook outlives this lambda.
             aBench.fListener.SetOnEntry([&aGate, closed](const std::string& aEntry) {
                 if (aEntry == "end close ran") *closed = true;
                 if (aEntry == "idle" && *closed) aGate.Pass();
             });
             std::vector<TLineCommandId> ids{aBench.fEngine->ClosePort()};
             EXPECT_TRUE(aGate.AwaitHeld());
             ids.push_back(aBench.fEngine->PollCycle({7, &aA, "A"}));
             ids.push_back(aBench.fEngine->ClosePort());
             aBench.fEngine->CancelAll();
             return ids;
         },
         {"start close", "close nothing", "end close ran", "idle", "end poll dropped", "end close dropped", "idle"},
         {0, 1, 2}},
        {"cancelled under way: a poll cycle cut short still ends",
         true,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             HoldAt(aA, aGate, "x7A");
             std::vector<TLineCommandId> ids{aBench.fEngine->PollCycle({7, &aA, "A"})};
             EXPECT_TRUE(aGate.AwaitHeld());
             // The poll had already started, so its end says "ran" and not "dropped", although it
             // read nothing after angle X and reported no reading.
             aBench.fEngine->CancelAll();
             return ids;
         },
         {"start poll", "x7A", "end poll ran", "idle"},
         {0}},
        {"a driver that throws: the end comes after the failure",
         true,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             aA.fThrowIn = {"save 9A"};
             HoldAt(aA, aGate, "set 7->9A");
             std::vector<TLineCommandId> ids{aBench.fEngine->SetAddress({7, &aA, "A"}, 9)};
             EXPECT_TRUE(aGate.AwaitHeld());
             ids.push_back(aBench.fEngine->ClosePort());
             return ids;
         },
         {"start address", "set 7->9A", "save 9A", "address 7A->9 0 - 9A", "fail address: driver fault",
          "end address ran", "start close", "close nothing", "end close ran", "idle"},
         {0, 1}},
        {"a close served inside a search starts and ends there, before the search ends",
         false,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             HoldAt(aA, aGate, "4A");
             std::vector<TLineCommandId> ids{aBench.fEngine->StartSearch(0, 3, 5, kTimeoutMs)};
             EXPECT_TRUE(aGate.AwaitHeld());
             // Taken by the search itself between the probe of 4 and step 5, so it ends before the
             // command posted ahead of it.
             ids.push_back(aBench.fEngine->ClosePort());
             // Unlike the close, a poll waits until the search is over. That search found nobody,
             // so 7 is not in the list and the poll reports 2 2 2 without asking A.
             ids.push_back(aBench.fEngine->PollCycle({7, &aA, "A"}));
             return ids;
         },
         {"start search", "step 3", "3A", "step 4", "4A", "start close", "close nothing", "end close ran", "step 5",
          "5A", "finish", "end search ran", "start poll", "poll 7A 2 2 2", "end poll ran", "idle"},
         {1, 0, 2}},
        {"a listener that throws from the end: the next command still runs",
         true,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             aBench.fListener.SetOnEntry([](const std::string& aEntry) {
                 // The poll has run and its end has been written by then, so the throw brings no
                 // fail entry, and the close behind it runs as usual.
                 if (aEntry == "end poll ran") throw std::runtime_error("log full");
             });
             HoldAt(aA, aGate, "x7A");
             std::vector<TLineCommandId> ids{aBench.fEngine->PollCycle({7, &aA, "A"})};
             EXPECT_TRUE(aGate.AwaitHeld());
             ids.push_back(aBench.fEngine->ClosePort());
             return ids;
         },
         {"start poll", "x7A", "y7A", "t7A", "poll 7A 0 0 0", "end poll ran", "start close", "close nothing",
          "end close ran", "idle"},
         {0, 1}},
        {"destroyed: neither the command under way nor the dropped ones end",
         false,
         [](TBench& aBench, TFakeDevice& aA, TGate& aGate) {
             HoldAt(aA, aGate, "4A");
             std::vector<TLineCommandId> ids{aBench.fEngine->StartSearch(0, 3, 9, kTimeoutMs)};
             EXPECT_TRUE(aGate.AwaitHeld());
             // Dropped by the destruction and not by a cancel, so it gets no "dropped" end, and
             // the expected order of ends is empty.
             ids.push_back(aBench.fEngine->PollCycle({7, &aA, "A"}));
             return ids;
         },
         {"start search", "step 3", "3A", "step 4", "4A", "step 5", "finish stopped"},
         {},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        TGate gate;  // outlives the engine, which may be held in it
        TBench bench;
        TFakeDevice& a = bench.AddFake("A", {7});
        if (c.fFromFoundSensor) {
            bench.FindThroughQuickSearch(a, 7);
            a.fAnswerAtZero = -1;
        }
        // The setup's quick search has already ended and its id may be in the list. The count lets
        // the comparison below leave it out.
        const std::size_t endedBefore = bench.fListener.EndedIds().size();
        // Switched on after the setup on purpose: FindThroughQuickSearch expects the quick result
        // right before the idle, and an "end quick ran" would stand between them.
        bench.fListener.JournalEnds();
        const std::vector<TLineCommandId> ids = c.fPost(bench, a, gate);
        if (c.fDestroy) {
            // The probe under way ends a moment after the destruction has begun.
            std::thread opener([&gate] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                gate.Open();
            });
            bench.fEngine.reset();
            opener.join();
        } else {
            gate.Open();
            // Some rows have two idles, such as the one dropped between two commands. Waiting for
            // the first would compare a journal that is still growing, so the number is taken from
            // the expected entries.
            const auto idles = static_cast<std::size_t>(std::count(c.fJournal.begin(), c.fJournal.end(), "idle"));
            ASSERT_TRUE(bench.fJournal.Await("idle", idles)) << ::testing::PrintToString(bench.fJournal.Entries());
        }
        EXPECT_EQ(bench.fJournal.Entries(), c.fJournal);
        std::vector<TLineCommandId> ended = bench.fListener.EndedIds();
        ended.erase(ended.begin(), ended.begin() + static_cast<std::ptrdiff_t>(endedBefore));
        std::vector<TLineCommandId> expected;
        // Turns positions into the ids really handed out: {1, 0} becomes ids[1], ids[0]. at()
        // throws on a wrong index in a row instead of reading past the end.
        for (std::size_t index : c.fEndOrder) expected.push_back(ids.at(index));
        EXPECT_EQ(ended, expected) << "each posted command once, in this order";
    }
}

TEST(LineEngineOrder, APollReadingTellsWhenItsCycleBeganRightBeforeItsFirstExchange) {
    using TWall = std::chrono::system_clock;
    // Long enough to tell the beginning of the cycle from its report: a time taken at the report
    // would be at least this much later.
    constexpr std::chrono::milliseconds kSlowExchange{200};
    TBench bench;
    TFakeDevice& a = bench.AddFake("A");
    // Comes before the hooks are set, so neither the times nor the slow exchange are touched by
    // the setup.
    bench.FindThroughQuickSearch(a, 7);
    // Written on the engine's thread, read once the line is idle.
    std::vector<TWall::time_point> started;
    std::vector<TWall::time_point> done;
    TWall::time_point firstExchange;
    bench.fListener.SetOnEntry([&](const std::string& aEntry) {
        if (aEntry == "start poll") started.push_back(TWall::now());
        // rfind with position 0 tests for a prefix, so "poll 7A 0 0 0" matches and "start poll"
        // does not.
        if (aEntry.rfind("poll ", 0) == 0) done.push_back(TWall::now());
    });
    a.OnCall = [&](const std::string& aEntry) {
        // The Y and temperature calls go straight through, so the second poll is posted once and
        // firstExchange keeps the time of the X read.
        if (aEntry != "x7A") return;
        firstExchange = TWall::now();
        // Queued behind this cycle before it ends: one idle for both. Not
        // in the list, so it makes no exchange at all.
        bench.fEngine->PollCycle({8, &a, "A"});
        std::this_thread::sleep_for(kSlowExchange);
    };
    const TWall::time_point before = TWall::now();
    bench.fEngine->PollCycle({7, &a, "A"});
    // One wait covers both cycles, as the second is queued before the first can end and the line
    // is not idle between them.
    ASSERT_TRUE(bench.AwaitIdle());

    const std::vector<TPollReading> readings = bench.fListener.Readings();
    ASSERT_EQ(readings.size(), 2u);
    ASSERT_EQ(started.size(), 2u);
    ASSERT_EQ(done.size(), 2u);
    const TWall::time_point at = readings[0].fStartedAt;
    // Together with the next two checks this gives a chain: posting, start event, fStartedAt,
    // first exchange. A time taken before the start event or after the X read began would break
    // it.
    EXPECT_LE(before, started[0]);
    EXPECT_LE(started[0], at);
    EXPECT_LE(at, firstExchange);
    // The slow exchange lies between the start and the report: the time
    // is the cycle's beginning, not the moment it was told.
    EXPECT_GE(done[0] - at, kSlowExchange);
    // The second cycle asks nobody, yet its reading carries a start time of its own, between its
    // start event and its report, and not one left from the first cycle.
    EXPECT_LE(started[1], readings[1].fStartedAt);
    EXPECT_LE(readings[1].fStartedAt, done[1]);
}

}  // namespace
