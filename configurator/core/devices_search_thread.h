// The address-range search: a worker thread that asks every address of a
// range whether a sensor answers there, through one chosen driver or every
// loaded driver in turn.
#pragma once

#include <QThread>

#include <cstdint>

#include "inclinometer_drivers.h"
#include "inclinometer_items.h"

// What a search reports to the window. Each call runs on the thread that
// created the worker (the window's), and the worker waits until it returns,
// so the host may read the found-sensor list inside LogFound and
// SearchFinishNotify without a lock.
class TDevicesSearchHost {
public:
    // Once per address, before its probe.
    virtual void StepProgress() = 0;
    // After each find; aItem is the newest item of the found-sensor list.
    virtual void LogFound(const TInclinometerItem& aItem) = 0;
    // Once, last. The worker deletes itself after this returns, so the host
    // drops its pointer to the worker here.
    virtual void SearchFinishNotify() = 0;

protected:
    ~TDevicesSearchHost() = default;
};

// Created suspended on the host's thread, started by the caller with start(),
// deleted on the host's thread once its body has returned (the host's thread
// must run an event loop for that, and must never wait() for the worker: the
// worker may be waiting for it). A worker that is never started is the
// creator's to delete.
//
// While it runs, the worker is the only user of the drivers' device objects,
// their transport and aItems: the host leaves them alone from start() until
// SearchFinishNotify.
class TDevicesSearchThread final : public QThread {
public:
    // aDriverIndex: 0-based position in aDrivers of the one driver to ask;
    // any negative value asks every driver in list order. An index past the
    // end asks none. Addresses aMinAddress ... aMaxAddress, both included;
    // none when aMaxAddress < aMinAddress.
    TDevicesSearchThread(TInclinometerDrivers& aDrivers, TInclinometerItems& aItems,
                         std::int32_t aDriverIndex, std::uint8_t aMinAddress,
                         std::uint8_t aMaxAddress, TDevicesSearchHost& aHost);

    // The stop request (QThread's interruption request, not QThread::terminate):
    // the probe under way ends, the progress steps once more, no further
    // address is probed, and the finish is still reported. Any thread.
    void Terminate();
    bool Terminated() const;

protected:
    // The body: step, check for a stop, probe; then the finish, also after a
    // driver call threw.
    void run() override;

private:
    // Asks the chosen driver(s) at aAddress; on the first crOK appends a new
    // item to fItems, keeps it in fLogItem and returns true.
    bool ProbeAddress(std::uint8_t aAddress);

    // Run on the host's thread only, through Synchronize.
    void SyncStepProgress();
    void SyncLogFound();
    void SyncSearchFinished();

    // Runs aMethod on the host's thread and waits for it to return. An
    // exception thrown there is caught on that thread (it must not unwind
    // through the event loop) and rethrown here.
    void Synchronize(void (TDevicesSearchThread::*aMethod)());

    TInclinometerDrivers* fDrivers;  // not owned
    std::int32_t fDriverIndex;
    TInclinometerItems* fItems;  // not owned
    std::uint8_t fMinAddress;
    std::uint8_t fMaxAddress;
    TInclinometerItem* fLogItem = nullptr;  // the newest find; owned by fItems
    TDevicesSearchHost* fHost;
};
