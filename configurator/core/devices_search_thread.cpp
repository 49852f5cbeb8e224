#include "devices_search_thread.h"

#include <QMetaObject>

#include <exception>
#include <memory>

TDevicesSearchThread::TDevicesSearchThread(TInclinometerDrivers& aDrivers, TInclinometerItems& aItems,
                                           std::int32_t aDriverIndex, std::uint8_t aMinAddress,
                                           std::uint8_t aMaxAddress, TDevicesSearchHost& aHost)
    : fDrivers(&aDrivers),
      fDriverIndex(aDriverIndex),
      fItems(&aItems),
      fMinAddress(aMinAddress),
      fMaxAddress(aMaxAddress),
      fHost(&aHost) {
    setObjectName(QStringLiteral("TDevicesSearchThread"));
    // The thread object lives on its creator's thread, so the deletion runs
    // there too; QThread's destructor waits out the last moments of run().
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TDevicesSearchThread::Terminate() { requestInterruption(); }

bool TDevicesSearchThread::Terminated() const { return isInterruptionRequested(); }

void TDevicesSearchThread::run() {
    try {
        // An unsigned loop variable wider than the address: 255 must not wrap.
        for (unsigned address = fMinAddress; address <= fMaxAddress; ++address) {
            Synchronize(&TDevicesSearchThread::SyncStepProgress);
            if (Terminated()) break;
            if (ProbeAddress(static_cast<std::uint8_t>(address))) {
                Synchronize(&TDevicesSearchThread::SyncLogFound);
            }
        }
    } catch (...) {
        // A driver that throws ends the search with what was found so far;
        // the error itself is not reported.
    }
    try {
        Synchronize(&TDevicesSearchThread::SyncSearchFinished);
    } catch (...) {
        // Nothing is left to tell; an exception must not leave a thread body.
    }
}

bool TDevicesSearchThread::ProbeAddress(std::uint8_t aAddress) {
    TInclinometerDriver* driver = fDrivers->GetFirst();
    for (std::int32_t step = 0; step < fDriverIndex && driver != nullptr; ++step) {
        driver = driver->GetNext();
    }
    while (driver != nullptr) {
        // The probed address is the sensor's; the one it reports is not used.
        std::uint8_t reportedAddress = 0;
        if (driver->DriverObject()->GetSensorAddress(aAddress, reportedAddress) == crOK) {
            auto item = std::make_unique<TInclinometerItem>(aAddress, driver);
            fItems->Add(item.get());
            fLogItem = item.release();
            return true;
        }
        if (fDriverIndex >= 0) return false;
        driver = driver->GetNext();
    }
    return false;
}

void TDevicesSearchThread::SyncStepProgress() { fHost->StepProgress(); }

void TDevicesSearchThread::SyncLogFound() { fHost->LogFound(*fLogItem); }

void TDevicesSearchThread::SyncSearchFinished() { fHost->SearchFinishNotify(); }

void TDevicesSearchThread::Synchronize(void (TDevicesSearchThread::*aMethod)()) {
    std::exception_ptr error;
    auto call = [this, aMethod, &error] {
        try {
            (this->*aMethod)();
        } catch (...) {
            error = std::current_exception();
        }
    };
    // Already on the host's thread (run() called directly): a blocking queued
    // call would wait for itself.
    if (QThread::currentThread() == thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
    }
    if (error) std::rethrow_exception(error);
}
