// Reads a recording into a TRecordingStore on a thread of its own, so that
// the window stays responsive through a fortnight of rows; tells the bytes
// read as it goes and stops when cancelled, keeping what it read.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "recording_store.h"

class QTimer;

// Lives on the window's thread, and so do its signals: a timer there looks
// at what the reading thread has done (atomics), so nothing but those and
// the thread's end passes between the two threads.
class TRecordingLoader : public QObject {
    Q_OBJECT

public:
    // How often the progress and the end are looked at.
    static constexpr int kPollMs = 40;

    explicit TRecordingLoader(QObject* aParent = nullptr);
    // Cancels a read under way and waits for its thread.
    ~TRecordingLoader() override;

    // Starts reading aPath; false while a read is under way.
    bool Start(const QString& aPath);
    // Asks the read under way to stop after the row it is at; Finished
    // follows with what was read by then.
    void Cancel();
    bool Running() const { return fRunning; }

    // What the read ended with, and the readings it gave (taken once); only
    // once Finished has come.
    const TRecordReadResult& Result() const { return fResult; }
    std::unique_ptr<TRecordingStore> TakeStore() { return std::move(fStore); }

signals:
    // aBytes of the file's aTotal read so far (aTotal 0: not known).
    void Progress(qint64 aBytes, qint64 aTotal);
    // The read has ended (Result, TakeStore).
    void Finished();

private:
    void Poll();

    std::thread fThread;
    std::atomic<bool> fCancel{false};
    std::atomic<std::uint64_t> fBytes{0};
    std::atomic<bool> fDone{false};
    bool fRunning = false;
    qint64 fTotal = 0;
    std::uint64_t fBytesTold = 0;
    QTimer* tmPoll = nullptr;
    // Written by the reading thread until fDone, then the window's.
    std::unique_ptr<TRecordingStore> fStore;
    TRecordReadResult fResult;
};
