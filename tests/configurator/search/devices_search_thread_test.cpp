// The search worker against in-process fake device objects and a host that
// records every call, on the main thread with a running event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices_search_thread.h"

namespace {

constexpr int kSearchTimeoutMs = 60000;

// One ordered record of what the worker and the host did, written from both
// threads. Entries: "S" a progress step, "3A" a probe of address 3 by device
// A, "+3A" a find logged at address 3 with device A, "F" the finish.
class TJournal {
public:
    void Add(std::string aEntry) {
        std::lock_guard lock(fLock);
        fEntries.push_back(std::move(aEntry));
    }
    std::vector<std::string> Entries() const {
        std::lock_guard lock(fLock);
        return fEntries;
    }
    std::size_t Size() const {
        std::lock_guard lock(fLock);
        return fEntries.size();
    }
    void Clear() {
        std::lock_guard lock(fLock);
        fEntries.clear();
    }

private:
    mutable std::mutex fLock;
    std::vector<std::string> fEntries;
};

class TFakeDevice : public TCustomInclinometerDevice {
public:
    TFakeDevice(const std::string& aName, TJournal& aJournal, std::set<int> aAnswersAt)
        : fJournal(aJournal), fAnswersAt(std::move(aAnswersAt)) {
        fDeviceName = aName;
    }

    TCommandResult GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) override {
        fJournal.Add(std::to_string(aAddress) + fDeviceName);
        {
            std::lock_guard lock(fLock);
            fProbeThreads.push_back(QThread::currentThread());
        }
        if (OnProbe) OnProbe(aAddress);
        if (aAddress == fThrowsAt) throw std::runtime_error("driver fault");
        if (fAnswersAt.count(aAddress) == 0) return crNoAnswer;
        aCurrentAddress = aAddress;
        return crOK;
    }

    std::vector<QThread*> ProbeThreads() const {
        std::lock_guard lock(fLock);
        return fProbeThreads;
    }

    std::function<void(std::uint8_t)> OnProbe;  // runs on the worker, inside the probe
    int fThrowsAt = -1;

private:
    TJournal& fJournal;
    std::set<int> fAnswersAt;
    mutable std::mutex fLock;
    std::vector<QThread*> fProbeThreads;
};

class TRecordingHost : public TDevicesSearchHost {
public:
    TRecordingHost(TJournal& aJournal, const TInclinometerItems& aItems)
        : fJournal(aJournal), fItems(aItems) {}

    void StepProgress() override {
        fThreads.push_back(QThread::currentThread());
        fJournal.Add("S");
        if (OnStep) OnStep();
    }
    void LogFound(const TInclinometerItem& aItem) override {
        fThreads.push_back(QThread::currentThread());
        // The item handed over is the one just appended.
        EXPECT_EQ(&aItem, fItems.GetLast());
        fJournal.Add("+" + std::to_string(aItem.Address()) + aItem.DriverObject()->DeviceName());
        if (OnFound) OnFound();
    }
    void SearchFinishNotify() override {
        fThreads.push_back(QThread::currentThread());
        fJournal.Add("F");
        if (OnFinish) OnFinish();
    }

    std::vector<QThread*> fThreads;  // host's thread only
    std::function<void()> OnStep, OnFound, OnFinish;

private:
    TJournal& fJournal;
    const TInclinometerItems& fItems;
};

class DevicesSearchThreadTest : public ::testing::Test {
protected:
    TFakeDevice& AddFake(const std::string& aName, std::set<int> aAnswersAt) {
        fFakes.push_back(std::make_unique<TFakeDevice>(aName, fJournal, std::move(aAnswersAt)));
        fDrivers.Add(new TInclinometerDriver(kInvalidLibHandle, fFakes.back().get(), nullptr));
        return *fFakes.back();
    }

    // A fresh line-up for the next case of a table.
    void Reset() {
        fItems.Clear();
        fDrivers.Clear();
        fFakes.clear();
        fJournal.Clear();
        fHost.OnStep = fHost.OnFound = fHost.OnFinish = nullptr;
        fHost.fThreads.clear();
    }

