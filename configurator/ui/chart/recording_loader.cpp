#include "recording_loader.h"

#include <QFileInfo>
#include <QTimer>

TRecordingLoader::TRecordingLoader(QObject* aParent) : QObject(aParent) {
    tmPoll = new QTimer(this);
    tmPoll->setInterval(kPollMs);
    connect(tmPoll, &QTimer::timeout, this, &TRecordingLoader::Poll);
}

TRecordingLoader::~TRecordingLoader() {
    fCancel = true;
    if (fThread.joinable()) fThread.join();
}

bool TRecordingLoader::Start(const QString& aPath) {
    if (fRunning) return false;
    fRunning = true;
    fCancel = false;
    fDone = false;
    fBytes = 0;
    fBytesTold = 0;
    fTotal = QFileInfo(aPath).size();
    fStore = std::make_unique<TRecordingStore>();
    fResult = {};
    fThread = std::thread([this, path = aPath.toStdString()] {
        fResult = LoadRecording(path, *fStore, fCancel,
                                [this](std::uint64_t aBytes) { fBytes.store(aBytes, std::memory_order_relaxed); });
        fDone.store(true, std::memory_order_release);
    });
    tmPoll->start();
    return true;
}

void TRecordingLoader::Cancel() { fCancel = true; }

void TRecordingLoader::Poll() {
    const bool done = fDone.load(std::memory_order_acquire);
    const std::uint64_t bytes = fBytes.load(std::memory_order_relaxed);
    if (bytes != fBytesTold) {
        fBytesTold = bytes;
        emit Progress(qint64(bytes), fTotal);
    }
    if (!done) return;
    tmPoll->stop();
    fThread.join();
    fRunning = false;
    emit Finished();
}
