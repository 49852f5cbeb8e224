// Reads a recording into a TRecordingStore on a thread of its own, so that
// the window stays responsive through a fortnight of rows; tells the bytes
// read as it goes and stops when cancelled, keeping what it read.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

#include "recording_store.h"

// Lives on the window's thread: its signals come there, queued from the
// reading thread.
class TRecordingLoader : public QObject {
    Q_OBJECT

public:
    explicit TRecordingLoader(QObject* aParent = nullptr);
    // Cancels a read under way and waits for its thread.
    ~TRecordingLoader() override;

    // Starts reading aPath; false while a read is under way.
    bool Start(const QString& aPath);
    // Asks the read under way to stop after the row it is at; Finished
    // follows with what was read by then.
    void Cancel();
    bool Running() const { return fRunning; }

    // What the read ended with, and the readings it gave (taken once).
    const TRecordReadResult& Result() const { return fResult; }
    std::unique_ptr<TRecordingStore> TakeStore() { return std::move(fStore); }

signals:
    // aBytes of the file's aTotal read so far.
    void Progress(qint64 aBytes, qint64 aTotal);
    // The read has ended (Result, TakeStore).
    void Finished();

private:
    std::thread fThread;
    std::atomic<bool> fCancel{false};
    bool fRunning = false;
    std::unique_ptr<TRecordingStore> fStore;
    TRecordReadResult fResult;
};