    void MakeWorker(std::int32_t aDriverIndex, std::uint8_t aMin, std::uint8_t aMax) {
        fWorker = new TDevicesSearchThread(fDrivers, fItems, aDriverIndex, aMin, aMax, fHost);
    }

    // Starts the worker and runs the event loop until it has deleted itself.
    void StartAndAwaitDeletion() {
        QEventLoop loop;
        QObject::connect(fWorker.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(kSearchTimeoutMs, &loop, &QEventLoop::quit);
        fWorker->start();
        loop.exec();
        ASSERT_TRUE(fWorker.isNull()) << "the worker did not delete itself";
    }

    void RunSearch(std::int32_t aDriverIndex, std::uint8_t aMin, std::uint8_t aMax) {
        MakeWorker(aDriverIndex, aMin, aMax);
        StartAndAwaitDeletion();
    }

    // The found-sensor list as "<address><device name>" entries, in order.
    std::vector<std::string> Found() const {
        std::vector<std::string> found;
        for (TInclinometerItem* item = fItems.GetFirst(); item != nullptr; item = item->GetNext()) {
            found.push_back(std::to_string(item->Address()) + item->DriverObject()->DeviceName());
        }
        return found;
    }

    std::vector<std::unique_ptr<TFakeDevice>> fFakes;  // outlive the drivers and items
    TJournal fJournal;
    TInclinometerDrivers fDrivers;
    TInclinometerItems fItems;
    TRecordingHost fHost{fJournal, fItems};
    QPointer<TDevicesSearchThread> fWorker;
};

using TEntries = std::vector<std::string>;

TEST_F(DevicesSearchThreadTest, StepsProbesAndFindsByDriverChoice) {
    struct Case {
        const char* what;
        std::int32_t driverIndex;
        std::uint8_t min, max;
        TEntries journal;
        TEntries found;
    };
    // A answers at 4; B at 4 and 5.
    const Case cases[] = {
        {"every driver: the first crOK wins, the rest are not asked", -1, 3, 6,
         {"S", "3A", "3B", "S", "4A", "+4A", "S", "5A", "5B", "+5B", "S", "6A", "6B", "F"},
         {"4A", "5B"}},
        {"no selection (-2) also means every driver", -2, 3, 6,
         {"S", "3A", "3B", "S", "4A", "+4A", "S", "5A", "5B", "+5B", "S", "6A", "6B", "F"},
         {"4A", "5B"}},
        {"first driver only", 0, 3, 6,
         {"S", "3A", "S", "4A", "+4A", "S", "5A", "S", "6A", "F"},
         {"4A"}},
        {"second driver only", 1, 3, 6,
         {"S", "3B", "S", "4B", "+4B", "S", "5B", "+5B", "S", "6B", "F"},
         {"4B", "5B"}},
        {"an index past the end asks no driver", 2, 3, 5,
         {"S", "S", "S", "F"},
         {}},
        {"one address", -1, 5, 5,
         {"S", "5A", "5B", "+5B", "F"},
         {"5B"}},
        {"min above max: no address at all", -1, 6, 3,
         {"F"},
         {}},
        {"the top of the range does not wrap", 0, 254, 255,
         {"S", "254A", "S", "255A", "F"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        AddFake("A", {4});
        AddFake("B", {4, 5});
        RunSearch(c.driverIndex, c.min, c.max);
        EXPECT_EQ(c.journal, fJournal.Entries());
        EXPECT_EQ(c.found, Found());
    }
}

TEST_F(DevicesSearchThreadTest, FoundItemsCarryTheAnsweringDeviceObject) {
    TFakeDevice& a = AddFake("A", {7});
    TFakeDevice& b = AddFake("B", {9, 200});
    RunSearch(-1, 1, 255);
    ASSERT_EQ((TEntries{"7A", "9B", "200B"}), Found());
    TInclinometerItem* first = fItems.GetFirst();
    EXPECT_EQ(&a, first->DriverObject());
    EXPECT_EQ(&b, first->GetNext()->DriverObject());
    EXPECT_EQ(&b, fItems.GetLast()->DriverObject());
}

TEST_F(DevicesSearchThreadTest, StopDuringAProbeEndsAfterThatProbe) {
    TFakeDevice& a = AddFake("A", {39, 40});
    // The stop comes from the host's thread while the probe of 40 is under way.
    a.OnProbe = [this](std::uint8_t aAddress) {
        if (aAddress != 40) return;
        QMetaObject::invokeMethod(
            qApp, [this] { fWorker->Terminate(); }, Qt::BlockingQueuedConnection);
    };
    int finishes = 0;
    fHost.OnFinish = [&finishes] { ++finishes; };
    RunSearch(0, 38, 45);
    // One more step after the probe of 40, no probe of 41, one finish.
    EXPECT_EQ((TEntries{"S", "38A", "S", "39A", "+39A", "S", "40A", "+40A", "S", "F"}),
              fJournal.Entries());
    EXPECT_EQ(1, finishes);
    EXPECT_EQ((TEntries{"39A", "40A"}), Found());
}

TEST_F(DevicesSearchThreadTest, AThrowEndsTheLoopButTheFinishStillRuns) {
    {
        SCOPED_TRACE("a driver throws");
        AddFake("A", {}).fThrowsAt = 5;
        AddFake("B", {3});
        RunSearch(-1, 3, 8);
        EXPECT_EQ((TEntries{"S", "3A", "3B", "+3B", "S", "4A", "4B", "S", "5A", "F"}),
                  fJournal.Entries());
        EXPECT_EQ((TEntries{"3B"}), Found());
    }
    {
        // A throw inside a host call must not unwind through the event loop;
        // it ends the search on the worker like a driver's.
        SCOPED_TRACE("the host throws while logging a find");
        Reset();
        AddFake("A", {4, 5});
        fHost.OnFound = [] { throw std::runtime_error("log full"); };
        RunSearch(0, 3, 8);
        EXPECT_EQ((TEntries{"S", "3A", "S", "4A", "+4A", "F"}), fJournal.Entries());
    }
}

TEST_F(DevicesSearchThreadTest, HostCallsRunOnTheHostThreadWhileTheWorkerWaits) {
    TFakeDevice& a = AddFake("A", {2});
    int grewDuringCall = 0;
    // Give a worker that failed to wait the time to run ahead; the journal
    // must not grow while the host is inside its call.
    fHost.OnStep = [this, &grewDuringCall] {
        const std::size_t before = fJournal.Size();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fJournal.Size() != before) ++grewDuringCall;
    };
    bool workerAliveAtFinish = false;
    fHost.OnFinish = [this, &workerAliveAtFinish] { workerAliveAtFinish = !fWorker.isNull(); };
    RunSearch(-1, 1, 3);

    EXPECT_EQ((TEntries{"S", "1A", "S", "2A", "+2A", "S", "3A", "F"}), fJournal.Entries());
    EXPECT_EQ(0, grewDuringCall);
    ASSERT_EQ(5u, fHost.fThreads.size());
    for (QThread* thread : fHost.fThreads) EXPECT_EQ(QThread::currentThread(), thread);
    const std::vector<QThread*> probeThreads = a.ProbeThreads();
    ASSERT_EQ(3u, probeThreads.size());
    for (QThread* thread : probeThreads) EXPECT_NE(QThread::currentThread(), thread);
    // The window clears its pointer in the finish, so the worker must still
    // exist then.
    EXPECT_TRUE(workerAliveAtFinish);
}

TEST_F(DevicesSearchThreadTest, DeletesItselfOnTheHostThreadAfterTheFinish) {
    AddFake("A", {});
    QThread* deletedOn = nullptr;
    bool finished = false;
    fHost.OnFinish = [&finished] { finished = true; };
    bool finishedBeforeDeletion = false;
    MakeWorker(-1, 1, 2);
    QObject::connect(fWorker.data(), &QObject::destroyed, [&](QObject*) {
        deletedOn = QThread::currentThread();
        finishedBeforeDeletion = finished;
    });
    StartAndAwaitDeletion();
    EXPECT_TRUE(finishedBeforeDeletion);
    EXPECT_EQ(QThread::currentThread(), deletedOn);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
